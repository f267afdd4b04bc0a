#!/usr/bin/env bash
# --undo and --history of the real zuz-install: after the whole typical
# road on a machine of folders, --undo gives both drives back byte for byte
# (the whole trees are compared, modes included); a second --undo changes
# nothing; a run cut short is undone; the records are private; a records'
# folder that is a link is never written through; a disk image as C: is
# undone the same way, a partition of one also through other names of the
# same volume; restored files get their times back; a drive that cannot be
# used is told with its reason; and host paths are shown escaped.
#
#   undo_command_test.sh INSTALLER TYPICAL_ROAD_KEYS
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# shellcheck source=undo_test_helpers.sh
source "$here/undo_test_helpers.sh"

# expect_run LABEL STATUS EXPECTED_STDOUT COMMAND...
expect_run() {
    local label=$1 status=$2 expected=$3
    shift 3
    local out actual
    out=$("$@" 2>"$work/stderr")
    actual=$?
    [ "$actual" = "$status" ] || fail "$label: status $actual, expected $status ($(cat "$work/stderr"))"
    [ "$out" = "$expected" ] || fail "$label: printed"$'\n'"$out"$'\n'"  expected"$'\n'"$expected"
}

# A fresh machine of folders: a demo machine's drives, kept as they were.
printf 'N\n' >leave.keys
mkdir demo
TMPDIR=$work/demo "$installer" --demo --keys leave.keys >/dev/null 2>&1 || fail "the demo machine was not made"
machine=$(echo "$work"/demo/zuz-demo.*)
# The start-up files have times of their own, which undo gives back.
touch -d '2001-02-03 04:05:06.789' "$machine/drive_c/CONFIG.SYS"
touch -d '2002-03-04 05:06:08' "$machine/drive_c/AUTOEXEC.BAT"
cp -a "$machine" before
drives=(--drive "C=$machine/drive_c" --drive "A=$machine/drive_a,floppy")

# The whole typical road, then its undo.
"$installer" "${drives[@]}" --keys "$road" >/dev/null 2>&1 || fail "the typical road did not end"
[ "$(stat -c %a state/zuz-install)" = 700 ] || fail "the records' folder is not private"
for record in state/zuz-install/*; do
    [ "$(stat -c %a "$record")" = 600 ] || fail "the record $record is not private"
done
history=$("$installer" "${drives[@]}" --history)
[[ "$history" == *"not undone"*"changed C:\\CONFIG.SYS"*"added C:\\CP10\\ZUZ\\CGI.CFG"* ]] ||
    fail "--history does not list the run: $history"
expect_run "undo of the typical road" 0 'removed C:\RADOVIVI.SET
removed C:\CP10\ZUZ\CGI.CFG
restored C:\AUTOEXEC.BAT
restored C:\CONFIG.SYS
removed C:\CP10\ZUZ\HPGLPLTR.SYS
removed C:\CP10\ZUZ\ZOZUZE.SYS
removed C:\CP10\ZUZ
removed C:\CP10' "$installer" "${drives[@]}" --undo
same_tree "undo of the typical road" before "$machine"
for name in CONFIG.SYS AUTOEXEC.BAT; do
    [ "$(stat -c %y "$machine/drive_c/$name")" = "$(stat -c %y "before/drive_c/$name")" ] ||
        fail "undo did not give $name its time back: $(stat -c %y "$machine/drive_c/$name")"
done
expect_run "a second undo" 0 "nothing left to undo on these drives" "$installer" "${drives[@]}" --undo
same_tree "a second undo" before "$machine"
[[ "$("$installer" "${drives[@]}" --history)" == *"  undone"* ]] || fail "--history does not show the run undone"

# A run cut short: its key script runs out in the middle of Complete
# Installation's questions, after the drivers were copied.
sed -n '1,/^7 Y/p' "$road" | sed '$d' >short.keys
printf '7\n' >>short.keys
"$installer" "${drives[@]}" --keys short.keys >/dev/null 2>&1
[ $? = 3 ] || fail "the short key script did not run out"
expect_run "undo of a run cut short" 0 'removed C:\CP10\ZUZ\HPGLPLTR.SYS
removed C:\CP10\ZUZ\ZOZUZE.SYS
removed C:\CP10\ZUZ
removed C:\CP10' "$installer" "${drives[@]}" --undo
same_tree "undo of a run cut short" before "$machine"

# Other drives have no runs; the command line is checked.
mkdir other
expect_run "other drives" 0 "nothing left to undo on these drives" "$installer" --drive C=other --undo
expect_run "undo with a key script" 2 "" "$installer" "${drives[@]}" --undo --keys leave.keys
expect_run "undo and history" 2 "" "$installer" "${drives[@]}" --undo --history

# A records' folder that is a link is never written through: the run
# changes nothing and says why.
mkdir linked-state elsewhere
ln -s "$work/elsewhere" linked-state/zuz-install
XDG_STATE_HOME=$work/linked-state "$installer" "${drives[@]}" --keys "$road" >/dev/null 2>"$work/stderr"
grep -q "the undo record in $work/linked-state/zuz-install could not be written" "$work/stderr" ||
    fail "a linked records' folder was not refused: $(cat "$work/stderr")"
[ -z "$(ls -A elsewhere)" ] || fail "a record was written through a link"
same_tree "a run without its record" before "$machine"

# A drive that cannot be used is told with its reason, by --undo and
# --history alike, never as a drive without runs.
truncate -s 8M disk.img
printf 'start=2048, type=06\n' | sfdisk --no-reread --no-tell-kernel -q disk.img
while read -r drive reason; do
    for command in --undo --history; do
        out=$("$installer" --drive "C=$work/$drive" "$command" 2>&1)
        status=$?
        [ "$status" = 2 ] && [[ "$out" == *"as drive C: $reason" ]] ||
            fail "$command on $drive: status $status, said: $out"
    done
done <<'CASES'
missing.img it does not exist
missing-folder it does not exist
disk.img@3 it has no partition 3
CASES

# Host paths reach the terminal escaped: the demo machine's folder, the
# drives in --history, the records' folder that cannot be read.
odd=$work/$'odd\e[2J'
mkdir "$odd"
TMPDIR=$odd "$installer" --demo --keys leave.keys >/dev/null 2>"$work/stderr"
grep -qF 'the demo machine is kept in '"$work"'/odd\x1B[2J/zuz-demo.' "$work/stderr" ||
    fail "the demo machine's folder is not escaped: $(cat -v "$work/stderr")"
odd_machine=$(echo "$odd"/zuz-demo.*)
"$installer" --drive "C=$odd_machine/drive_c" --drive "A=$odd_machine/drive_a,floppy" --keys "$road" >/dev/null 2>&1
out=$("$installer" --drive "C=$odd_machine/drive_c" --drive "A=$odd_machine/drive_a,floppy" --history)
[[ "$out" == *'C: '"$work"'/odd\x1B[2J/zuz-demo.'* && "$out" != *$'\e'* ]] ||
    fail "--history does not escape the drives: $(cat -v <<<"$out")"
touch "$odd/zuz-install"
out=$(XDG_STATE_HOME=$odd "$installer" "${drives[@]}" --history 2>&1)
[[ "$out" == *'cannot read the undo records in '"$work"'/odd\x1B[2J/zuz-install: '* && "$out" != *$'\e'* ]] ||
    fail "the records' folder is not escaped: $(cat -v <<<"$out")"

# A disk image as C:: the same road and its undo leave every file as it
# was, and fsck.fat finds the volume sound.
if command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null && command -v fsck.fat >/dev/null; then
    mkfs.fat -C c.img 1440 >/dev/null
    mcopy -m -i c.img before/drive_c/CONFIG.SYS before/drive_c/AUTOEXEC.BAT ::
    mdir -i c.img ::CONFIG.SYS ::AUTOEXEC.BAT | grep -E '^(CONFIG|AUTOEXEC) ' >entries-before
    image_drives=(--drive "C=$work/c.img" --drive "A=$machine/drive_a,floppy")
    "$installer" "${image_drives[@]}" --keys "$road" >/dev/null 2>&1 || fail "the typical road on an image did not end"
    "$installer" "${image_drives[@]}" --undo >image-undo.out 2>&1 || fail "undo on an image: $(cat image-undo.out)"
    [ "$(mdir -b -/ -i c.img :: | sort)" = $'::/AUTOEXEC.BAT\n::/CONFIG.SYS' ] ||
        fail "undo on an image left: $(mdir -b -/ -i c.img ::)"
    for name in CONFIG.SYS AUTOEXEC.BAT; do
        mtype -i c.img "::$name" | cmp -s - "before/drive_c/$name" || fail "undo on an image: $name differs"
    done
    fsck.fat -n c.img >fsck.out 2>&1 || fail "fsck.fat after undo on an image: $(cat fsck.out)"
    # The entries' dates and times as they were.
    mdir -i c.img ::CONFIG.SYS ::AUTOEXEC.BAT | grep -E '^(CONFIG|AUTOEXEC) ' >entries-after
    diff entries-before entries-after >/dev/null ||
        fail "undo on an image did not give the entries their times back: $(cat entries-before entries-after)"
    same_tree "undo on an image, drive A:" before/drive_a "$machine/drive_a"
fi

# A partition of a disk image is one drive however it is named: the run on
# C=hd.img@1 is listed through the whole image's name (its first FAT
# partition) and undone through another link to the same file.
if command -v sfdisk >/dev/null && command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null; then
    truncate -s 33M hd.img
    echo 'start=2048, type=6' | sfdisk --no-reread --no-tell-kernel -q hd.img || fail "sfdisk did not run"
    mkfs.fat -F 16 --offset 2048 hd.img 32768 >/dev/null || fail "mkfs.fat did not run"
    mcopy -i hd.img@@1M before/drive_c/CONFIG.SYS before/drive_c/AUTOEXEC.BAT ::
    ln hd.img link.img
    partition_drives=(--drive "A=$machine/drive_a,floppy")
    "$installer" --drive "C=$work/hd.img@1" "${partition_drives[@]}" --keys "$road" >/dev/null 2>&1 ||
        fail "the typical road on a partition did not end"
    history=$("$installer" --drive "C=$work/hd.img" "${partition_drives[@]}" --history)
    [[ "$history" == *"C: $work/hd.img@1"*"not undone"*"changed C:\\CONFIG.SYS"* ]] ||
        fail "--history through the whole image's name does not list the run: $history"
    "$installer" --drive "C=$work/link.img@1" "${partition_drives[@]}" --undo >partition-undo.out 2>&1 ||
        fail "undo through another link: $(cat partition-undo.out)"
    grep -q 'restored C:\\CONFIG.SYS' partition-undo.out || fail "undo through another link: $(cat partition-undo.out)"
    [ "$(mdir -b -/ -i hd.img@@1M :: | sort)" = $'::/AUTOEXEC.BAT\n::/CONFIG.SYS' ] ||
        fail "undo through another link left: $(mdir -b -/ -i hd.img@@1M ::)"
    for name in CONFIG.SYS AUTOEXEC.BAT; do
        mtype -i hd.img@@1M "::$name" | cmp -s - "before/drive_c/$name" || fail "undo through another link: $name differs"
    done
    expect_run "a second undo through the whole image's name" 0 "nothing left to undo on these drives" \
        "$installer" --drive "C=$work/hd.img" "${partition_drives[@]}" --undo
    dd if=hd.img of=partition.img bs=1M skip=1 status=none
    fsck.fat -n partition.img >fsck.out 2>&1 || fail "fsck.fat after undo on a partition: $(cat fsck.out)"
    same_tree "undo on a partition, drive A:" before/drive_a "$machine/drive_a"
fi

exit $failed
