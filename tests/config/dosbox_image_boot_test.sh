#!/usr/bin/env bash
# The start-up files that Complete Installation writes on a hard-disk image,
# run by a real DOS command shell: the installer updates the AUTOEXEC.BAT of
# C: on a partitioned FAT16 image, then DOSBox, headless, imgmounts that
# image, runs AUTOEXEC.BAT and writes out its environment, read back with
# mtools. RIZAVOD must be the ZUZ drivers directory, and the PATH must have
# taken it up.
#
#   dosbox_image_boot_test.sh INSTALLER
#
# Skipped (status 77) where DOSBox is not installed.
set -u

installer=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
skip=77
if ! command -v dosbox >/dev/null 2>&1; then
    echo "dosbox image boot: DOSBox is not installed, skipped"
    exit $skip
fi
PATH=$PATH:/usr/sbin:/sbin
export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/zuz-dosbox-image.XXXXXX") || exit 1
# The installer keeps its undo records in the test's own folder.
export XDG_STATE_HOME=$work/state
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
    echo "dosbox image boot: $*" >&2
    failed=1
}
must() {
    "$@" >"$work/tool.out" 2>&1 || { cat "$work/tool.out" >&2; echo "dosbox image boot: failed: $*" >&2; exit 1; }
}

cd "$work" || exit 1
# 68 cylinders of 16 heads and 63 sectors, as DOSBox is told.
must truncate -s $((68 * 16 * 63 * 512)) c.img
printf 'label: dos\nstart=2048, type=6\n' >table
must sfdisk --no-reread --no-tell-kernel -q c.img <table
must mkfs.fat -F 16 --offset 2048 c.img 32768
printf '@ECHO OFF\r\nPATH C:\\DOS;%%RIZAVOD%%\r\nSET RIZAVOD=C:\\OLD\r\n' >autoexec
printf 'FILES=30\r\n' >config
must mcopy -i c.img@@1M autoexec ::AUTOEXEC.BAT
must mcopy -i c.img@@1M config ::CONFIG.SYS
printf 'Y 7 Y Y <Enter> 8\n' >keys

"$installer" --drive C=c.img --keys keys >/dev/null 2>stderr || fail "the installer failed: $(cat stderr)"

cat >dosbox.conf <<CONF
[sdl]
output=surface
[cpu]
cycles=max
[autoexec]
imgmount c "$work/c.img" -t hdd -fs fat -size 512,63,16,68
c:
call autoexec.bat
set > c:\\env.txt
exit
CONF
HOME=$work SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 dosbox -conf dosbox.conf -exit >dosbox.out 2>&1 ||
    fail "DOSBox did not run: $(tail -5 dosbox.out)"

if ! mtype -i c.img@@1M ::ENV.TXT >env.raw 2>/dev/null; then
    fail "the DOS shell wrote no environment"
else
    tr -d '\r' <env.raw >env
    [ "$(grep -c '^RIZAVOD=' env)" = 1 ] || fail "RIZAVOD is not set once: $(cat env)"
    grep -qx 'RIZAVOD=C:\\CP10\\ZUZ' env || fail "RIZAVOD is not the ZUZ drivers directory"
    grep -qx 'PATH=C:\\DOS;C:\\CP10\\ZUZ' env || fail "the PATH did not take RIZAVOD up"
fi
exit $failed
