#!/usr/bin/env bash
# The typical road on drives that the host would let us write but that are
# given write-protected: a hard-disk image and a folder with ,ro, the same
# with -ro on a DOS emulator's mount lines, and a hard disk an 86Box
# machine mounts read-only. Each run's transcript must equal that of the
# road on an image file without write permission (the write-protected
# screens the installer shows), the image must keep every byte and the
# folder every file, mode and time, and no run may leave an undo record;
# strace shows that no call that could change either reaches the host.
# --undo on a write-protected drive takes nothing back.
#
#   write_protect_road.sh INSTALLER CASE_DIR
road="write-protect road"
. "$(dirname "${BASH_SOURCE[0]}")/road_setup.sh"
. "$(dirname "${BASH_SOURCE[0]}")/road_disks.sh"

make_road_disks a.img c.img
cp c.img wp.img && cp c.img locked.img && chmod a-w locked.img || exit 1
cp -a "$demo/drive_c" cdir || exit 1
records="$XDG_STATE_HOME/zuz-install"

# The road on an image the host will not let us write: the screens every
# write-protected drive must show (C:\CP10\ZUZ cannot be made), and how the
# run ends (the keys of the road run out on the way).
"$installer" --drive A=a.img,floppy --drive C=locked.img@1 --keys "$case_dir/keys" --screen-log locked.log \
    >stdout 2>stderr
locked_status=$?
locked_stderr=$(cat stderr)
grep -q 'Could not make C:\\CP10\\ZUZ' locked.log || fail "the road on a read-only image met no write protection"
rm -rf "$records"

# Each file and folder under a folder with its type, mode, size, time and
# bytes.
tree_of() {
    (cd "$1" && find . -printf '%p %y %m %s %T@\n' | sort && find . -type f -exec sha256sum {} + | sort)
}
tree_before=$(tree_of cdir)
image_before=$(sha256sum <wp.img)
a_before=$(sha256sum <a.img)

# One run: it must end as the locked road did, after the configuration's
# notes in `notes`, leave every disk as it was and keep no record.
notes=
run() {
    local name=$1
    shift
    "$installer" "$@" --keys "$case_dir/keys" --screen-log "$name.log" >stdout 2>stderr
    local status=$?
    [ "$status" = "$locked_status" ] || fail "$name: exit status $status, not $locked_status: $(cat stderr)"
    [ "$(cat stderr)" = "${notes:+$notes$'\n'}$locked_stderr" ] || fail "$name: standard error: $(cat stderr)"
    diff -u --label locked.log --label "$name.log" locked.log "$name.log" ||
        fail "$name: the transcript differs from the road on a read-only image (diff above)"
    [ "$(sha256sum <wp.img)" = "$image_before" ] || fail "$name: the image was written"
    [ "$(sha256sum <a.img)" = "$a_before" ] || fail "$name: the diskette image was written"
    [ "$(tree_of cdir)" = "$tree_before" ] || fail "$name: the folder changed"
    [ -z "$(ls "$records"/run-* 2>/dev/null)" ] || fail "$name: the run left an undo record: $(ls "$records")"
}

run image --drive A=a.img,floppy --drive C=wp.img@1,ro
run folder --drive A=a.img,ro,floppy --drive C=cdir,ro
run both --drive A=a.img,floppy,ro --drive C=cdir,ro --drive D=wp.img,ro

cat >dosbox.conf <<'CONF'
[autoexec]
mount c cdir -ro
imgmount a a.img -t floppy
imgmount d wp.img -t hdd -fs fat -size 512,63,16,67 -ro
CONF
notes="zuz-install: configuration file dosbox.conf, line 2: drive C: (cdir) is write-protected (-ro), so nothing is written to it
zuz-install: configuration file dosbox.conf, line 4: drive D: (wp.img) is write-protected (-ro), so nothing is written to it"
run dosbox --emulator-conf dosbox.conf

cat >86box.cfg <<'CONF'
[Hard disks]
hdd_01_parameters = 63, 16, 67, 1, ide
hdd_01_fn = wp.img
hdd_01_ide_channel = 0:0

[Floppy and CD-ROM drives]
fdd_01_type = 35_2hd
fdd_01_fn = a.img
fdd_01_writeprot = 1
CONF
notes="zuz-install: configuration file 86box.cfg, line 8: drive A: (a.img) is write-protected, so nothing is written to it
zuz-install: configuration file 86box.cfg, line 3: drive C: (wp.img partition 1) is write-protected, so nothing is written to it"
run 86box --emulator-conf 86box.cfg

# --undo on a drive given write-protected takes nothing back and says so;
# the record stays for the --undo without ,ro.
rm -rf undone && cp -a "$demo/drive_c" undone || exit 1
"$installer" --drive A=a.img,floppy --drive C=undone --keys "$case_dir/keys" >stdout 2>stderr ||
    fail "the road on a folder we may write failed: $(cat stderr)"
undone_before=$(tree_of undone)
"$installer" --drive A=a.img,floppy --drive C=undone,ro --undo >stdout 2>stderr
status=$?
[ "$status" = 1 ] || fail "--undo on a write-protected drive: exit status $status"
grep -qx 'zuz-install: could not remove C:\\CP10: the disk is write-protected' stderr ||
    fail "--undo on a write-protected drive: $(cat stderr)"
[ "$(tree_of undone)" = "$undone_before" ] || fail "--undo changed a write-protected drive"
"$installer" --drive A=a.img,floppy --drive C=undone --undo >stdout 2>stderr || fail "--undo failed: $(cat stderr)"
diff -r "$demo/drive_c" undone >/dev/null || fail "--undo without ,ro did not take the road back"

# What the host is asked, as strace shows it (where this machine lets a
# process be traced): the image and the folder are opened for reading only,
# and nothing on them is made, removed, renamed, linked, written, locked or
# given a mode or a time.
if strace -f -o /dev/null true 2>/dev/null; then
    strace -f -y -qq -o trace -e trace=%file,%desc "$installer" --drive A=a.img,floppy,ro --drive C=cdir,ro \
        --drive D=wp.img,ro --keys "$case_dir/keys" --screen-log traced.log >stdout 2>stderr
    changing='(mkdir|mkdirat|unlink|unlinkat|rename|renameat|renameat2|link|linkat|symlinkat|chmod|fchmod|fchmodat'
    changing+='|chown|fchown|fchownat|utimensat|futimesat|flock|truncate|ftruncate|fallocate|write|pwrite64|writev'
    changing+='|pwritev|pwritev2|copy_file_range)\('
    grep -E '/(wp|a)\.img>|/cdir[/>]|"(wp|a)\.img"|"cdir' trace |
        grep -E "^[0-9]+ +$changing|^[0-9]+ +open(at|at2)?\(.*(O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_TMPFILE)|^[0-9]+ +fcntl\(.*F_(OFD_)?SETLK" \
            >changes
    [ -s changes ] && { head -5 changes >&2; fail "the run asked the host to change a write-protected drive (above)"; }
    grep -q 'cdir' trace || fail "strace showed no call on the folder"
else
    echo "$road: strace cannot trace here; the host calls are not checked"
fi

must dd if=wp.img of=wp-volume.img bs=1M skip=1 status=none
fsck.fat -n wp-volume.img >fsck.out 2>&1 || { cat fsck.out >&2; fail "fsck.fat -n finds wp.img unclean"; }
exit $failed
