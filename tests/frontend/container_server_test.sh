#!/usr/bin/env bash
# The server of a container image's disk lives exactly as long as the run:
# a run killed with SIGKILL while it holds a qcow2 drive leaves no qemu-nbd
# behind, and a run that ends has let the image go (qemu-img opens it for
# writing at once). A container that cannot be used is refused in one line
# naming its format: without qemu-nbd on the PATH the package to install,
# a format the run does not read and a damaged image the command that makes
# a raw image. A run on a raw image needs no qemu-nbd.
#
#   container_server_test.sh INSTALLER
set -u
installer=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/zuz-container-server.XXXXXX") || exit 1
export XDG_STATE_HOME=$work/state
cd "$work" || exit 1
started=()
trap 'for pid in "${started[@]}"; do kill -9 "$pid" 2>/dev/null; done; exec 7>&- 2>/dev/null; rm -rf "$work"' EXIT
PATH=$PATH:/usr/sbin:/sbin
failed=0
fail() {
    echo "container server: $*" >&2
    failed=1
}
for tool in qemu-img qemu-nbd mkfs.fat script; do
    command -v "$tool" >/dev/null || { echo "container server: $tool is missing (scripts/ensure-packages.sh installs it)" >&2; exit 1; }
done

mkfs.fat -C raw.img 4096 >/dev/null || exit 1
qemu-img convert -O qcow2 raw.img c.qcow2 || exit 1
echo N >leave.keys

# A run on the terminal front end waits for keys from a FIFO that never
# gives any; the server is its child.
mkfifo keys
script -qec "exec '$installer' --drive C=c.qcow2" /dev/null <keys >/dev/null 2>&1 &
started+=($!)
exec 7>keys
run= server=
for _ in $(seq 100); do
    run=$(pgrep -P "${started[0]}" -x zuz-install)
    [ -n "$run" ] && server=$(pgrep -P "$run" -x qemu-nbd)
    [ -n "$server" ] && break
    sleep 0.05
done
if [ -z "$server" ]; then
    fail "no qemu-nbd started for the qcow2 drive"
else
    kill -9 "$run"
    gone=
    for _ in $(seq 100); do
        state=$(ps -o stat= -p "$server" 2>/dev/null)
        case $state in "" | Z*) gone=1; break ;; esac
        sleep 0.05
    done
    [ -n "$gone" ] || fail "qemu-nbd ($server) outlived the killed run"
fi
exec 7>&-

# A run that ends has ended its server: the image can be written at once.
"$installer" --drive C=c.qcow2 --keys leave.keys >/dev/null 2>&1 || fail "a run on the qcow2 image failed"
qemu-img resize -q c.qcow2 +1M 2>resize.err || fail "the image is still held after the run: $(cat resize.err)"

# MESSAGE -- ARGUMENTS: the run refuses with exactly that line, status 2.
refused() {
    local expected=$1
    shift 2
    "$@" --keys leave.keys >out 2>err
    local status=$?
    [ "$status" = 2 ] || fail "status $status for $*"
    [ "$(cat err)" = "$expected" ] || fail "for $*: expected '$expected', got '$(cat err)'"
}
mkdir bin
ln -s "$(command -v mkfs.fat)" bin/mkfs.fat
refused "zuz-install: cannot use c.qcow2 as drive C: it is a qcow2 image, which needs qemu-nbd: install the package qemu-utils" \
    -- env PATH="$work/bin" "$installer" --drive C=c.qcow2
env PATH="$work/bin" "$installer" --drive C=raw.img --keys leave.keys >/dev/null 2>&1 ||
    fail "a run on a raw image needs what is not on its PATH"
qemu-img create -q -f qed old.disk 4M
refused "zuz-install: cannot use old.disk as drive C: it is a QED image, which cannot be a drive: \"qemu-img convert -O raw old.disk old.img\" makes a raw image of it" \
    -- "$installer" --drive C=old.disk
cp c.qcow2 broken.qcow2
printf '\377\377\377\377' | dd of=broken.qcow2 bs=1 seek=8 conv=notrunc status=none
refused "zuz-install: cannot use broken.qcow2 as drive C: it is a qcow2 image that cannot be opened (Invalid backing file offset): \"qemu-img convert -O raw broken.qcow2 broken.img\" makes a raw image of it" \
    -- "$installer" --drive C=broken.qcow2
exit $failed
