#!/usr/bin/env bash
# The typical road of a golden case run on the disks of an emulator's
# machine, named only by its machine file: an 86Box machine whose floppy
# drive holds a 1.44 MB diskette image and whose hard disks are a
# partitioned disk kept as a dynamic VHD, as 86Box keeps it (its first
# partition FAT16, a long-name file put on it beforehand; read back as the
# raw disk qemu-img converts it to), and a second disk of one Linux
# partition; and a PCem machine on raw copies of the same images. The
# machine files are written as each emulator writes them, and the runs
# start from another folder, so that their paths are taken from the
# machine file's folder. The transcript must equal the case's expected.log
# byte for byte, standard error must hold exactly the notes of what was
# left out, the files on the images, read back by mtools, must equal the
# folder road's expected-demo/, the long-name file must be intact, and
# fsck.fat -n must find the volumes clean.
#
#   machine_road.sh INSTALLER CASE_DIR
road="machine road"
. "$(dirname "${BASH_SOURCE[0]}")/road_setup.sh"
. "$(dirname "${BASH_SOURCE[0]}")/road_disks.sh"

make_road_disks a.img c.img

must truncate -s 8M linux.img
printf 'label: dos\nstart=2048, type=83\n' | must sfdisk --no-reread --no-tell-kernel -q linux.img

# 86Box on Windows: its sections, "key = value", backslashes, CR LF; the
# disks listed out of their IDE order.
mkdir -p "86box/My DOS PC/disks" "86box/My DOS PC/floppies"
# 86Box keeps a new hard disk as a dynamic VHD.
must qemu-img convert -f raw -O vpc -o subformat=dynamic c.img "86box/My DOS PC/disks/c.vhd"
cp linux.img "86box/My DOS PC/disks/"
cp a.img "86box/My DOS PC/floppies/ZUZ drivers.img"
sed 's/$/\r/' >"86box/My DOS PC/86box.cfg" <<'CFG'
[General]
vid_renderer = qt_software

[Machine]
machine = award486
cpu_family = i486dx
cpu_speed = 33333333
mem_size = 8192

[Video]
gfxcard = et4000ax

[Storage controllers]
hdc = ide_isa

[Hard disks]
hdd_01_parameters = 63, 16, 16, 0, ide
hdd_01_fn = disks\linux.img
hdd_01_ide_channel = 0:1
hdd_02_parameters = 63, 16, 67, 0, ide
hdd_02_fn = disks\c.vhd
hdd_02_ide_channel = 0:0

[Floppy and CD-ROM drives]
fdd_01_type = 35_2hd
fdd_01_fn = floppies\ZUZ drivers.img
fdd_02_type = none
cdrom_01_parameters = 1, atapi
cdrom_01_ide_channel = 1:0
cdrom_01_image_path = D:\isos\dos622.iso
CFG

# PCem: its settings before its first section, every disk key written.
mkdir -p pcem
cp a.img c.img pcem/
cat >pcem/dos.cfg <<CFG
gameblaster = 0
model = ibmat
cpu_manufacturer = 0
cpu = 0
disc_a = a.img
disc_b =
hdd_controller = ide
mem_size = 1024
cdrom_drive = 0
cdrom_channel = 2
zip_channel = -1
hdc_sectors = 63
hdc_heads = 16
hdc_cylinders = 67
hdc_fn = $work/pcem/c.img
hdd_sectors = 0
hdd_heads = 0
hdd_cylinders = 0
hdd_fn =
hde_fn =
hdf_fn =
hdg_fn =
hdh_fn =
hdi_fn =
drive_a_type = 7
drive_b_type = 0
[Joysticks]
joystick_0_nr = 0
CFG

# road NAME MACHINE_FILE C_IMAGE EXPECTED_STDERR
road() {
    "$installer" --emulator-conf "$2" --keys "$case_dir/keys" --screen-log "$1.log" >"$1.out" 2>"$1.err"
    local status=$?
    [ "$status" = 0 ] || fail "$1: exit status $status: $(cat "$1.err")"
    printf '%s' "$4" | diff -u --label expected --label "$1 stderr" - "$1.err" ||
        fail "$1: standard error differs (diff above)"
    diff -u --label expected.log --label "$1.log" "$case_dir/expected.log" "$1.log" ||
        fail "$1: the transcript differs from the folder road's (diff above)"
    local disk=$3
    if [[ $disk == *.vhd ]]; then
        must qemu-img convert -O raw "$disk" "$1-disk.img"
        disk=$1-disk.img
    fi
    rm -rf "$1.files" && mkdir "$1.files"
    must mcopy -s -n -i "$disk@@1M" "::/*" "$1.files/"
    cmp -s "$1.files/Long Name Notes.txt" notes.txt || fail "$1: the long-name file put on C: beforehand is not intact"
    rm -f "$1.files/Long Name Notes.txt"
    diff -r "$case_dir/expected-demo/drive_c" "$1.files" || fail "$1: the files on C: differ (diff above)"
    must dd if="$disk" of="$1-volume.img" bs=1M skip=1 status=none
    fsck.fat -n "$1-volume.img" >fsck.out 2>&1 || { cat fsck.out >&2; fail "$1: fsck.fat -n finds C: unclean"; }
}

cfg="86box/My DOS PC/86box.cfg"
road 86box "$cfg" "86box/My DOS PC/disks/c.vhd" "zuz-install: configuration file $cfg, line 30: a removable drive's image (cdrom_01_image_path) is left out; only floppy and hard-disk images are used
zuz-install: configuration file $cfg, line 18: hard disk 2 (86box/My DOS PC/disks/linux.img) is left out: its partition table holds no FAT partition
"
fsck.fat -n "86box/My DOS PC/floppies/ZUZ drivers.img" >fsck.out 2>&1 || { cat fsck.out >&2; fail "86box: fsck.fat -n finds A: unclean"; }
road pcem pcem/dos.cfg pcem/c.img ""
exit $failed
