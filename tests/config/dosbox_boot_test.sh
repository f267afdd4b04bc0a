#!/usr/bin/env bash
# The start-up files that Complete Installation writes, run by a real DOS
# command shell: the installer updates an AUTOEXEC.BAT whose PATH uses
# %RIZAVOD% (on a line ended by a line feed alone, which stays so) and which
# sets RIZAVOD under a condition of its own (kept as it stands), then
# DOSBox, headless, mounts the drive, runs AUTOEXEC.BAT and writes out its
# environment. RIZAVOD must be the ZUZ drivers directory, and the PATH must
# have taken it up.
#
#   dosbox_boot_test.sh INSTALLER
#
# Skipped (status 77) where DOSBox is not installed.
set -u

installer=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
skip=77
if ! command -v dosbox >/dev/null 2>&1; then
    echo "dosbox boot: DOSBox is not installed, skipped"
    exit $skip
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zuz-dosbox.XXXXXX") || exit 1
# The installer keeps its undo records in the test's own folder.
export XDG_STATE_HOME=$work/state
trap 'rm -rf "$work"' EXIT
c=$work/c
mkdir "$c"
printf '@ECHO OFF\r\nPATH C:\\DOS;%%RIZAVOD%%\nIF EXIST C:\\NOWHERE\\NUL SET RIZAVOD=C:\\NOWHERE\r\nSET RIZAVOD=C:\\OLD\r\n' \
    >"$c/AUTOEXEC.BAT"
printf 'FILES=30\r\n' >"$c/CONFIG.SYS"
printf 'Y 7 Y Y <Enter> 8\n' >"$work/keys"

failed=0
fail() {
    echo "dosbox boot: $*" >&2
    failed=1
}

(cd "$work" && "$installer" --drive "C=$c" --keys keys >/dev/null 2>"$work/stderr") ||
    fail "the installer failed: $(cat "$work/stderr")"
expected=$(printf 'SET RIZAVOD=C:\\CP10\\ZUZ\r\n@ECHO OFF\r\nPATH C:\\DOS;%%RIZAVOD%%\nIF EXIST C:\\NOWHERE\\NUL SET RIZAVOD=C:\\NOWHERE\r\n' | od -c)
[ "$(od -c <"$c/AUTOEXEC.BAT")" = "$expected" ] || fail "AUTOEXEC.BAT is not the old one with the new line first"

cat >"$work/dosbox.conf" <<CONF
[sdl]
output=surface
[cpu]
cycles=max
[autoexec]
mount c "$c"
c:
call autoexec.bat
set > c:\\env.txt
exit
CONF
(cd "$work" && HOME=$work SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout 60 dosbox -conf "$work/dosbox.conf" -exit >"$work/dosbox.out" 2>&1) ||
    fail "DOSBox did not run: $(tail -5 "$work/dosbox.out")"

env_file=$c/ENV.TXT
if [ ! -f "$env_file" ]; then
    fail "the DOS shell wrote no environment"
else
    tr -d '\r' <"$env_file" >"$work/env"
    [ "$(grep -c '^RIZAVOD=' "$work/env")" = 1 ] || fail "RIZAVOD is not set once: $(cat "$work/env")"
    grep -qx 'RIZAVOD=C:\\CP10\\ZUZ' "$work/env" || fail "RIZAVOD is not the ZUZ drivers directory"
    grep -qx 'PATH=C:\\DOS;C:\\CP10\\ZUZ' "$work/env" || fail "the PATH did not take RIZAVOD up"
fi

exit $failed
