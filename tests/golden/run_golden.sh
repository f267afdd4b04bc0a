#!/usr/bin/env bash
# Runs one golden case: the real installer, headless, on the case's key
# script, and compares what it wrote with what the case expects.
#
#   run_golden.sh INSTALLER CASE_DIR
#
# A case folder holds:
#   keys          the key script
#   expected.log  the transcript the run must write, byte for byte
#   options       (optional) launcher arguments, one per line; @FIXTURE@
#                 stands for the fresh copy of the case's fixture folder
#   fixture/      (optional) host folders for the drives, copied fresh for
#                 every run
#   status        (optional) the exit status, when it is not 0
#   stderr        (optional) what the run must print on standard error;
#                 @CASE@ stands for the case folder, @FIXTURE@ as above,
#                 @DEMO@ for the folder of a --demo run's machine
#   expected-fixture/  (optional) the fixture folder as the run must leave it
#   expected-demo/     (optional) a --demo run's machine as the run leaves it
#
# The installer's temporary folder (TMPDIR) is the run's own, so a --demo
# machine is made there and found again afterwards.
#
# Every case is run twice: the second run replays the first run's --record
# file and must write the same transcript.
#
# With ZUZ_REGENERATE_GOLDEN=1 the case's expected files are rewritten from
# this run instead of compared; review the change before committing it.
set -u

installer=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
case_dir=$(cd "$2" && pwd)
if [ ! -x "$installer" ]; then
    echo "golden: no installer at $1" >&2
    exit 1
fi
case_name=$(basename "$case_dir")
regenerate=${ZUZ_REGENERATE_GOLDEN:-0}

work=$(mktemp -d "${TMPDIR:-/tmp}/zuz-golden.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

failed=0
fail() {
    echo "golden $case_name: $*" >&2
    failed=1
}

# run_case LABEL KEYS: runs the installer in $work/LABEL; leaves status,
# stderr and the transcript there.
run_case() {
    local label=$1 keys=$2
    local dir=$work/$label
    mkdir -p "$dir/fixture" "$dir/data" "$dir/home" "$dir/tmp"
    if [ -d "$case_dir/fixture" ]; then
        cp -R "$case_dir/fixture/." "$dir/fixture/"
    fi
    local args=()
    if [ -f "$case_dir/options" ]; then
        while IFS= read -r line || [ -n "$line" ]; do
            [ -z "$line" ] && continue
            args+=("${line//@FIXTURE@/$dir/fixture}")
        done <"$case_dir/options"
    fi
    # The per-user machine lives in the run's own folder, never the user's.
    (cd "$dir" && XDG_DATA_HOME="$dir/data" XDG_STATE_HOME="$dir/state" HOME="$dir/home" TMPDIR="$dir/tmp" \
        "$installer" "${args[@]}" --keys "$keys" --screen-log "$dir/transcript.log" \
        --record "$dir/record.keys" >"$dir/stdout" 2>"$dir/stderr.raw")
    echo $? >"$dir/status"
    sed -e "s|$dir/tmp/zuz-demo\.[A-Za-z0-9]*|@DEMO@|g" -e "s|$dir/fixture|@FIXTURE@|g" -e "s|$case_dir|@CASE@|g" \
        "$dir/stderr.raw" >"$dir/stderr"
}

# demo_folder LABEL: the folder of the --demo machine the run made, if any.
demo_folder() {
    local found
    for found in "$work/$1"/tmp/zuz-demo.*; do
        [ -d "$found" ] && echo "$found"
    done
}

run_case first "$case_dir/keys"
first=$work/first
status=$(cat "$first/status")
expected_status=0
[ -f "$case_dir/status" ] && expected_status=$(cat "$case_dir/status")

if [ "$regenerate" = 1 ]; then
    if [ -f "$first/transcript.log" ]; then
        cp "$first/transcript.log" "$case_dir/expected.log"
    else
        rm -f "$case_dir/expected.log"
    fi
    if [ "$status" != 0 ]; then echo "$status" >"$case_dir/status"; else rm -f "$case_dir/status"; fi
    if [ -s "$first/stderr" ]; then cp "$first/stderr" "$case_dir/stderr"; else rm -f "$case_dir/stderr"; fi
    if [ -d "$case_dir/expected-fixture" ]; then
        rm -rf "$case_dir/expected-fixture"
        cp -R "$first/fixture" "$case_dir/expected-fixture"
    fi
    if [ -d "$case_dir/expected-demo" ]; then
        rm -rf "$case_dir/expected-demo"
        cp -R "$(demo_folder first)" "$case_dir/expected-demo"
    fi
    echo "golden $case_name: regenerated"
    exit 0
fi

[ "$status" = "$expected_status" ] || fail "exit status $status, expected $expected_status"

if [ -f "$case_dir/expected.log" ]; then
    if [ ! -f "$first/transcript.log" ]; then
        fail "no transcript was written"
    elif ! diff -u --label expected.log --label actual.log "$case_dir/expected.log" "$first/transcript.log"; then
        fail "the transcript differs from expected.log (diff above)"
    fi
elif [ -s "$first/transcript.log" ]; then
    fail "a transcript was written, but the case expects none"
fi

if [ -f "$case_dir/stderr" ]; then
    diff -u --label expected-stderr --label actual-stderr "$case_dir/stderr" "$first/stderr" ||
        fail "standard error differs (diff above)"
elif [ -s "$first/stderr" ]; then
    fail "unexpected standard error:"
    cat "$first/stderr" >&2
fi

if [ -d "$case_dir/expected-fixture" ]; then
    diff -r "$case_dir/expected-fixture" "$first/fixture" || fail "the drives differ from expected-fixture (diff above)"
fi

if [ -d "$case_dir/expected-demo" ]; then
    demo=$(demo_folder first)
    if [ -z "$demo" ]; then
        fail "the run made no demo machine"
    else
        diff -r "$case_dir/expected-demo" "$demo" || fail "the demo machine differs from expected-demo (diff above)"
    fi
fi

# Replaying the record must give the same run.
if [ -f "$first/transcript.log" ]; then
    run_case replay "$first/record.keys"
    if [ "$(cat "$work/replay/status")" != "$status" ]; then
        fail "the replay of the key record ended with status $(cat "$work/replay/status"), not $status"
    elif ! diff -u --label first-run --label replay "$first/transcript.log" "$work/replay/transcript.log"; then
        fail "the replay of the key record wrote another transcript (diff above)"
    fi
fi

exit $failed
