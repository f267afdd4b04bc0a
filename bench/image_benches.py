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
  FAT32 copy by cluster size
                Copy Files copies the 64 MiB ZOZUZE.SYS into a sparse 4 GiB
                FAT32 image made with clusters of 512 bytes to 32 KiB, under
                callgrind, against mcopy copying the same file to the same
                place in the same image. Each side's figure is a run with
                the big file less a run with an empty one, so that the start,
                the menus and the undo record's folder do not count; the
                installer's includes its undo record of the copy. Goal: at
                most 1.1 times mcopy's instructions with 512-byte clusters,
                1.2 times with any other size.
  FAT32 size    the typical road on C: a sparse 32 GiB FAT32 image with
                32 KiB clusters, against a 64 MiB one, under callgrind: no
                figure may grow with the volume. Goal: at most 1.2 times.
  depth         a road whose ZUZ drivers directory is 1 to 45 levels deep,
                each level made by Copy Files, on the partitioned FAT16
                image, under callgrind. Each DOS request walks its path from
                the root (nothing read in an earlier request is trusted),
                reading each directory once. Goal: depth 45 at most 50
                times depth 1.

The roads under callgrind keep their undo records in a folder of their
own, so that records of earlier runs do not count in them.

The installer's time for the copy is a run with the big file less a run
with an empty one, as for folders (file_benches.py). The images are made by
mkfs.fat and sfdisk and the copied file is read back by mtools.
"""

import os
import shutil
import subprocess
import tempfile

import file_benches
from file_benches import BIG, MIB, median_time, random_file, timed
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
        random_file(source, BIG)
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


def diskette(work):
    """A: a 1.44 MB diskette image with the two drivers of the road."""
    a = os.path.join(work, "a.img")
    tool("mkfs.fat", "-C", a, "1440")
    for name in ("ZOZUZE.SYS", "HPGLPLTR.SYS"):
        host = os.path.join(work, name)
        with open(host, "wb") as out:
            out.write(os.urandom(16 * 1024))
        tool("mcopy", "-i", a, host, "::" + name)
    return a


def startup_files(work, image):
    """CONFIG.SYS and AUTOEXEC.BAT into the volume `image` (an mtools
    image name, with its @@offset where it has one)."""
    for name, lines in (("CONFIG.SYS", file_benches.CONFIG_LINES), ("AUTOEXEC.BAT", file_benches.AUTOEXEC_LINES)):
        host = os.path.join(work, name)
        file_benches.text_file(host, lines, 0)
        tool("mcopy", "-i", image, host, "::" + name)


def partitioned_fat16(work):
    """C: a 32 MiB FAT16 volume in partition 1 of an image; its mtools name."""
    c = os.path.join(work, "c.img")
    with open(c, "wb") as out:
        out.truncate(33 * MIB)
    subprocess.run(["sfdisk", "--no-reread", "--no-tell-kernel", "-q", c], input=b"label: dos\nstart=2048, type=6\n",
                   check=True, stdout=subprocess.DEVNULL, env=TOOLS_ENV)
    tool("mkfs.fat", "-F", "16", "--offset", "2048", c, "32768")
    return c, c + "@@1M"


def road_disks(work):
    """The diskette and hard-disk images the typical road runs on, and its
    keys."""
    a = diskette(work)
    c, mtools_c = partitioned_fat16(work)
    startup_files(work, mtools_c)
    keys = os.path.join(work, "keys")
    with open(keys, "w") as out:
        out.write(file_benches.TYPICAL_ROAD_KEYS)
    return a, c, keys


def road(binary, work, c, mtools_c, keys, config_folder="CP10/ZUZ"):
    """(instructions, ended normally) of a road on A: and C: images."""
    a = diskette(work)
    startup_files(work, mtools_c)
    keys_file = os.path.join(work, "keys")
    with open(keys_file, "w") as out:
        out.write(keys)
    profile = os.path.join(work, "callgrind.out")
    command = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={profile}",
               binary, "--drive", f"C={c}", "--drive", f"A={a},floppy", "--keys", keys_file]
    # The undo records of this road alone: an older run's records would
    # count in its cost.
    environment = dict(os.environ, XDG_STATE_HOME=os.path.join(work, "state"))
    _, status = timed(command, cwd=work, env=environment)
    found = subprocess.run(["mtype", "-i", mtools_c, f"::{config_folder}/CGI.CFG"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, env=TOOLS_ENV).returncode == 0
    return callgrind_total(profile), status == 0 and found


def typical_road(binary):
    """(instructions, ended normally) of the typical road on images."""
    with tempfile.TemporaryDirectory(prefix="zuz-bench-image-road-") as work:
        c, mtools_c = partitioned_fat16(work)
        return road(binary, work, c, mtools_c, file_benches.TYPICAL_ROAD_KEYS)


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


FAT32_CLUSTER_BYTES = (512, 1024, 2048, 4096, 8192, 16384, 32768)
FAT32_SWEEP_MIB = 4096


def fat32_copy_instructions(binary):
    """[(cluster bytes, installer instructions, mcopy instructions)] for the
    64 MiB copy, or None when a copy does not land whole."""
    rows = []
    with tempfile.TemporaryDirectory(prefix="zuz-bench-fat32-sweep-") as work:
        source = os.path.join(work, "source.bin")
        random_file(source, BIG)
        empty = os.path.join(work, "empty.bin")
        open(empty, "wb").close()
        image = os.path.join(work, "c.img")
        folder_a = os.path.join(work, "a")
        keys = os.path.join(work, "keys")
        with open(keys, "w") as out:
            out.write(file_benches.COPY_KEYS)
        profile = os.path.join(work, "callgrind.out")
        home = os.path.join(work, "home")
        env = dict(TOOLS_ENV, HOME=home, XDG_STATE_HOME=os.path.join(home, "state"),
                   XDG_DATA_HOME=os.path.join(home, "data"))

        def fresh(cluster_bytes):
            if os.path.exists(image):
                os.unlink(image)
            tool("mkfs.fat", "-F", "32", "-S", "512", "-s", str(cluster_bytes // 512), "-C", image,
                 str(FAT32_SWEEP_MIB * 1024))
            tool("mmd", "-i", image, "::CP10", "::CP10/ZUZ")

        def counted(command):
            subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={profile}"] + command,
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, cwd=work)
            return callgrind_total(profile)

        def copied():
            back = os.path.join(work, "back.bin")
            subprocess.run(["mcopy", "-n", "-o", "-i", image, "::CP10/ZUZ/ZOZUZE.SYS", back],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=TOOLS_ENV)
            return file_benches.same_bytes(source, back)

        def installer(cluster_bytes, file):
            fresh(cluster_bytes)
            shutil.rmtree(folder_a, ignore_errors=True)
            shutil.rmtree(home, ignore_errors=True)
            os.makedirs(folder_a)
            os.makedirs(home)
            os.link(file, os.path.join(folder_a, "ZOZUZE.SYS"))
            return counted([binary, "--drive", f"C={image}", "--drive", f"A={folder_a},floppy", "--keys", keys])

        def mcopy(cluster_bytes, file):
            fresh(cluster_bytes)
            return counted(["mcopy", "-i", image, file, "::CP10/ZUZ/ZOZUZE.SYS"])

        for cluster_bytes in FAT32_CLUSTER_BYTES:
            ours = installer(cluster_bytes, source)
            if not copied():
                return None
            ours -= installer(cluster_bytes, empty)
            theirs = mcopy(cluster_bytes, source)
            if not copied():
                return None
            theirs -= mcopy(cluster_bytes, empty)
            rows.append((cluster_bytes, ours, theirs))
    return rows


# The size of the volume must not show in a road's cost: the same road on a
# 64 MiB FAT32 volume (mkfs.fat's own cluster size, 512 bytes) and on a
# sparse 32 GiB one with 32 KiB clusters, each under callgrind.
FAT32_SIZES = ((64, None), (32 * 1024, 64))


def fat32_roads(binary):
    """[(instructions, ended normally)] of the typical road on C: a FAT32
    volume of each of FAT32_SIZES."""
    results = []
    for mib, cluster_sectors in FAT32_SIZES:
        with tempfile.TemporaryDirectory(prefix="zuz-bench-fat32-road-") as work:
            c = os.path.join(work, "c.img")
            size = ["-s", str(cluster_sectors)] if cluster_sectors else []
            tool("mkfs.fat", "-F", "32", *size, "-C", c, str(mib * 1024))
            results.append(road(binary, work, c, c, file_benches.TYPICAL_ROAD_KEYS))
    return results


# Directory depth: a road whose ZUZ drivers directory is C:\D\D...\D,
# DEPTH levels that Copy Files makes, on the partitioned FAT16 volume. The
# directory comes from the settings file (longer than the line editor
# takes), with the plotter and port of the typical road.
DEPTHS = (1, 2, 4, 8, 16, 32, 45)
DEPTH_ROAD_KEYS = """\
Y
6 2 Y <Enter>   # Copy Files: ZOZUZE.SYS, its directory made
3 <Enter> 4     # the plotter's driver, back to the main menu
7 Y <Enter>     # Complete Installation, the reboot notice
8
"""


def depth_settings(depth):
    lines = ["C:" + "\\D" * depth + "\\", "219", "COM1", "LANDSCAPE", "A", "6", "6", "ON", "OFF", "NONE", "9600",
             "N", "8", "1", "C", "\0", "\1"]
    return "".join(line + "\r\n" for line in lines).encode()


def depth_roads(binary):
    """{depth: (instructions, ended normally)} for each of DEPTHS."""
    results = {}
    for depth in DEPTHS:
        with tempfile.TemporaryDirectory(prefix="zuz-bench-depth-road-") as work:
            c, mtools_c = partitioned_fat16(work)
            settings = os.path.join(work, "RADOVIVI.SET")
            with open(settings, "wb") as out:
                out.write(depth_settings(depth))
            tool("mcopy", "-i", mtools_c, settings, "::RADOVIVI.SET")
            results[depth] = road(binary, work, c, mtools_c, DEPTH_ROAD_KEYS, "/".join(["D"] * depth))
    return results
