#!/usr/bin/env bash
# The server of a container image's disk lives exactly as long as the run:
# a run killed with SIGKILL while it holds a qcow2 drive leaves no qemu-nbd
# behind, and a run that ends has let the image go (qemu-img opens it for
# writing at once). A container that cannot be used is refused in one line
# naming its format: without qemu-nbd on the PATH the package to install,
# a format the run does not read and a damaged image the command that makes
# a raw image. A run on a raw image needs no qemu-nbd. --undo finds the
# run on a qcow2 drive and takes it back. A container without write
# permission, or given with ,ro, is a write-protected disk.
#
#   container_server_test.sh INSTALLER TYPICAL_ROAD_KEYS
set -u
installer=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
road_keys=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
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
for tool in qemu-img qemu-nbd mkfs.fat mcopy mdir script; do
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

# Drives on two partitions of one qcow2 image, and two letters on one of
# them, share its one server (a second could not take the image's lock).
truncate -s 12M two.img
printf 'label: dos\nstart=2048, size=8192, type=6\nstart=10240, type=1\n' |
    sfdisk -q --no-reread --no-tell-kernel two.img || exit 1
mkfs.fat -F 16 -s 1 --offset 2048 two.img 4096 >/dev/null 2>&1 && mkfs.fat -F 12 --offset 10240 two.img 4096 >/dev/null 2>&1 &&
    qemu-img convert -O qcow2 two.img two.qcow2 || exit 1
"$installer" --drive C=two.qcow2@1 --drive D=two.qcow2@2 --drive E=two.qcow2@1 --keys leave.keys >out 2>err ||
    fail "drives on two partitions of one qcow2 image: $(cat err)"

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
# The typical road on a qcow2 drive, then --undo: the disk holds what it
# held before.
export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null
mkfs.fat -C a.img 1440 >/dev/null && echo driver >ZOZUZE.SYS && echo plotter >HPGLPLTR.SYS &&
    mcopy -i a.img ZOZUZE.SYS HPGLPLTR.SYS ::/ || exit 1
echo kept >"Kept Long.txt" && mcopy -i raw.img "Kept Long.txt" ::/ && qemu-img convert -O qcow2 raw.img u.qcow2 || exit 1
"$installer" --drive A=a.img,floppy --drive C=u.qcow2 --keys "$road_keys" >/dev/null 2>&1 || fail "the road on u.qcow2 failed"
"$installer" --drive A=a.img,floppy --drive C=u.qcow2 --undo >undo.out 2>&1 || fail "--undo failed: $(cat undo.out)"
qemu-img convert -O raw u.qcow2 undone.img || exit 1
[ "$(mdir -i undone.img -/ -b ::)" = "::/Kept Long.txt" ] || fail "after --undo C: holds: $(mdir -i undone.img -/ -b ::)"

# A container without write permission is a write-protected disk, as a raw
# image is: the same screens, and the image is left as it was. So is a
# stream-optimized VMDK, whose compressed grains take no writes in place.
cp raw.img ro.img && qemu-img convert -O qcow2 raw.img ro.qcow2 && chmod a-w ro.img ro.qcow2 || exit 1
qemu-img convert -O vmdk -o subformat=streamOptimized raw.img stream.vmdk || exit 1
for disk in ro.qcow2 stream.vmdk; do
    before=$(sha256sum <$disk)
    "$installer" --drive A=a.img,floppy --drive C=$disk --keys "$road_keys" --screen-log $disk.log >/dev/null 2>&1
    [ "$(sha256sum <$disk)" = "$before" ] || fail "$disk was written"
done
"$installer" --drive A=a.img,floppy --drive C=ro.img --keys "$road_keys" --screen-log ro.img.log >/dev/null 2>&1
cmp -s ro.img.log ro.qcow2.log || fail "a read-only qcow2 drive shows other screens than a read-only raw one"
cmp -s ro.img.log stream.vmdk.log || fail "a stream-optimized VMDK drive shows other screens than a read-only raw one"
# A container we may write, given with ,ro: its server is started
# read-only, the screens are those of a read-only raw image, and not a byte
# of the file changes.
qemu-img convert -O qcow2 raw.img wp.qcow2 || exit 1
before=$(sha256sum <wp.qcow2)
"$installer" --drive A=a.img,floppy --drive C=wp.qcow2,ro --keys "$road_keys" --screen-log wp.qcow2.log >/dev/null 2>&1
[ "$(sha256sum <wp.qcow2)" = "$before" ] || fail "wp.qcow2 given with ,ro was written"
cmp -s ro.img.log wp.qcow2.log || fail "a qcow2 drive given with ,ro shows other screens than a read-only raw one"
exit $failed
