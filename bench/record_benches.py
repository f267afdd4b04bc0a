"""The undo record's cost, with the record kept as it is by default, in a
records' folder of the run's own (XDG_STATE_HOME in the work folder, on the
same file system as the drives):

  driver replace  Copy Files puts a new 64 MiB ZOZUZE.SYS over an old one;
                  against cp of the new file and sync. Goal: 1.3x its time.
  rewrite         Complete Installation rewrites a 64 MiB CONFIG.SYS and a
                  64 MiB AUTOEXEC.BAT, of short lines and of one long line;
                  against bench/floor/rewrite_floor.c --keep, plain C that
                  writes the same bytes and keeps the old bytes in a synced
                  file of its own. Goal: 1.5x its time.
  undo            --undo of that rewrite (short lines); against cp of the
                  saved bytes (both old files) and sync. Goals: 1.5x its
                  time; peak memory within 2 MiB of an undo of a tiny run.
  undo, folder    --undo of a tiny run with three older 16 MiB records kept
                  (of runs on other drives): peak memory within 2 MiB of the
                  tiny run's undo alone.
  history         --history of twenty kept records of 16 MiB (each run on
                  drives of its own): within 20 ms and 4 MiB.
  digest          XXH3-128 alone (bench/floor/digest_speed.c): time and
                  instructions a byte.

Times are medians of five runs after one that warms the page cache; the
installer's run is less a run on empty files, so that its start and menus
do not count. Old files stand on the disk before each run, as they would
(synced after they are made). Where a record must hold its old bytes (the
16 MiB records), the old file has a second name, so that the record copies
it rather than keeping the file itself.
"""

import os
import shutil
import statistics
import subprocess
import tempfile

from file_benches import (AUTOEXEC_LINES, BIG, CONFIG_LINES, MIB, NEW_DRIVER, NEW_ZUZ_PATH, REWRITE_KEYS, RUNS,
                          random_file, same_bytes, text_file, timed)
from measure import callgrind_total

RECORD = 16 * MIB
REPLACE_KEYS = "Y 6 2 <Enter> 4 4 8 Y\n"


def environment(work):
    env = dict(os.environ)
    env["XDG_STATE_HOME"] = os.path.join(work, "state")
    return env


def installer(binary, work, drives, keys=None, extra=()):
    command = [binary, "--drive", f"C={drives}/c", "--drive", f"A={drives}/a,floppy"]
    if keys is not None:
        keys_file = os.path.join(work, "keys")
        with open(keys_file, "w") as out:
            out.write(keys)
        command += ["--keys", keys_file]
    return command + list(extra)


def fresh(drives):
    shutil.rmtree(drives, ignore_errors=True)
    os.makedirs(os.path.join(drives, "a"))
    os.makedirs(os.path.join(drives, "c", "CP10", "ZUZ"))


def median_of(prepare, run):
    """The median of RUNS timed runs after one unmeasured one."""
    times = []
    for index in range(RUNS + 1):
        prepare()
        os.sync()
        seconds = run()
        if seconds is None:
            return None
        if index > 0:
            times.append(seconds)
    return statistics.median(times)


def run_time(command, env, check=None):
    def run():
        seconds, status = timed(command, env=env)
        if status != 0 or (check is not None and not check()):
            return None
        return seconds
    return run


def peak_rss_kib(command, env, cwd):
    report = os.path.join(cwd, "time.txt")
    subprocess.run(["/usr/bin/time", "-v", "-o", report] + command, env=env, cwd=cwd,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(report) as lines:
        return next(int(line.split(":")[1]) for line in lines if "Maximum resident set size" in line)


def median_rss(prepare, command, env, cwd):
    peaks = []
    for _ in range(RUNS):
        prepare()
        peaks.append(peak_rss_kib(command, env, cwd))
    return statistics.median(peaks)


def driver_replace(binary):
    """(installer seconds, cp + sync seconds), or None."""
    with tempfile.TemporaryDirectory(prefix="zuz-bench-replace-") as work:
        drives = os.path.join(work, "drives")
        new, old = os.path.join(work, "new.bin"), os.path.join(work, "old.bin")
        random_file(new, BIG)
        random_file(old, BIG)
        env = environment(work)
        target = os.path.join(drives, "c", "CP10", "ZUZ", "ZOZUZE.SYS")

        def prepare(size):
            def run():
                fresh(drives)
                shutil.rmtree(os.path.join(work, "state"), ignore_errors=True)
                if size:
                    os.link(new, os.path.join(drives, "a", "ZOZUZE.SYS"))
                    shutil.copyfile(old, target)
                else:
                    for name in (os.path.join(drives, "a", "ZOZUZE.SYS"), target):
                        open(name, "wb").close()
            return run

        command = installer(binary, work, drives, REPLACE_KEYS)
        big = median_of(prepare(BIG), run_time(command, env, lambda: same_bytes(new, target)))
        small = median_of(prepare(0), run_time(command, env))
        if big is None or small is None:
            return None
        copy = os.path.join(work, "copy.bin")

        def no_copy():
            if os.path.exists(copy):
                os.unlink(copy)

        reference = median_of(no_copy, run_time(["sh", "-c", f"cp '{new}' '{copy}' && sync '{copy}'"], env))
        return big - small, reference


def long_line(path, size):
    with open(path, "wb") as out:
        out.write(b"REM " + b"x" * (size - 4))


def startup_files(drives, shape, size):
    config = os.path.join(drives, "c", "CONFIG.SYS")
    autoexec = os.path.join(drives, "c", "AUTOEXEC.BAT")
    if size == 0:
        text_file(config, CONFIG_LINES[:1], 0)
        text_file(autoexec, AUTOEXEC_LINES[:1], 0)
    elif shape == "short lines":
        text_file(config, CONFIG_LINES, size, ["DEVICE=C:\\OLD\\ZUZ\\EPSONLQ.SYS", "DEVICE=C:\\OLD\\ZUZ\\ZOZUZE.SYS /T"])
        text_file(autoexec, AUTOEXEC_LINES, size, ["SET RIZAVOD=C:\\OLD\\ZUZ"])
    else:
        long_line(config, size)
        long_line(autoexec, size)


def rewrite(binary, floor, shape):
    """For two 64 MiB start-up files of `shape`: ((installer seconds, floor
    seconds), (installer instructions, floor instructions)), each beyond a
    run on small files; None when the two do not write the same bytes."""
    with tempfile.TemporaryDirectory(prefix="zuz-bench-record-rewrite-") as work:
        drives = os.path.join(work, "drives")
        env = environment(work)
        keep = os.path.join(work, "kept.bin")
        ours = installer(binary, work, drives, REWRITE_KEYS)
        theirs = [floor, "--keep", keep, os.path.join(drives, "c"), NEW_ZUZ_PATH, NEW_DRIVER]
        masters = os.path.join(work, "masters")

        def make_masters(size):
            fresh(masters)
            startup_files(masters, shape, size)

        def prepare(size):
            def run():
                fresh(drives)
                shutil.rmtree(os.path.join(work, "state"), ignore_errors=True)
                if os.path.exists(keep):
                    os.unlink(keep)
                for name in ("CONFIG.SYS", "AUTOEXEC.BAT"):
                    shutil.copyfile(os.path.join(masters, "c", name), os.path.join(drives, "c", name))
            return run

        def written():
            return {name: open(os.path.join(drives, "c", name), "rb").read() for name in ("CONFIG.SYS", "AUTOEXEC.BAT")}

        times = {}
        counts = {}
        outputs = {}
        for size in (BIG, 0):
            make_masters(size)
            for label, command in (("ours", ours), ("floor", theirs)):
                times[label, size] = median_of(prepare(size), run_time(command, env))
                if size == BIG:
                    outputs[label] = written()
                prepare(size)()
                os.sync()
                profile = os.path.join(work, "callgrind.out")
                subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={profile}"] + command,
                               env=env, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                counts[label, size] = callgrind_total(profile)
        if None in times.values() or outputs["ours"] != outputs["floor"]:
            return None
        return ((times["ours", BIG] - times["ours", 0], times["floor", BIG] - times["floor", 0]),
                (counts["ours", BIG] - counts["ours", 0], counts["floor", BIG] - counts["floor", 0]))


def undo_figures(binary):
    """The undo of the 64 MiB rewrite: (seconds, cp seconds, peak KiB, peak
    KiB of a tiny run's undo alone, peak KiB of a tiny run's undo with three
    16 MiB records kept, seconds of that undo), or None."""
    with tempfile.TemporaryDirectory(prefix="zuz-bench-undo-") as work:
        drives = os.path.join(work, "drives")
        env = environment(work)
        masters = os.path.join(work, "masters")
        fresh(masters)
        startup_files(masters, "short lines", BIG)
        names = ("CONFIG.SYS", "AUTOEXEC.BAT")

        def rewritten():
            fresh(drives)
            shutil.rmtree(os.path.join(work, "state"), ignore_errors=True)
            for name in names:
                shutil.copyfile(os.path.join(masters, "c", name), os.path.join(drives, "c", name))
            os.sync()
            timed(installer(binary, work, drives, REWRITE_KEYS), env=env)

        undo = installer(binary, work, drives, extra=["--undo"])

        def undone():
            return all(same_bytes(os.path.join(masters, "c", name), os.path.join(drives, "c", name)) for name in names)

        seconds = median_of(rewritten, run_time(undo, env, undone))
        peak = median_rss(rewritten, undo, env, work)
        copies = os.path.join(work, "copies")
        sources = " ".join(f"'{os.path.join(masters, 'c', name)}'" for name in names)

        def no_copies():
            shutil.rmtree(copies, ignore_errors=True)
            os.makedirs(copies)

        reference = median_of(no_copies, run_time(["sh", "-c", f"cp {sources} '{copies}' && sync '{copies}'/*"], env))

        # A tiny run: a 16 KiB driver put over an old one.
        def tiny(older_records):
            def run():
                shutil.rmtree(os.path.join(work, "state"), ignore_errors=True)
                old = os.path.join(work, "old16.bin")
                if older_records and not os.path.exists(old):
                    random_file(old, RECORD)
                for index in range(older_records):
                    other = os.path.join(work, f"other{index}")
                    fresh(other)
                    random_file(os.path.join(other, "a", "ZOZUZE.SYS"), MIB)
                    # A second name: the record copies the old bytes.
                    kept = os.path.join(other, "c", "CP10", "ZUZ", "ZOZUZE.SYS")
                    if os.path.exists(os.path.join(work, f"old16-{index}")):
                        os.unlink(os.path.join(work, f"old16-{index}"))
                    shutil.copyfile(old, kept)
                    os.link(kept, os.path.join(work, f"old16-{index}"))
                    timed(installer(binary, work, other, REPLACE_KEYS), env=env)
                fresh(drives)
                with open(os.path.join(drives, "a", "ZOZUZE.SYS"), "wb") as out:
                    out.write(os.urandom(16 * 1024))
                with open(os.path.join(drives, "c", "CP10", "ZUZ", "ZOZUZE.SYS"), "wb") as out:
                    out.write(os.urandom(16 * 1024))
                timed(installer(binary, work, drives, REPLACE_KEYS), env=env)
            return run

        alone = median_rss(tiny(0), undo, env, work)
        with_records = median_rss(tiny(3), undo, env, work)
        with_records_seconds = median_of(tiny(3), run_time(undo, env))
        return seconds, reference, peak, alone, with_records, with_records_seconds


def history_figures(binary):
    """(seconds, peak KiB, lines) of --history with twenty kept records of
    16 MiB, one run on each of twenty sets of drives."""
    with tempfile.TemporaryDirectory(prefix="zuz-bench-history-") as work:
        env = environment(work)
        old = os.path.join(work, "old.bin")
        random_file(old, RECORD)
        for index in range(20):
            drives = os.path.join(work, f"drives{index}")
            fresh(drives)
            with open(os.path.join(drives, "a", "ZOZUZE.SYS"), "wb") as out:
                out.write(os.urandom(16 * 1024))
            target = os.path.join(drives, "c", "CP10", "ZUZ", "ZOZUZE.SYS")
            shutil.copyfile(old, target)
            os.link(target, os.path.join(work, f"second{index}"))
            timed(installer(binary, work, drives, REPLACE_KEYS), env=env)
        kept = [name for name in os.listdir(os.path.join(work, "state", "zuz-install")) if name.endswith(".rec")]
        history = installer(binary, work, os.path.join(work, "drives0"), extra=["--history"])
        seconds = median_of(lambda: None, run_time(history, env))
        peak = median_rss(lambda: None, history, env, work)
        lines = subprocess.run(history, env=env, capture_output=True, text=True).stdout.count("\n")
        return seconds, peak, lines, len(kept)


def digest_cost(floor_folder):
    """(ns a byte, instructions a byte) of XXH3-128 alone."""
    program = os.path.join(floor_folder, "digest_speed")
    runs = [float(subprocess.run([program], capture_output=True, text=True).stdout.split()[0]) for _ in range(RUNS)]
    with tempfile.TemporaryDirectory(prefix="zuz-bench-digest-") as work:
        profile = os.path.join(work, "callgrind.out")
        counts = []
        for size in (64, 0):
            subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={profile}", program, str(size)],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            counts.append(callgrind_total(profile))
    return statistics.median(runs), (counts[0] - counts[1]) / (64 * MIB)
