#!/usr/bin/env bash
# The typical road of a golden case run a second time on disk images: A: a
# 1.44 MB diskette image and C: a partitioned hard-disk image (FAT16, its
# first partition), both holding what the demo machine's folders hold, and
# a long-name file put on C: beforehand; and a third time on copies of the
# same images named by the imgmount lines of a DOS emulator's configuration. The transcript must equal the
# case's expected.log byte for byte, the files on the images, read back by
# mtools, must equal the folder road's expected-demo/, the long-name file
# must be intact, and fsck.fat -n must find both volumes clean.
#
#   image_road.sh INSTALLER CASE_DIR
road="image road"
. "$(dirname "${BASH_SOURCE[0]}")/road_setup.sh"
. "$(dirname "${BASH_SOURCE[0]}")/road_disks.sh"

make_road_disks a.img c.img
c="c.img@@1M"

mkdir conf
cp a.img c.img conf/

"$installer" --drive A=a.img,floppy --drive C=c.img@1 --keys "$case_dir/keys" --screen-log transcript.log \
    >stdout 2>stderr
status=$?
[ "$status" = 0 ] || fail "exit status $status"
[ -s stderr ] && { fail "standard error:"; cat stderr >&2; }
diff -u --label expected.log --label images.log "$case_dir/expected.log" transcript.log ||
    fail "the transcript on images differs from the folder road's (diff above)"

# The same images named by a DOS emulator's imgmount lines.
cat >conf/dosbox.conf <<'CONF'
[autoexec]
imgmount a a.img -t floppy
imgmount c c.img -t hdd -fs fat -size 512,63,16,67
CONF
(cd conf && "$installer" --dosbox-conf dosbox.conf --keys "$case_dir/keys" --screen-log transcript.log \
    >stdout 2>stderr) || fail "the run on the imgmount lines failed: $(cat conf/stderr)"
diff -u --label expected.log --label imgmount.log "$case_dir/expected.log" conf/transcript.log ||
    fail "the transcript on the imgmount lines differs from the folder road's (diff above)"
cmp -s c.img conf/c.img || {
    # Only the time stamps of the entries may differ: compare the files.
    mkdir -p conf/out
    must mcopy -s -n -i conf/c.img@@1M "::/*" conf/out/
    rm -f "conf/out/Long Name Notes.txt"
    diff -r "$case_dir/expected-demo/drive_c" conf/out || fail "the imgmount run's C: differs (diff above)"
}

mkdir -p out/drive_a out/drive_c
must mcopy -s -n -i a.img "::/*" out/drive_a/
must mcopy -s -n -i "$c" "::/*" out/drive_c/
mv "out/drive_c/Long Name Notes.txt" long-name.txt
cmp -s long-name.txt notes.txt || fail "the long-name file put on C: beforehand is not intact"
diff -r "$case_dir/expected-demo" out || fail "the files on the images differ from the folder road's (diff above)"

must dd if=c.img of=c-volume.img bs=1M skip=1 status=none
for volume in a.img c-volume.img; do
    fsck.fat -n "$volume" >fsck.out 2>&1 || { cat fsck.out >&2; fail "fsck.fat -n finds $volume unclean"; }
done
exit $failed
