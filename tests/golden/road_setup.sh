# What the road scripts share, sourced with the script's arguments
# (INSTALLER CASE_DIR) and `road` set to the name its failures are told
# under: the installer and the case's folder as absolute paths, a work
# folder of the test's own (the undo records kept in it too) made the
# current one and removed at exit, fail and must, and the demo machine as it
# starts (`demo`), from a run that leaves at once (the keys in leave.keys).
set -u
installer=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
case_dir=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/zuz-${road// /-}.XXXXXX") || exit 1
export XDG_STATE_HOME=$work/state
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null
PATH=$PATH:/usr/sbin:/sbin

failed=0
fail() {
    echo "$road: $*" >&2
    failed=1
}
must() {
    "$@" >"$work/tool.out" 2>&1 || { cat "$work/tool.out" >&2; fail "failed: $*"; exit 1; }
}

cd "$work" || exit 1
echo N >leave.keys
TMPDIR=$work "$installer" --demo --keys leave.keys 2>/dev/null >/dev/null
demo=$(ls -d "$work"/zuz-demo.* 2>/dev/null | head -1)
[ -d "$demo/drive_c" ] || { fail "the demo machine was not made"; exit 1; }
