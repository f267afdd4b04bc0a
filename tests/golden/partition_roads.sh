#!/usr/bin/env bash
# The installer's roads on the disks a DOS machine keeps beyond one primary
# partition, made by sfdisk, mkfs.fat and mtools:
# - C: a primary partition and D: a logical drive of one hard disk, the ZUZ
#   files put on D:, against the same keys on folders: the same transcript,
#   the same files (read back by mtools), the long-name file on D: intact,
#   the partition table and its chain unchanged, fsck.fat -n clean;
# - the typical road of a golden case with A: a diskette image cut after its
#   last used sector and C: a hidden FAT16 partition named by @1: the case's
#   transcript and files, and the diskette image not grown;
# - refusals with their reasons, exit status 2: the hidden partition not
#   named, a GPT disk however named, a chain of logical drives that loops;
# - a diskette image that cannot be used: the refusal's line on standard
#   error at start, the run going on, and its reason with "Could not read
#   A:\." on the screen;
# - the start-up files written on a cut diskette image, which grows within
#   its volume, read back by mtools and (where installed) DOSBox.
#
#   partition_roads.sh INSTALLER CASE_DIR
road="partition roads"
. "$(dirname "${BASH_SOURCE[0]}")/road_setup.sh"
# fsck_at IMAGE SECTOR: fsck.fat -n on the volume at that sector.
fsck_at() {
    must dd if="$1" of="$work/volume.img" bs=512 skip="$2" status=none
    fsck.fat -n "$work/volume.img" >"$work/fsck.out" 2>&1 || { cat "$work/fsck.out" >&2; fail "fsck.fat -n finds $1 at sector $2 unclean"; }
}

# The typical road's keys, with the ZUZ files' place set to D:\ZUZ first.
sed 's/^0  .*/0\n5 <C-End> d:\\zuz <Enter> Y/; s/^Y x .*/x/' "$case_dir/keys" >logical.keys
grep -q 'd:\\zuz' logical.keys || { fail "the road's keys were not made"; exit 1; }

# On folders.
mkdir -p folders/c folders/d
cp -r "$demo/drive_a" folders/a
cp "$demo"/drive_c/* folders/c/
echo "notes kept by another system" >notes.txt
cp notes.txt "folders/d/Long Name Notes.txt"
"$installer" --drive A=folders/a,floppy --drive C=folders/c --drive D=folders/d --keys logical.keys \
    --screen-log folders.log >stdout 2>stderr || fail "the road on folders failed: $(cat stderr)"

# On a hard disk: C: primary partition 1, D: logical drive 5 in the
# extended partition 2.
must truncate -s 80M hd.img
printf 'label: dos\nstart=2048, size=65536, type=6\nstart=67584, type=5\nstart=69632, size=65536, type=6\n' >table
must sfdisk --no-reread --no-tell-kernel -q hd.img <table
must mkfs.fat -F 16 --offset 2048 hd.img 32768
must mkfs.fat -F 16 --offset 69632 hd.img 32768
c=hd.img@@$((2048 * 512))
d=hd.img@@$((69632 * 512))
must mcopy -i "$c" "$demo"/drive_c/* ::/
must mcopy -i "$d" notes.txt "::Long Name Notes.txt"
sfdisk -d hd.img >table.before
cp hd.img hd-loop.img

"$installer" --drive A=folders/a,floppy --drive C=hd.img --drive D=hd.img@5 --keys logical.keys \
    --screen-log disk.log >stdout 2>stderr
status=$?
[ "$status" = 0 ] || fail "the road on the logical drive: exit status $status"
[ -s stderr ] && { fail "the road on the logical drive: standard error:"; cat stderr >&2; }
diff -u --label folders.log --label logical.log folders.log disk.log ||
    fail "the transcript on the logical drive differs from the one on folders (diff above)"
mkdir -p out/c out/d
must mcopy -s -n -i "$c" "::/*" out/c/
must mcopy -s -n -i "$d" "::/*" out/d/
cmp -s "out/d/Long Name Notes.txt" notes.txt || fail "the long-name file on D: is not intact"
diff -r folders/c out/c || fail "C: differs from the folder's (diff above)"
diff -r folders/d out/d || fail "D: differs from the folder's (diff above)"
[ -f out/d/ZUZ/ZOZUZE.SYS ] || fail "the ZUZ files are not on D:"
sfdisk -d hd.img | cmp -s - table.before || fail "the partition table or its chain changed"
fsck_at hd.img 2048
fsck_at hd.img 69632

# The typical road: A: a diskette image cut short, C: a hidden partition.
must mkfs.fat -C full-a.img 1440
must mcopy -i full-a.img "$demo"/drive_a/* ::/
used=$(od -A d -v -t x1 full-a.img |
    awk '{ for (i = 2; i <= NF; i++) if ($i != "00") last = $1 + 0 } END { print (int(last / 512) + 1) * 512 }')
cp full-a.img a.img
must truncate -s "$used" a.img
[ "$(stat -c %s a.img)" -lt 1474560 ] || fail "the diskette image was not cut"
must truncate -s 40M hidden.img
printf 'label: dos\nstart=2048, size=65536, type=16\n' >table
must sfdisk --no-reread --no-tell-kernel -q hidden.img <table
must mkfs.fat -F 16 --offset 2048 hidden.img 32768
must mcopy -s -i hidden.img@@1M "$demo"/drive_c/* ::/
"$installer" --drive A=a.img,floppy --drive C=hidden.img@1 --keys "$case_dir/keys" --screen-log typical.log \
    >stdout 2>stderr
status=$?
[ "$status" = 0 ] || fail "the typical road on the hidden partition: exit status $status"
[ -s stderr ] && { fail "the typical road on the hidden partition: standard error:"; cat stderr >&2; }
diff -u --label expected.log --label hidden.log "$case_dir/expected.log" typical.log ||
    fail "the transcript on the hidden partition differs from the folder road's (diff above)"
mkdir -p typical/drive_a typical/drive_c
must mcopy -s -n -i a.img "::/*" typical/drive_a/
must mcopy -s -n -i hidden.img@@1M "::/*" typical/drive_c/
diff -r "$case_dir/expected-demo" typical || fail "the files of the typical road differ (diff above)"
[ "$(stat -c %s a.img)" = "$used" ] || fail "the diskette image changed its size"
fsck_at hidden.img 2048

# Refused, each with its reason.
expect_refused() {  # REASON DRIVE...
    local reason=$1
    shift
    local drives=()
    for drive in "$@"; do drives+=(--drive "$drive"); done
    "$installer" "${drives[@]}" --keys leave.keys --screen-log refused.log >stdout 2>stderr
    local status=$?
    [ "$status" = 2 ] || fail "$*: exit status $status, not 2"
    [ "$(cat stderr)" = "zuz-install: $reason" ] || fail "$*: standard error is '$(cat stderr)', not 'zuz-install: $reason'"
}
expect_refused "cannot use hidden.img as drive C: its partition table holds no FAT partition but hidden partition 1, which is used only when named" \
    C=hidden.img
must truncate -s 40M gpt.img
printf 'label: gpt\nstart=2048, size=65536, type=EBD0A0A2-B9E5-4433-87C0-68B6B99699C7\n' >table
must sfdisk --no-reread --no-tell-kernel -q gpt.img <table
must mkfs.fat -F 16 --offset 2048 gpt.img 32768
for named in gpt.img gpt.img@1 gpt.img@5; do
    expect_refused "cannot use gpt.img as drive C: it is a GPT disk; only disks with an MBR partition table can be used" \
        "C=$named"
done
# The first extended boot record's link to the next one points back at it.
printf '\x05\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00' |
    dd of=hd-loop.img bs=1 seek=$((67584 * 512 + 446 + 16 + 4)) conv=notrunc status=none
expect_refused "cannot use hd-loop.img as drive D: the chain of logical drives in its extended partition loops (at sector 67584)" \
    C=folders/c D=hd-loop.img@6

# A diskette image that cannot be used: told at start, and on the screen
# when the drivers are copied from it.
must mkfs.fat -S 8192 -C bad-a.img 1440
printf 'Y\n6\n2\nx\n4\n8 Y\n' >bad.keys
"$installer" --drive A=bad-a.img,floppy --drive C=folders/c --keys bad.keys --screen-log bad.log >stdout 2>stderr
status=$?
[ "$status" = 0 ] || fail "the run with a refused diskette image: exit status $status"
reason="its sector size (8192 bytes) is not one of 512, 1024, 2048 and 4096"
[ "$(cat stderr)" = "zuz-install: cannot use bad-a.img as drive A: $reason" ] ||
    fail "a refused diskette image: standard error is '$(cat stderr)'"
grep -q "^The disk in A: cannot be used: its sector size (8192 bytes) is not one of 512, *$" bad.log &&
    grep -q "^1024, 2048 and 4096\. *$" bad.log && grep -q "^Could not read A:\\\\\\.  Press a key to continue\\. *$" bad.log ||
    fail "the screen does not tell why A: cannot be read (see bad.log below)"
[ "$failed" = 0 ] || grep -n "Could not read" -B3 bad.log >&2

# The start-up files written on a diskette image cut short lengthen it
# within its volume; DOSBox, where it is installed, reads them back.
cp a.img startup-a.img
mkdir -p startup-c
printf 'Y\n2 a\n7 Y\nY\nx\n8\n' >startup.keys
"$installer" --drive A=startup-a.img,floppy --drive C=startup-c --keys startup.keys --screen-log startup.log \
    >stdout 2>stderr || fail "the start-up files on a cut diskette: $(cat stderr)"
size=$(stat -c %s startup-a.img)
[ "$size" -gt "$used" ] && [ "$size" -le 1474560 ] || fail "the cut diskette is $size bytes, not more than $used up to 1474560"
must mtype -i startup-a.img ::AUTOEXEC.BAT
cp tool.out autoexec.mtools
grep -q 'RIZAVOD' autoexec.mtools || fail "AUTOEXEC.BAT on the cut diskette does not set RIZAVOD"
if command -v dosbox >/dev/null 2>&1; then
    mkdir -p dosbox-c
    cat >dosbox.conf <<CONF
[sdl]
output=surface
[cpu]
cycles=max
[autoexec]
mount c "$work/dosbox-c"
imgmount a "$work/startup-a.img" -t floppy
copy a:\\autoexec.bat c:\\autoexec.out
exit
CONF
    HOME=$work SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 dosbox -conf dosbox.conf -exit >dosbox.out 2>&1 ||
        fail "DOSBox did not run: $(tail -5 dosbox.out)"
    cmp -s dosbox-c/AUTOEXEC.OUT autoexec.mtools || fail "DOSBox reads another AUTOEXEC.BAT from the cut diskette than mtools"
else
    echo "partition roads: DOSBox is not installed; the cut diskette is not read by it"
fi
exit $failed
