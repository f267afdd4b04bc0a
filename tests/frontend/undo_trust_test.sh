#!/usr/bin/env bash
# --undo and --history of the real zuz-install where the records are not
# as the runs left them: a damaged record, a record replaced by something
# else, a record of another format version, a records' folder others can
# write in, a record another user planted. Each time --undo stops before
# changing anything, names the record (or folder) and why, and exits 1;
# it never undoes an older run instead. And a real run's record outlives
# the runs of other drives that come after it.
#
#   undo_trust_test.sh INSTALLER TYPICAL_ROAD_KEYS
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# shellcheck source=undo_test_helpers.sh
source "$here/undo_test_helpers.sh"
records=$work/state/zuz-install

# expect_refusal LABEL STDERR_PATTERN: --undo exits 1, prints nothing on
# standard output and the line matching the pattern on standard error, and
# leaves the drives as they are.
expect_refusal() {
    local label=$1 pattern=$2 out status
    rm -rf now && cp -a "$machine" now
    out=$(timeout 10 "$installer" "${drives[@]}" --undo 2>"$work/stderr")
    status=$?
    [ "$status" = 1 ] || fail "$label: status $status, expected 1 ($out / $(cat "$work/stderr"))"
    [ -z "$out" ] || fail "$label: printed $out"
    [ "$(wc -l <"$work/stderr")" = 1 ] || fail "$label: more than one line: $(cat "$work/stderr")"
    grep -q -- "$pattern" "$work/stderr" || fail "$label: told $(cat "$work/stderr"), expected $pattern"
    same_tree "$label" now "$machine"
}

printf 'N\n' >leave.keys
mkdir demo
TMPDIR=$work/demo "$installer" --demo --keys leave.keys >/dev/null 2>&1 || { fail "the demo machine was not made"; exit 1; }
machine=$(echo "$work"/demo/zuz-demo.*)
cp -a "$machine" before
drives=(--drive "C=$machine/drive_c" --drive "A=$machine/drive_a,floppy")

# Two runs on the same drives, a second apart: the whole road, then the
# road again on the installed machine (it runs out of keys there).
"$installer" "${drives[@]}" --keys "$road" >/dev/null 2>&1 || fail "the typical road did not end"
sleep 1
"$installer" "${drives[@]}" --keys "$road" >/dev/null 2>&1
newest=$(ls "$records"/run-*.rec | sort | tail -1)
[ "$(ls "$records"/run-*.rec | wc -l)" = 2 ] || fail "two runs did not leave two records"
cp "$newest" newest.rec

# A byte flipped in the last change entry of a finished run's record (in
# its digest line of 33 bytes, just before the end mark of 76).
printf 'x' | dd of="$newest" bs=1 seek=$(($(stat -c %s newest.rec) - 76 - 20)) conv=notrunc status=none
expect_refusal "a damaged change entry" \
    "^zuz-install: cannot use the undo record $newest: change entry [0-9]* is damaged; nothing was undone$"
history=$("$installer" "${drives[@]}" --history)
[[ "$history" == *"damaged: change entry "*" is damaged"*"record $newest"* ]] ||
    fail "--history does not list the damaged record: $history"

# A damaged header, another version, and whatever else under its name.
cp newest.rec "$newest" && printf 'X' | dd of="$newest" bs=1 seek=2 conv=notrunc status=none
expect_refusal "a damaged header" "cannot use the undo record $newest: its header is damaged"
sed '1s/record 6$/record 1/' newest.rec >"$newest"
expect_refusal "another version" "$newest: it was written by another version of zuz-install (record format 1)"
rm "$newest" && ln -s /dev/zero "$newest"
expect_refusal "a link to /dev/zero" "cannot use the undo record $newest: it is a link"
rm "$newest" && mkfifo "$newest"
expect_refusal "a FIFO" "cannot use the undo record $newest: it is not a plain file"
rm "$newest" && mkdir "$newest"
expect_refusal "a directory" "cannot use the undo record $newest: it is not a plain file"
rmdir "$newest" && cp newest.rec "$newest"

# A folder others can write in, and a record planted there by another user.
chmod 0777 "$records"
expect_refusal "a folder open to all" "cannot use the undo records in $records: others can write to the folder"
[[ "$("$installer" "${drives[@]}" --history 2>&1)" == *"others can write to the folder"* ]] ||
    fail "--history read a folder open to all"
if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1; then
    planted=$records/run-999999999999999-1-aaaaaa.rec
    cp newest.rec "$planted" && chown nobody "$planted"
    chmod 0700 "$records"
    expect_refusal "a planted record" "cannot use the undo record $planted: it belongs to another user"
    rm "$planted"
fi
chmod 0700 "$records"

# The records as the runs left them: both runs are undone, newest first.
"$installer" "${drives[@]}" --undo >/dev/null 2>&1 || fail "the newer run was not undone"
"$installer" "${drives[@]}" --undo >/dev/null 2>&1 || fail "the older run was not undone"
same_tree "both runs undone" before "$machine"

# One real run, then runs of the demo machine, more than are kept: the
# real run's record is still there to undo.
"$installer" "${drives[@]}" --keys "$road" >/dev/null 2>&1 || fail "the typical road did not end"
for run in $(seq 21); do
    TMPDIR=$work/demo "$installer" --demo --keys "$road" >/dev/null 2>&1 || fail "demo run $run did not end"
done
out=$("$installer" "${drives[@]}" --undo 2>&1)
[ $? = 0 ] || fail "undo after the demo runs: $out"
[[ "$out" == *"restored C:\\CONFIG.SYS"* ]] || fail "undo after the demo runs did not undo the real run: $out"
same_tree "undo after the demo runs" before "$machine"

exit $failed
