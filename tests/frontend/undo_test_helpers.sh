# What the shell tests of --undo share, sourced with their arguments
# (INSTALLER TYPICAL_ROAD_KEYS): the installer and the road as absolute
# paths, a work folder of their own (the current one, removed at the end)
# with its own home and state folders, and the checks below.

installer=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
road=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/zuz-undo.XXXXXX") || exit 1
# Whatever a test left unreadable is removed all the same.
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
export HOME=$work/home XDG_STATE_HOME=$work/state XDG_DATA_HOME=$work/data
mkdir -p home

failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}

# A listing of a tree: every entry with its type, mode and content digest.
listing() {
    (cd "$1" && find . -printf '%p %y %m\n' | sort && find . -type f -print0 | sort -z | xargs -0 -r sha256sum)
}

# same_tree LABEL EXPECTED ACTUAL: the two trees are alike.
same_tree() {
    local label=$1 expected=$2 actual=$3
    if ! diff <(listing "$expected") <(listing "$actual") >"$work/tree.diff"; then
        fail "$label: the drives differ from what they should be"
        sed 's/^/    /' "$work/tree.diff" >&2
    fi
}
