#!/usr/bin/env bash
# The typical road of a golden case on container images: A: a 1.44 MB
# diskette image and C: the same partitioned hard-disk image as the raw
# image road (FAT16 in its first partition, a long-name file put on it
# beforehand), made by qemu-img from the raw disk into each container
# format the installer reads through qemu-nbd: qcow2 (alone and over a
# backing file), a dynamic and a fixed VHD, VHDX, VMDK and VDI. Each run's
# transcript must equal the case's expected.log byte for byte, qemu-img
# check must find the container clean, and its disk, converted back to raw,
# must equal the raw road's disk (qemu-img compare) or at least hold the
# same files (only entries' time stamps may differ), the long-name file
# intact, fsck.fat -n clean. A backing file is never written, and no run
# leaves a server behind.
#
#   container_road.sh INSTALLER CASE_DIR
road="container road"
. "$(dirname "${BASH_SOURCE[0]}")/road_setup.sh"
. "$(dirname "${BASH_SOURCE[0]}")/road_disks.sh"
for tool in qemu-img qemu-nbd; do
    command -v "$tool" >/dev/null || { fail "$tool is missing (scripts/ensure-packages.sh installs it)"; exit 1; }
done

make_road_disks a-start.img c-start.img

# The raw road, for the disk every container's must equal.
cp a-start.img a.img && cp c-start.img c.img
"$installer" --drive A=a.img,floppy --drive C=c.img@1 --keys "$case_dir/keys" --screen-log raw.log >/dev/null 2>&1 ||
    fail "the raw road failed"

# NAME FILE FORMAT: the road with C: on FILE (a container of c-start.img in
# qemu-img's FORMAT, named so that a fixed VHD is not taken for raw).
road() {
    local name=$1 file=$2 format=$3
    cp a-start.img "a-$name.img"
    "$installer" --drive "A=a-$name.img,floppy" --drive "C=$file" --keys "$case_dir/keys" \
        --screen-log "$name.log" >"$name.out" 2>"$name.err"
    local status=$?
    [ "$status" = 0 ] || fail "$name: exit status $status"
    [ -s "$name.err" ] && { fail "$name: standard error:"; cat "$name.err" >&2; }
    diff -u --label expected.log --label "$name.log" "$case_dir/expected.log" "$name.log" ||
        fail "$name: the transcript differs from the folder road's (diff above)"
    # 63: a format without checks (VHD).
    qemu-img check -f "$format" "$file" >check.out 2>&1
    local checked=$?
    [ "$checked" = 0 ] || [ "$checked" = 63 ] || { cat check.out >&2; fail "$name: qemu-img check finds $file unclean"; }
    must qemu-img convert -f "$format" -O raw "$file" "$name-raw.img"
    # A VHD's disk is rounded up to whole cylinders: the raw road's disk is
    # its start, and compare takes the rest for zeros.
    if ! qemu-img compare -q -f raw -F raw c.img "$name-raw.img" 2>/dev/null; then
        rm -rf "out-$name" && mkdir -p "out-$name/drive_c" "out-$name/raw_c"
        must mcopy -s -n -i "$name-raw.img@@1M" "::/*" "out-$name/drive_c/"
        must mcopy -s -n -i c.img@@1M "::/*" "out-$name/raw_c/"
        diff -r "out-$name/raw_c" "out-$name/drive_c" || fail "$name: the files on C: differ from the raw road's"
    fi
    must mcopy -n -i "$name-raw.img@@1M" "::Long Name Notes.txt" "$name-notes.txt"
    cmp -s "$name-notes.txt" notes.txt || fail "$name: the long-name file is not intact"
    must dd if="$name-raw.img" of="$name-volume.img" bs=1M skip=1 count=32 status=none
    fsck.fat -n "$name-volume.img" >fsck.out 2>&1 || { cat fsck.out >&2; fail "$name: fsck.fat -n finds C: unclean"; }
    cmp -s "a-$name.img" a.img || fail "$name: A: differs from the raw road's"
}

must qemu-img convert -O qcow2 c-start.img c.qcow2
road qcow2 c.qcow2 qcow2
must qemu-img convert -O qcow2 c-start.img base.qcow2
must qemu-img create -q -f qcow2 -b base.qcow2 -F qcow2 top.qcow2
base_sum=$(sha256sum <base.qcow2)
road qcow2-over-backing top.qcow2 qcow2
[ "$(sha256sum <base.qcow2)" = "$base_sum" ] || fail "the backing file was written"
must qemu-img convert -O vpc c-start.img dynamic.vhd
road dynamic-vhd dynamic.vhd vpc
must qemu-img convert -O vpc -o subformat=fixed c-start.img fixed.vhd
road fixed-vhd fixed.vhd vpc
must qemu-img convert -O vhdx c-start.img c.vhdx
road vhdx c.vhdx vhdx
must qemu-img convert -O vmdk c-start.img c.vmdk
road vmdk c.vmdk vmdk
# A signature, not a name, tells the format.
must qemu-img convert -O vdi c-start.img c-vdi.img
road vdi c-vdi.img vdi

exit $failed
