#!/usr/bin/env bash
# Every writing operation of the installer on real disks that refuse it:
# drive C: is a small tmpfs that is full (no space and no inodes left), then
# one mounted read-only. The real zuz-install runs one key script that goes
# through every operation of the table below, each of which must fail on
# such a disk; the drivers diskette A: is a folder beside the disk. Every
# file on both drives must come out byte for byte as it was, nothing may be
# left beside them, the transcript may tell of no change, and the user must
# be told of each failure in the operation's own words.
#
#   real_disk_test.sh INSTALLER
#
# The disks are mounted in a mount namespace of their own (tests/support/
# mount_namespace.sh); where none can be made the test is skipped (77).
set -u

installer=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
skip=77

source "$(dirname "${BASH_SOURCE[0]}")/../support/mount_namespace.sh" "$@"

# operation | keys from the main menu | what the transcript's screens must
# show, as extended regular expressions separated by ";". In this order:
# Complete Installation leaves the menu without a question, and leaving
# saves the settings.
operations=(
    'saved copy over an older copy|3 <Enter> Y|^File not saved\. '
    'directory creation|5 <C-End> C:\NEW\DIR <Enter> Y|^Could not make C:\\NEW\\DIR '
    'output file|1 2 8 C:\PLOTS\OUT.PLT <Enter> 0|^Invalid path\. '
    'driver copies, a new one and one over an older driver|6 2 x 3 Y x 4|A:\\ZOZUZE\.SYS was not copied to C:\\CP10\\ZUZ\\ZOZUZE\.SYS;A:\\EPSONLQC\.SYS was not copied to C:\\CP10\\ZUZ\\EPSONLQC\.SYS'
    'the three writers of Complete Installation|7 Y x|^CONFIG\.SYS not changed\. ;^AUTOEXEC\.BAT not changed\. ;^CGI\.CFG file not saved\. '
    'settings saved on leaving|8|^Settings not saved\. '
)

work=$(mktemp -d "${TMPDIR:-/tmp}/zuz-real-disk.XXXXXX") || exit 1
# The installer keeps its undo records in the test's own folder.
export XDG_STATE_HOME=$work/state
trap 'umount "$work/c" 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/c" "$work/a"
c=$work/c

{
    echo Y
    for row in "${operations[@]}"; do
        IFS='|' read -r _ keys _ <<<"$row"
        printf '%s\n' "$keys"
    done
} >"$work/keys"

printf 'a new base driver' >"$work/a/ZOZUZE.SYS"
printf 'a new device driver' >"$work/a/EPSONLQC.SYS"

failed=0
fail() {
    echo "real disks, $disk: $*" >&2
    failed=1
}

# The drive's files before each run: start-up files, an older saved copy,
# settings naming C:\CP10\ZUZ, which holds an older CGI.CFG and an older
# device driver, and a folder for the output file.
fill_drive() {
    printf 'FILES=30\r\nDEVICE=C:\\OLD\\ZOZUZE.SYS /T\r\n' >"$c/CONFIG.SYS"
    printf '@ECHO OFF\r\nPATH C:\\DOS\r\n' >"$c/AUTOEXEC.BAT"
    printf 'an older copy\r\n' >"$c/AUTOEXEC.SAV"
    printf 'C:\\CP10\\ZUZ\r\n105\r\nLPT1\r\nLANDSCAPE\r\nA\r\n0\r\nN/A\r\nON\r\nOFF\r\nNONE\r\n9600\r\nN\r\n8\r\n1\r\nC\r\n\0\r\n\0\r\n' \
        >"$c/RADOVIVI.SET"
    mkdir -p "$c/CP10/ZUZ" "$c/PLOTS"
    printf 'PRINTER=HPGLPLTR\r\n' >"$c/CP10/ZUZ/CGI.CFG"
    printf 'an older device driver' >"$c/CP10/ZUZ/EPSONLQC.SYS"
}

# Every name (hidden ones too) and every byte of both drives.
snapshot() {
    for drive in "$c" "$work/a"; do
        (cd "$drive" && find . -print | LC_ALL=C sort && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha1sum)
    done | sha1sum
}

run_and_check() {
    local before
    before=$(snapshot)
    (cd "$work" && "$installer" --drive "C=$c" --drive "A=$work/a,floppy" --keys keys --screen-log log \
        >stdout 2>stderr)
    local status=$?
    [ "$status" = 0 ] || fail "exit status $status: $(cat "$work/stderr")"
    [ "$(snapshot)" = "$before" ] || fail "a drive changed: $(cd "$c" && find . | tr '\n' ' ')"
    grep -Eq '^(wrote|made|deleted|renamed) ' "$work/log" && fail "the transcript tells of a change"
    local row name patterns pattern
    for row in "${operations[@]}"; do
        IFS='|' read -r name _ patterns <<<"$row"
        IFS=';' read -ra patterns <<<"$patterns"
        for pattern in "${patterns[@]}"; do
            grep -Eq "$pattern" "$work/log" || fail "$name: the user was not told /$pattern/"
        done
    done
}

disk="a full disk"
if ! mount -t tmpfs -o size=128k,nr_inodes=16 zuz-full-disk "$c" 2>/dev/null; then
    echo "real disks: a tmpfs cannot be mounted here, skipped"
    exit $skip
fi
fill_drive
# Every block and every inode taken.
dd if=/dev/zero of="$c/FILLER" bs=4k 2>/dev/null
for i in $(seq 1 64); do : 2>/dev/null >"$c/F$i" || break; done
run_and_check
umount "$c"

disk="a read-only disk"
mount -t tmpfs -o size=128k zuz-read-only "$c" || exit 1
fill_drive
# Read-only as a mount point (bind), which a user namespace may also set.
mount -o remount,bind,ro "$c" || exit 1
run_and_check

exit $failed
