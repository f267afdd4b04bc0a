"""Whole runs of zuz-install on disk images, headless, beside the same runs
on folders.

  driver copy   Copy Files copies a 64 MiB ZOZUZE.SYS from a folder A: into
                C:, a sparse FAT32 image of 2 GiB, against the same copy into
                a 256 MiB image: no figure may grow with the image's size.
                Goal: at most 1.25 times the time.
  typical road  the typical road with A: a 1.44 MB diskette image and C: a
                partitioned FAT16 image, under callgrind, against the same
                road on folders.
  qcow2 road    the same road with C: a qcow2 image of that disk, read and
                written through qemu-nbd, against the raw image (time).
  server start  a run that leaves at once on the qcow2 image against the
                same run on the raw image: the cost of starting and ending
                the server.

The installer's time for the copy is a run with the big file less a run
with an empty one, as for folders (file_benches.py). The images are made by
mkfs.fat and sfdisk and the copied file is read back by mtools.
"""

import os
import shutil
import subprocess
import tempfile

import file_benches
from file_benches import BIG, MIB, median_time, timed
from measure import callgrind_total

TOOLS_ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLSRC="/dev/null",
                 PATH=os.environ.get("PATH", "") + ":/usr/sbin:/sbin")


def tool(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=TOOLS_ENV)


def fat32_image(path, mib):
    if os.path.exists(path):
        os.unlink(path)
    tool("mkfs.fat", "-F", "32", "-C", path, str(mib * 1024))
    tool("mmd", "-i", path, "::CP10", "::CP10/ZUZ")


def copy_into(binary, image_mib):
    """Seconds of the 64 MiB copy into an image of `image_mib`, or None."""
    with tempfile.TemporaryDirectory(prefix="zuz-bench-image-copy-") as work:
        source = os.path.join(work, "source.bin")
        with open(source, "wb") as out:
            for _ in range(BIG // MIB):
                out.write(os.urandom(MIB))
        image = os.path.join(work, "c.img")
        folder_a = os.path.join(work, "a")
        keys = os.path.join(work, "keys")
        with open(keys, "w") as out:
            out.write(file_benches.COPY_KEYS)
        command = [binary, "--drive", f"C={image}", "--drive", f"A={folder_a},floppy", "--keys", keys]

        def prepare(size):
            def run():
                shutil.rmtree(folder_a, ignore_errors=True)
                os.makedirs(folder_a)
                fat32_image(image, image_mib)
                driver = os.path.join(folder_a, "ZOZUZE.SYS")
                if size:
                    os.link(source, driver)
                else:
                    open(driver, "wb").close()
            return run

        def copied():
            back = os.path.join(work, "back.bin")
            subprocess.run(["mcopy", "-n", "-o", "-i", image, "::CP10/ZUZ/ZOZUZE.SYS", back],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=TOOLS_ENV)
            return file_benches.same_bytes(source, back)

        big = median_time(prepare(BIG), command, copied)
        if big is None:
            return None
        return big - median_time(prepare(0), command)


def driver_copy(binary):
    """(seconds into 2 GiB, seconds into 256 MiB), or None."""
    large = copy_into(binary, 2048)
    small = copy_into(binary, 256)
    if large is None or small is None:
        return None
    return large, small


def road_disks(work):
    """The diskette and hard-disk images the typical road runs on, and its
    keys."""
    a = os.path.join(work, "a.img")
    c = os.path.join(work, "c.img")
    tool("mkfs.fat", "-C", a, "1440")
    for name in ("ZOZUZE.SYS", "HPGLPLTR.SYS"):
        host = os.path.join(work, name)
        with open(host, "wb") as out:
            out.write(os.urandom(16 * 1024))
        tool("mcopy", "-i", a, host, "::" + name)
    with open(c, "wb") as out:
        out.truncate(33 * MIB)
    subprocess.run(["sfdisk", "--no-reread", "--no-tell-kernel", "-q", c], input=b"label: dos\nstart=2048, type=6\n",
                   check=True, stdout=subprocess.DEVNULL, env=TOOLS_ENV)
    tool("mkfs.fat", "-F", "16", "--offset", "2048", c, "32768")
    for name, lines in (("CONFIG.SYS", file_benches.CONFIG_LINES), ("AUTOEXEC.BAT", file_benches.AUTOEXEC_LINES)):
        host = os.path.join(work, name)
        file_benches.text_file(host, lines, 0)
        tool("mcopy", "-i", c + "@@1M", host, "::" + name)
    keys = os.path.join(work, "keys")
    with open(keys, "w") as out:
        out.write(file_benches.TYPICAL_ROAD_KEYS)
    return a, c, keys


def typical_road(binary):
    """(instructions, ended normally) of the typical road on images."""
    with tempfile.TemporaryDirectory(prefix="zuz-bench-image-road-") as work:
        a, c, keys = road_disks(work)
        profile = os.path.join(work, "callgrind.out")
        command = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={profile}",
                   binary, "--drive", f"C={c}", "--drive", f"A={a},floppy", "--keys", keys]
        _, status = timed(command, cwd=work)
        found = subprocess.run(["mtype", "-i", c + "@@1M", "::CP10/ZUZ/CGI.CFG"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, env=TOOLS_ENV).returncode == 0
        return callgrind_total(profile), status == 0 and found


def container_runs(binary):
    """((road on qcow2, road on raw), (leaving on qcow2, leaving on raw)) in
    seconds, or None where a run did not do its work."""
    with tempfile.TemporaryDirectory(prefix="zuz-bench-container-") as work:
        a, c, keys = road_disks(work)
        base_a = a + ".start"
        base_c = c + ".start"
        shutil.copyfile(a, base_a)
        shutil.copyfile(c, base_c)
        qcow2 = os.path.join(work, "c.qcow2")
        base_qcow2 = qcow2 + ".start"
        tool("qemu-img", "convert", "-f", "raw", "-O", "qcow2", base_c, base_qcow2)
        leave = os.path.join(work, "leave.keys")
        with open(leave, "w") as out:
            out.write("N\n")

        def fresh():
            shutil.copyfile(base_a, a)
            shutil.copyfile(base_c, c)
            shutil.copyfile(base_qcow2, qcow2)

        def installed(disk):
            def check():
                converted = os.path.join(work, "converted.img")
                if disk == qcow2:
                    tool("qemu-img", "convert", "-f", "qcow2", "-O", "raw", qcow2, converted)
                else:
                    converted = c
                return subprocess.run(["mtype", "-i", converted + "@@1M", "::CP10/ZUZ/CGI.CFG"],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                      env=TOOLS_ENV).returncode == 0
            return check

        def run(disk, script):
            return [binary, "--drive", f"C={disk}", "--drive", f"A={a},floppy", "--keys", script]

        road = (median_time(fresh, run(qcow2, keys), installed(qcow2)), median_time(fresh, run(c, keys), installed(c)))
        start = (median_time(fresh, run(qcow2, leave)), median_time(fresh, run(c, leave)))
        return (None if None in road else road), start
