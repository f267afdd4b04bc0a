"""Whole runs of zuz-install on files, headless, against a plain tool doing
the same amount of reading and writing.

  driver copy   Copy Files copies a 64 MiB ZOZUZE.SYS from the diskette to
                the ZUZ drivers directory; against dd with 64 KiB blocks.
                Goal: at least 0.8 of its speed.
  rewrite       Complete Installation rewrites a 64 MiB CONFIG.SYS and a
                64 MiB AUTOEXEC.BAT; against sed -i making the same kind of
                edit in both. Goal: no more time than sed.
  typical road  the road of a typical installation, start to end, headless:
                its instructions under callgrind.
  rewrite instructions
                the rewrite of an 8 MiB CONFIG.SYS and an 8 MiB AUTOEXEC.BAT
                under callgrind, less a run on small files, against the
                floor program bench/floor/rewrite_floor.c writing the same
                bytes the same way (temporary file, sync, rename).
  rewrite memory
                the peak RSS of that rewrite under GNU time, less a run on
                small files, against the size of one file: 8 MiB files of
                short lines, and of one line without a line end.

The installer puts a file under its name only once its data is on the
disk, so each written file costs it an fsync. The tools do the same work:
dd with conv=fsync, and sed -i followed by sync of the two files. (The
installer also syncs the folder after each rename; for a small file that
costs what it costs for a big one, so the subtraction takes it out.)

The installer's time for the files is a run with the big files less a run
with small ones, so that the start and the menus do not count. Each figure
is the median of several runs, after one run that warms the page cache. A
run whose files are not what the installer would leave means the feature is
not available in this build.
"""

import os
import shutil
import statistics
import subprocess
import tempfile
import time

from measure import callgrind_total

MIB = 1024 * 1024
BIG = 64 * MIB
RUNS = 5

COPY_KEYS = "Y 6 2 <Enter> 4 8 Y\n"
REWRITE_KEYS = "Y 7 Y <Enter> 8\n"
# The typical road: a plotter on COM1 with six pens, both drivers copied,
# the installation completed, the program left.
TYPICAL_ROAD_KEYS = """\
Y
1 1 2 M 2       # the form, Name: plotters, page 2, the HP 7475A
2 4 <Enter>     # Port: COM1, its setup as it stands
5 6 0           # six pens, back to the main menu
6 2 Y <Enter>   # Copy Files: ZOZUZE.SYS, C:\\CP10\\ZUZ made
3 <Enter> 4     # the plotter's driver, back to the main menu
7 Y <Enter>     # Complete Installation, the reboot notice
8
"""

CONFIG_LINES = [
    "DEVICE=C:\\DOS\\HIMEM.SYS",
    "DEVICEHIGH=C:\\DOS\\EMM386.EXE NOEMS",
    "FILES=30",
    "BUFFERS=20",
    "DOS=HIGH,UMB",
    "SHELL=C:\\COMMAND.COM C:\\ /E:1024 /P",
]
AUTOEXEC_LINES = [
    "@ECHO OFF",
    "PATH C:\\DOS;C:\\WINDOWS;C:\\UTIL",
    "SET TEMP=C:\\TEMP",
    "PROMPT $P$G",
    "LH C:\\DOS\\MOUSE.COM",
    "REM the drawing program keeps its drivers elsewhere",
]


def text_file(path, lines, size, middle=()):
    """A DOS text file of about `size` bytes: the lines over and over, with
    `middle` once in the middle."""
    block = "".join(line + "\r\n" for line in lines).encode()
    repeats = max(1, size // len(block))
    with open(path, "wb") as out:
        out.write(block * (repeats // 2))
        out.write("".join(line + "\r\n" for line in middle).encode())
        out.write(block * (repeats - repeats // 2))


def timed(command, **kwargs):
    started = time.perf_counter()
    completed = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs)
    return time.perf_counter() - started, completed.returncode


def random_file(path, size):
    """Writes `size` bytes (a whole number of MiB) that no run repeats."""
    with open(path, "wb") as out:
        for _ in range(size // MIB):
            out.write(os.urandom(MIB))


def median_time(prepare, command, check=None):
    """The median wall time of RUNS runs after one unmeasured run; None when
    check finds a run did not do its work."""
    times = []
    for index in range(RUNS + 1):
        prepare()
        seconds, _ = timed(command)
        if check is not None and not check():
            return None
        if index > 0:
            times.append(seconds)
    return statistics.median(times)


def installer(binary, work, keys):
    keys_file = os.path.join(work, "keys")
    with open(keys_file, "w") as out:
        out.write(keys)
    return [binary, "--drive", f"C={work}/c", "--drive", f"A={work}/a,floppy", "--keys", keys_file]


def fresh_drives(work):
    for drive in ("a", "c"):
        shutil.rmtree(os.path.join(work, drive), ignore_errors=True)
    os.makedirs(os.path.join(work, "a"))
    os.makedirs(os.path.join(work, "c", "CP10", "ZUZ"))


def same_bytes(a, b):
    return os.path.exists(b) and subprocess.run(["cmp", "-s", a, b]).returncode == 0


def driver_copy(binary):
    """(installer seconds, dd seconds) for 64 MiB, or None."""
    with tempfile.TemporaryDirectory(prefix="zuz-bench-copy-") as work:
        source = os.path.join(work, "source.bin")
        random_file(source, BIG)
        copied = os.path.join(work, "c", "CP10", "ZUZ", "ZOZUZE.SYS")
        command = installer(binary, work, COPY_KEYS)

        def prepare(size):
            def run():
                fresh_drives(work)
                if size:
                    os.link(source, os.path.join(work, "a", "ZOZUZE.SYS"))
                else:
                    open(os.path.join(work, "a", "ZOZUZE.SYS"), "wb").close()
            return run

        big = median_time(prepare(BIG), command, lambda: same_bytes(source, copied))
        if big is None:
            return None
        small = median_time(prepare(0), command)
        target = os.path.join(work, "dd.bin")

        def no_target():
            if os.path.exists(target):
                os.unlink(target)

        reference = median_time(no_target,
                                ["dd", f"if={source}", f"of={target}", "bs=64K", "conv=fsync", "status=none"])
        return big - small, reference


def rewrite(binary):
    """(installer seconds, sed seconds) for two 64 MiB files, or None."""
    with tempfile.TemporaryDirectory(prefix="zuz-bench-rewrite-") as work:
        masters = os.path.join(work, "masters")
        os.makedirs(masters)
        config_master = os.path.join(masters, "CONFIG.SYS")
        autoexec_master = os.path.join(masters, "AUTOEXEC.BAT")
        text_file(config_master, CONFIG_LINES, BIG,
                  ["DEVICE=C:\\OLD\\ZUZ\\EPSONLQ.SYS", "DEVICE=C:\\OLD\\ZUZ\\ZOZUZE.SYS /T"])
        text_file(autoexec_master, AUTOEXEC_LINES, BIG, ["SET RIZAVOD=C:\\OLD\\ZUZ"])
        config = os.path.join(work, "c", "CONFIG.SYS")
        autoexec = os.path.join(work, "c", "AUTOEXEC.BAT")
        command = installer(binary, work, REWRITE_KEYS)

        def prepare(small):
            def run():
                fresh_drives(work)
                if small:
                    text_file(config, CONFIG_LINES[:1], 0)
                    text_file(autoexec, AUTOEXEC_LINES[:1], 0)
                else:
                    shutil.copyfile(config_master, config)
                    shutil.copyfile(autoexec_master, autoexec)
            return run

        def rewritten():
            with open(autoexec, "rb") as batch:
                first = batch.readline()
            with open(config, "rb") as startup:
                found = b"ZOZUZE.SYS /T" in startup.read()
            return first.startswith(b"SET RIZAVOD=C:\\CP10\\ZUZ") and found

        big = median_time(prepare(False), command, rewritten)
        if big is None:
            return None
        small = median_time(prepare(True), command)
        sed = os.path.join(work, "sed.sh")
        with open(sed, "w") as script:
            script.write(
                "sed -i -e '1i SET RIZAVOD=C:\\\\CP10\\\\ZUZ\\r' -e '/rizavod/Id' \"$1\"\n"
                "sed -i 's/^.*zozuze\\.sys.*$/DEVICE=C:\\\\CP10\\\\ZUZ\\\\ZOZUZE.SYS \\/T\\r/I' \"$2\"\n"
                "sync \"$1\" \"$2\"\n")
        reference = median_time(prepare(False), ["sh", sed, autoexec, config])
        return big - small, reference


FLOOR_REWRITE_SIZE = 8 * MIB
# What Complete Installation writes on a new installation: the default ZUZ
# drivers directory and the driver of the device selected at the start.
NEW_ZUZ_PATH = "C:\\CP10\\ZUZ"
NEW_DRIVER = "EPSONLQC"


def rewrite_instructions(binary, floor):
    """(installer instructions, floor instructions) for the rewrite of two
    8 MiB files beyond a run on small ones; None when the two do not write
    the same bytes."""
    with tempfile.TemporaryDirectory(prefix="zuz-bench-rewrite-") as work:
        config = os.path.join(work, "c", "CONFIG.SYS")
        autoexec = os.path.join(work, "c", "AUTOEXEC.BAT")

        def prepare(size):
            fresh_drives(work)
            text_file(config, CONFIG_LINES, size, ["DEVICE=C:\\OLD\\ZUZ\\EPSONLQ.SYS",
                                                   "DEVICE=C:\\OLD\\ZUZ\\ZOZUZE.SYS /T"])
            text_file(autoexec, AUTOEXEC_LINES, size, ["SET RIZAVOD=C:\\OLD\\ZUZ"])

        def counted(command, size):
            prepare(size)
            profile = os.path.join(work, "callgrind.out")
            _, status = timed(["valgrind", "--tool=callgrind", f"--callgrind-out-file={profile}"] + command,
                              cwd=work)
            written = {name: open(name, "rb").read() for name in (config, autoexec)}
            return callgrind_total(profile), status, written

        ours = installer(binary, work, REWRITE_KEYS)
        theirs = [floor, os.path.join(work, "c"), NEW_ZUZ_PATH, NEW_DRIVER]
        big, status, our_files = counted(ours, FLOOR_REWRITE_SIZE)
        floor_big, floor_status, floor_files = counted(theirs, FLOOR_REWRITE_SIZE)
        if status != 0 or floor_status != 0 or our_files != floor_files:
            return None
        small, _, _ = counted(ours, 0)
        floor_small, _, _ = counted(theirs, 0)
        return big - small, floor_big - floor_small


def peak_rss_kib(command, cwd):
    """The peak resident set size of one run, by GNU time."""
    report = os.path.join(cwd, "time.txt")
    timed(["/usr/bin/time", "-v", "-o", report] + command, cwd=cwd)
    with open(report) as lines:
        return next(int(line.split(":")[1]) for line in lines if "Maximum resident set size" in line)


def rewrite_peak_rss(binary):
    """(peak RSS beyond a run on small files in KiB, the size of one file in
    KiB) of the rewrite, the larger of two shapes of 8 MiB start-up files:
    the usual short lines, and each file one line with no line end (where a
    rewrite could hold a line twice). None when the installer does not
    rewrite them."""
    size = FLOOR_REWRITE_SIZE
    with tempfile.TemporaryDirectory(prefix="zuz-bench-rewrite-rss-") as work:
        config = os.path.join(work, "c", "CONFIG.SYS")
        autoexec = os.path.join(work, "c", "AUTOEXEC.BAT")
        command = installer(binary, work, REWRITE_KEYS)

        def short_lines():
            text_file(config, CONFIG_LINES, size, ["DEVICE=C:\\OLD\\ZUZ\\ZOZUZE.SYS /T"])
            text_file(autoexec, AUTOEXEC_LINES, size, ["SET RIZAVOD=C:\\OLD\\ZUZ"])

        def one_line():
            for name in (config, autoexec):
                with open(name, "wb") as out:
                    out.write(b"REM " + b"x" * (size - 4))

        def small():
            text_file(config, CONFIG_LINES[:1], 0)
            text_file(autoexec, AUTOEXEC_LINES[:1], 0)

        def rss(make):
            fresh_drives(work)
            make()
            peak = peak_rss_kib(command, work)
            with open(autoexec, "rb") as batch:
                changed = batch.read(len(NEW_ZUZ_PATH) + 12) == b"SET RIZAVOD=" + NEW_ZUZ_PATH.encode()
            return peak if changed else None

        base = rss(small)
        peaks = [rss(short_lines), rss(one_line)]
        if base is None or None in peaks:
            return None
        return max(peaks) - base, size // 1024


def typical_road(binary):
    """(instructions, ended normally) of the typical road, headless."""
    with tempfile.TemporaryDirectory(prefix="zuz-bench-road-") as work:
        fresh_drives(work)
        os.rmdir(os.path.join(work, "c", "CP10", "ZUZ"))
        os.rmdir(os.path.join(work, "c", "CP10"))
        for name in ("ZOZUZE.SYS", "HPGLPLTR.SYS"):
            with open(os.path.join(work, "a", name), "wb") as out:
                out.write(os.urandom(16 * 1024))
        text_file(os.path.join(work, "c", "CONFIG.SYS"), CONFIG_LINES, 0)
        text_file(os.path.join(work, "c", "AUTOEXEC.BAT"), AUTOEXEC_LINES, 0)
        profile = os.path.join(work, "callgrind.out")
        command = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={profile}"]
        command += installer(binary, work, TYPICAL_ROAD_KEYS)
        # The undo records of this road alone: an older run's records would
        # count in its cost.
        _, status = timed(command, cwd=work, env=dict(os.environ, XDG_STATE_HOME=os.path.join(work, "state")))
        ended = status == 0 and os.path.exists(os.path.join(work, "c", "CP10", "ZUZ", "CGI.CFG"))
        return callgrind_total(profile), ended
