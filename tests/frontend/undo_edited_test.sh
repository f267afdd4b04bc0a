#!/usr/bin/env bash
# --undo after the user edited CONFIG.SYS or AUTOEXEC.BAT since the typical
# road, on a machine of folders and with a disk image as C:: the run's lines
# are taken out around the user's, or the file is kept with its bytes from
# before the run beside it, and what the kept file names of the run stays.
# Every case ends with the whole drive compared, by its digests (through
# mtools for the image), with what the user should have, and the image is
# checked by fsck.fat.
#
#   undo_edited_test.sh INSTALLER TYPICAL_ROAD_KEYS
set -u

installer=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
road=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/zuz-undo-edited.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export HOME=$work/home XDG_DATA_HOME=$work/data
mkdir -p home

failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}

# A fresh machine of folders, kept as it was; the files the road makes.
printf 'N\n' >leave.keys
mkdir demo
TMPDIR=$work/demo "$installer" --demo --keys leave.keys >/dev/null 2>&1 || fail "the demo machine was not made"
machine=$(echo "$work"/demo/zuz-demo.*)
cp -a "$machine" pristine
XDG_STATE_HOME=$work/state-installed "$installer" --drive "C=$machine/drive_c" --drive "A=$machine/drive_a,floppy" \
    --keys "$road" >/dev/null 2>&1 || fail "the typical road did not end"
cp -a "$machine/drive_c" installed

# The drive of the case at hand: a folder or an image, read and written
# through the same few calls.
kind=folder
drive_c() { if [ $kind = folder ]; then echo "$machine/drive_c"; else echo "$work/c.img"; fi; }
get() { if [ $kind = folder ]; then cp "$machine/drive_c/$1" "$2"; else mcopy -n -i c.img "::$1" "$2"; fi; }
put() { if [ $kind = folder ]; then cp "$1" "$machine/drive_c/$2"; else mcopy -o -i c.img "$1" "::$2"; fi; }
drop() { if [ $kind = folder ]; then rm "$machine/drive_c/$1"; else mdel -i c.img "::$1"; fi; }
# edit NAME SED_SCRIPT: the file changed as a text editor would.
edit() {
    get "$1" edited.tmp && sed -i "$2" edited.tmp && put edited.tmp "$1"
}

# Every entry of a drive: folders with a slash, files with their digest.
listing() {
    if [ $kind = image ] && [ "$1" = "$(drive_c)" ]; then
        mdir -/ -b -i c.img :: | sed 's|^::/||' | sort | while read -r name; do
            case $name in
            */) echo "$name" ;;
            *) echo "$name $(mcopy -n -i c.img "::$name" - | sha256sum | cut -d' ' -f1)" ;;
            esac
        done
    else
        (cd "$1" && find . -mindepth 1 | sed 's|^\./||' | sort | while read -r name; do
            if [ -d "$name" ]; then echo "$name/"; else echo "$name $(sha256sum <"$name" | cut -d' ' -f1)"; fi
        done)
    fi
}

CR=$'\r'
# Each case: its edit, what the user should have (made from the drive as it
# was before the run, in `expected`), the status and the lines undo prints.
case_added_before() {
    edit AUTOEXEC.BAT "1i REM top$CR"
    sed -i "1i REM top$CR" expected/AUTOEXEC.BAT
    status=0
    said=('reverted C:\AUTOEXEC.BAT: the run'"'"'s lines taken out, 1 line of yours kept' 'restored C:\CONFIG.SYS'
        'removed C:\CP10')
}
case_added_after() {
    # Its own line end: a line feed alone.
    edit AUTOEXEC.BAT '1a REM after'
    sed -i '1i REM after' expected/AUTOEXEC.BAT
    status=0
    said=('reverted C:\AUTOEXEC.BAT: the run'"'"'s lines taken out, 1 line of yours kept' 'removed C:\CP10')
}
case_added_between() {
    edit CONFIG.SYS "/HPGLPLTR/a REM between$CR"
    get CONFIG.SYS edited.tmp && printf 'rem end' >>edited.tmp && put edited.tmp CONFIG.SYS
    printf 'REM between\r\nrem end' >>expected/CONFIG.SYS
    status=0
    said=('reverted C:\CONFIG.SYS: the run'"'"'s lines taken out, 2 lines of yours kept' 'removed C:\CP10')
}
case_both_files() {
    edit AUTOEXEC.BAT "\$a SET MINE=1$CR"
    edit CONFIG.SYS 's/FILES=30/FILES=40/'
    sed -i "\$a SET MINE=1$CR" expected/AUTOEXEC.BAT
    sed -i 's/FILES=30/FILES=40/' expected/CONFIG.SYS
    status=0
    said=('reverted C:\AUTOEXEC.BAT: the run'"'"'s lines taken out, 1 line of yours kept'
        'reverted C:\CONFIG.SYS: the run'"'"'s lines taken out, 1 line of yours kept' 'removed C:\CP10')
}
case_run_line_changed() {
    # The changed line names nothing of the run's: all else is undone.
    edit AUTOEXEC.BAT 's/RIZAVOD=C:.CP10.ZUZ/RIZAVOD=C:\\MINE/'
    cp expected/AUTOEXEC.BAT expected/AUTOEXEC.ZU0
    cp installed/AUTOEXEC.BAT expected/AUTOEXEC.BAT
    sed -i 's/RIZAVOD=C:.CP10.ZUZ/RIZAVOD=C:\\MINE/' expected/AUTOEXEC.BAT
    status=4
    said=('kept C:\AUTOEXEC.BAT: changed since the run; its bytes from before the run are in C:\AUTOEXEC.ZU0'
        'restored C:\CONFIG.SYS' 'removed C:\CP10')
}
case_run_line_deleted() {
    # CONFIG.SYS still loads one driver: the drivers' folder stays.
    edit CONFIG.SYS '/ZOZUZE/d'
    cp expected/CONFIG.SYS expected/CONFIG.ZU0
    cp installed/CONFIG.SYS expected/CONFIG.SYS
    sed -i '/ZOZUZE/d' expected/CONFIG.SYS
    cp -a installed/CP10 expected/
    status=4
    said=('kept C:\CONFIG.SYS: changed since the run; its bytes from before the run are in C:\CONFIG.ZU0'
        'restored C:\AUTOEXEC.BAT' 'removed C:\RADOVIVI.SET' 'kept C:\CP10\ZUZ\CGI.CFG: C:\CONFIG.SYS still names it'
        'kept C:\CP10\ZUZ\ZOZUZE.SYS: C:\CONFIG.SYS still names it' 'kept C:\CP10: C:\CONFIG.SYS still names it')
}
case_file_deleted() {
    drop AUTOEXEC.BAT
    mv expected/AUTOEXEC.BAT expected/AUTOEXEC.ZU0
    status=4
    said=('kept C:\AUTOEXEC.BAT: deleted since the run; its bytes from before the run are in C:\AUTOEXEC.ZU0'
        'restored C:\CONFIG.SYS' 'removed C:\CP10')
}
cases=(added_before added_after added_between both_files run_line_changed run_line_deleted file_deleted)

run_case() {
    local name=$1 label="$1 ($kind)"
    export XDG_STATE_HOME=$work/state-$name-$kind
    rm -rf "$machine" expected && cp -a pristine "$machine" && cp -a pristine/drive_c expected
    local drives=(--drive "C=$(drive_c)" --drive "A=$machine/drive_a,floppy")
    if [ $kind = image ]; then
        mkfs.fat -C c.img.new 1440 >/dev/null && mv c.img.new c.img
        mcopy -i c.img pristine/drive_c/CONFIG.SYS pristine/drive_c/AUTOEXEC.BAT ::
    fi
    "$installer" "${drives[@]}" --keys "$road" >/dev/null 2>&1 || fail "$label: the typical road did not end"
    "case_$name"
    local out actual
    out=$("$installer" "${drives[@]}" --undo 2>"$work/stderr")
    actual=$?
    [ "$actual" = "$status" ] || fail "$label: status $actual, expected $status ($(cat "$work/stderr"))"
    for line in "${said[@]}"; do
        grep -qxF -- "$line" <<<"$out" || fail "$label: undo did not say: $line"$'\n'"  it said:"$'\n'"$out"
    done
    if ! diff <(listing expected) <(listing "$(drive_c)") >case.diff; then
        fail "$label: the drive is not what the user should have"
        sed 's/^/    /' case.diff >&2
    fi
    if [ $kind = image ]; then
        fsck.fat -n c.img >fsck.out 2>&1 || fail "$label: fsck.fat: $(cat fsck.out)"
    fi
    # A second undo changes nothing more.
    "$installer" "${drives[@]}" --undo >/dev/null 2>&1
    diff <(listing expected) <(listing "$(drive_c)") >/dev/null || fail "$label: a second undo changed the drive"
}

for name in "${cases[@]}"; do
    kind=folder run_case "$name"
done
if command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null && command -v fsck.fat >/dev/null; then
    for name in "${cases[@]}"; do
        kind=image run_case "$name"
    done
fi

exit $failed
