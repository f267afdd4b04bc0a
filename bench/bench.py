"""zuz-install beside dialog and whiptail: writes the results table.

usage: bench.py --binary ZUZ_INSTALL --floor FOLDER --results FILE [--readme README.md]

FOLDER holds the floor programs (bench/floor), built in the same run.
"""

import argparse
import datetime
import os
import platform
import re
import subprocess
import sys

import file_benches
import image_benches
import record_benches
from measure import median, run
from scenarios import CursesFloor, DialogLike, Zuz

README_BEGIN = "<!-- bench results: written by bench/run -->"
README_END = "<!-- end of bench results -->"


def log(text):
    print(text, file=sys.stderr, flush=True)


class Figures:
    """The figures of one program."""

    def __init__(self, program):
        self.program = program
        self.short_instructions = None
        self.peak_rss_kib = None
        self.first_frame = None  # Sample
        self.idle = []           # Samples, with bytes and seconds
        self.idle_instructions = []
        self.redraw = []
        self.redraw_instructions = []
        self.logged_idle_instructions = []  # with --screen-log


# Peak RSS differs from run to run by a tenth or so (where the kernel maps
# the pages around each one touched depends on where the binary is
# loaded): each figure is the median of several runs.
RSS_RUNS = 5


def peak_rss_kib(argv, script):
    return int(median([run(argv, script, "rss").peak_rss_kib for _ in range(RSS_RUNS)]))


def measure_program(program):
    figures = Figures(program)
    short_argv, short_script = program.short_run()
    log(f"{program.name}: the short run, under callgrind, natively, under GNU time")
    figures.short_instructions = run(short_argv, short_script, "callgrind").instructions
    native = run(short_argv, short_script)
    figures.first_frame = native.of("first frame")[0]
    peak = peak_rss_kib(short_argv, short_script)
    key_runs = [program.keys_run()] + ([program.idle_run()] if hasattr(program, "idle_run") else [])
    for argv, script in key_runs:
        log(f"{program.name}: keys, natively, under callgrind key by key, under GNU time")
        native = run(argv, script)
        counted = run(argv, script, "callgrind", per_key=True)
        peak = max(peak, peak_rss_kib(argv, script))
        figures.idle += native.of("idle key")
        figures.redraw += native.of("redraw key")
        figures.idle_instructions += [s.instructions for s in counted.of("idle key")]
        figures.redraw_instructions += [s.instructions for s in counted.of("redraw key")]
    figures.peak_rss_kib = peak
    return figures


def measure_screen_log(figures, program):
    """The idle keys again, with a transcript of every screen."""
    argv, script = program.keys_run()
    log(f"{program.name}: keys with --screen-log, under callgrind key by key")
    counted = run(argv + ["--screen-log", "screen.log"], script, "callgrind", per_key=True)
    figures.logged_idle_instructions = [s.instructions for s in counted.of("idle key")]


def measure_floor(program):
    figures = Figures(program)
    argv, script = program.short_run()
    log(f"{program.name}: the short run, under callgrind and under GNU time")
    figures.short_instructions = run(argv, script, "callgrind").instructions
    figures.peak_rss_kib = peak_rss_kib(argv, script)
    return figures


# Formatting ----------------------------------------------------------------

def millions(value):
    return f"{value / 1e6:.2f} M"


def thousands(value):
    return f"{value:,.0f}" if value < 10000 else f"{value / 1000:.1f} k"


def byte_range(samples):
    values = sorted(s.bytes for s in samples)
    if not values:
        return "–"
    return f"{values[0]} B" if values[0] == values[-1] else f"{values[0]}–{values[-1]} B"


def per_key(samples, instructions):
    if not samples:
        return "–"
    return f"{byte_range(samples)}, {thousands(median(instructions))}"


def ms(seconds):
    return f"{seconds * 1000:.1f} ms"


def verdict(met):
    return "met" if met else "**not met**"


def ratio(ours, theirs):
    return f"{ours / theirs:.2f}×" if theirs else "–"


def key_figures_met(samples, instructions, most_bytes, most_instructions):
    if not samples or not instructions:
        return False
    return max(s.bytes for s in samples) <= most_bytes and median(instructions) <= most_instructions


def program_table(zuz, dialog, whiptail):
    rows = [
        "| figure | zuz-install | dialog | whiptail | zuz-install / dialog, / whiptail | goal | |",
        "|---|---|---|---|---|---|---|",
    ]
    goal_short = 4.0e6
    rows.append(
        f"| whole short run: start, introduction, N (dialog, whiptail: --msgbox, Enter), instructions "
        f"| {millions(zuz.short_instructions)} | {millions(dialog.short_instructions)} "
        f"| {millions(whiptail.short_instructions)} "
        f"| {ratio(zuz.short_instructions, dialog.short_instructions)}, "
        f"{ratio(zuz.short_instructions, whiptail.short_instructions)} "
        f"| ≤ 4.0 M | {verdict(zuz.short_instructions <= goal_short)} |")
    rows.append(
        f"| peak RSS, the largest of these runs | {zuz.peak_rss_kib:,} KiB | {dialog.peak_rss_kib:,} KiB "
        f"| {whiptail.peak_rss_kib:,} KiB | {ratio(zuz.peak_rss_kib, dialog.peak_rss_kib)}, "
        f"{ratio(zuz.peak_rss_kib, whiptail.peak_rss_kib)} "
        f"| ≤ 3,072 KiB | {verdict(zuz.peak_rss_kib <= 3072)} |")
    rows.append(
        f"| a key that changes nothing: bytes, instructions "
        f"| {per_key(zuz.idle, zuz.idle_instructions)} | {per_key(dialog.idle, dialog.idle_instructions)} "
        f"| {per_key(whiptail.idle, whiptail.idle_instructions)} "
        f"| {ratio(median(zuz.idle_instructions), median(dialog.idle_instructions))}, "
        f"{ratio(median(zuz.idle_instructions), median(whiptail.idle_instructions))} "
        f"| 0 B, ≤ 5,000 | {verdict(key_figures_met(zuz.idle, zuz.idle_instructions, 0, 5000))} |")
    rows.append(
        f"| a key that redraws the main menu (dialog, whiptail: Down, Up in --menu): bytes, instructions "
        f"| {per_key(zuz.redraw, zuz.redraw_instructions)} "
        f"| {per_key(dialog.redraw, dialog.redraw_instructions)} "
        f"| {per_key(whiptail.redraw, whiptail.redraw_instructions)} "
        f"| {ratio(median(zuz.redraw_instructions), median(dialog.redraw_instructions))}, "
        f"{ratio(median(zuz.redraw_instructions), median(whiptail.redraw_instructions))} "
        f"| ≤ 51 B, ≤ 100 k "
        f"| {verdict(key_figures_met(zuz.redraw, zuz.redraw_instructions, 51, 100000))} |")
    rows.append(
        f"| first frame (zuz-install: the title; dialog, whiptail: --msgbox) "
        f"| {zuz.first_frame.bytes:,} B | {dialog.first_frame.bytes:,} B | {whiptail.first_frame.bytes:,} B "
        f"| {ratio(zuz.first_frame.bytes, dialog.first_frame.bytes)}, "
        f"{ratio(zuz.first_frame.bytes, whiptail.first_frame.bytes)} "
        f"| ≤ 789 B | {verdict(zuz.first_frame.bytes <= 789)} |")
    return rows


def time_table(zuz, dialog, whiptail):
    def key_time(samples):
        if not samples:
            return "–"
        if all(s.bytes == 0 for s in samples):
            return "sends nothing"
        return ms(median([s.seconds for s in samples]))

    rows = [
        "| time, native run (median) | zuz-install | dialog | whiptail |",
        "|---|---|---|---|",
        f"| start to the first frame's last byte | {ms(zuz.first_frame.seconds)} "
        f"| {ms(dialog.first_frame.seconds)} | {ms(whiptail.first_frame.seconds)} |",
        f"| a key that changes nothing, to its answer's last byte | {key_time(zuz.idle)} "
        f"| {key_time(dialog.idle)} | {key_time(whiptail.idle)} |",
        f"| a key that redraws a menu, to its answer's last byte | {key_time(zuz.redraw)} "
        f"| {key_time(dialog.redraw)} | {key_time(whiptail.redraw)} |",
    ]
    return rows


def comparison_row(figure, result, ratio_of, goal, goal_met):
    """A row of the installer against a reference tool; `result` is the two
    times, or None when the installer cannot do it yet."""
    if result is None:
        return f"| {figure} | not available in this build | – | – | – | |"
    ours, reference = result
    value = ratio_of(ours, reference)
    return f"| {figure} | {ms(ours)} | {ms(reference)} | {value:.2f}× | {goal} | {verdict(goal_met(value))} |"


def file_table(binary):
    rows = [
        "| figure | zuz-install | reference | ratio | goal | |",
        "|---|---|---|---|---|---|",
    ]
    log("zuz-install: 64 MiB driver copy")
    rows.append(comparison_row("64 MiB driver copy against dd bs=64K conv=fsync (speed)",
                               file_benches.driver_copy(binary),
                               lambda ours, dd: dd / ours if ours > 0 else float("inf"),
                               "≥ 0.8×", lambda speed: speed >= 0.8))
    log("zuz-install: 64 MiB CONFIG.SYS and AUTOEXEC.BAT rewrite")
    rows.append(comparison_row("64 MiB CONFIG.SYS and AUTOEXEC.BAT rewrite against sed -i and sync (time)",
                               file_benches.rewrite(binary),
                               lambda ours, sed: ours / sed if sed > 0 else float("inf"),
                               "≤ 1.0×", lambda times: times <= 1.0))
    log("zuz-install: the typical road, headless, under callgrind")
    instructions, ended = file_benches.typical_road(binary)
    road = millions(instructions) + " instructions"
    if not ended:
        road += " (the road does not run to its end in this build)"
    rows.append(f"| the typical road, headless | {road} | – | – | – | |")
    log("zuz-install: 64 MiB driver copy into 2 GiB and 256 MiB disk images")
    rows.append(comparison_row("64 MiB driver copy into a 2 GiB sparse FAT32 image, against a 256 MiB one (time)",
                               image_benches.driver_copy(binary),
                               lambda large, small: large / small if small > 0 else float("inf"),
                               "≤ 1.25×", lambda times: times <= 1.25))
    log("zuz-install: the typical road on disk images, headless, under callgrind")
    image_instructions, image_ended = image_benches.typical_road(binary)
    image_road = millions(image_instructions) + " instructions"
    if not image_ended:
        image_road += " (the road does not run to its end in this build)"
    rows.append(f"| the typical road on disk images, headless, against on folders | {image_road} "
                f"| {millions(instructions)} | {image_instructions / instructions:.2f}× | – | |")
    log("zuz-install: the typical road and a run that leaves at once on a qcow2 image, against a raw one")
    container_road, server_start = image_benches.container_runs(binary)
    figure = "the typical road on a qcow2 image through qemu-nbd, against a raw image (time)"
    if container_road is None:
        rows.append(f"| {figure} | the road does not run to its end in this build | – | – | – | |")
    else:
        rows.append(f"| {figure} | {ms(container_road[0])} | {ms(container_road[1])} "
                    f"| {container_road[0] / container_road[1]:.2f}× | – | |")
    rows.append(f"| the server's start and end: a run that leaves at once on a qcow2 image, against a raw one "
                f"| {ms(server_start[0])} | {ms(server_start[1])} | +{ms(server_start[0] - server_start[1])} "
                f"| – | |")
    rows += directory_rows(binary)
    return rows


def road_figure(result):
    instructions, ended = result
    return millions(instructions) + ("" if ended else " (the road does not run to its end in this build)")


def directory_rows(binary):
    """The size of a FAT32 volume and the depth of a directory against the
    instructions of a road (image_benches.py)."""
    log("zuz-install: the typical road on 64 MiB and 32 GiB FAT32 images, under callgrind")
    small, large = image_benches.fat32_roads(binary)
    size_ratio = large[0] / small[0]
    rows = [
        f"| the typical road on a sparse 32 GiB FAT32 image (32 KiB clusters), against a 64 MiB one "
        f"(512-byte clusters), instructions | {road_figure(large)} | {road_figure(small)} | {size_ratio:.2f}× "
        f"| ≤ 1.2× | {verdict(size_ratio <= 1.2 and large[1] and small[1])} |"]
    log("zuz-install: roads whose ZUZ directory is 1 to 45 levels deep on FAT16, under callgrind")
    depths = image_benches.depth_roads(binary)
    deepest = max(depths)
    depth_ratio = depths[deepest][0] / depths[1][0]
    ended = all(result[1] for result in depths.values())
    series = ", ".join(f"{depth}: {millions(result[0])}" for depth, result in depths.items())
    rows.append(
        f"| a road that makes its ZUZ directory {deepest} levels deep on FAT16, against 1 level, instructions "
        f"({series}) | {road_figure(depths[deepest])} | {road_figure(depths[1])} | {depth_ratio:.2f}× "
        f"| ≤ 50× | {verdict(depth_ratio <= 50 and ended)} |")
    return rows


def fat32_copy_table(binary):
    """The 64 MiB copy into FAT32 images of each cluster size, in
    instructions, against mcopy."""
    rows = [
        "| 64 MiB copy into a 4 GiB FAT32 image, instructions of the copy (a run less one with an empty file) "
        "| zuz-install | mcopy | ratio | goal | |",
        "|---|---|---|---|---|---|",
    ]
    log("zuz-install and mcopy: 64 MiB copies into FAT32 images of each cluster size, under callgrind")
    sweep = image_benches.fat32_copy_instructions(binary)
    if sweep is None:
        return rows + ["| the copy does not land whole in this build | – | – | – | – | **not met** |"]
    for cluster_bytes, ours, theirs in sweep:
        goal = 1.1 if cluster_bytes == 512 else 1.2
        value = ours / theirs
        size = f"{cluster_bytes} B" if cluster_bytes < 1024 else f"{cluster_bytes // 1024} KiB"
        rows.append(f"| clusters of {size} | {millions(ours)} | {millions(theirs)} | {value:.2f}× "
                    f"| ≤ {goal}× | {verdict(value <= goal)} |")
    return rows


def record_table(binary, floor_folder):
    """The undo record's cost against cp and the plain C floor that keeps
    the old bytes too, --undo and --history, and the digest alone."""
    rows = [
        "| undo record | zuz-install | reference | ratio | goal | |",
        "|---|---|---|---|---|---|",
    ]
    log("zuz-install: a 64 MiB driver replaced, with the record")
    rows.append(comparison_row("64 MiB driver replaced, with the record, against cp of the new file and sync (time)",
                               record_benches.driver_replace(binary),
                               lambda ours, cp: ours / cp if cp > 0 else float("inf"),
                               "≤ 1.3×", lambda times: times <= 1.3))
    floor = os.path.join(floor_folder, "rewrite_floor")
    for shape in ("short lines", "one long line"):
        log(f"zuz-install and the C floor: two 64 MiB start-up files of {shape} rewritten, with the record")
        result = record_benches.rewrite(binary, floor, shape)
        figure = (f"two 64 MiB start-up files of {shape} rewritten, with the record, against plain C keeping "
                  "the old bytes in a synced file")
        if result is None:
            rows.append(f"| {figure} | not the same bytes as the floor's | – | – | ≤ 1.5× | **not met** |")
            continue
        (ours, theirs), (our_count, their_count) = result
        rows.append(comparison_row(f"{figure} (time)", (ours, theirs),
                                   lambda a, b: a / b if b > 0 else float("inf"), "≤ 1.5×", lambda r: r <= 1.5))
        rows.append(f"| {figure} (instructions) | {millions(our_count)} | {millions(their_count)} "
                    f"| {our_count / their_count:.2f}× | – | |")
    log("zuz-install: --undo of the rewrite, and of a tiny run beside three 16 MiB records")
    seconds, cp, peak, alone, with_records, with_records_seconds = record_benches.undo_figures(binary)
    rows.append(comparison_row("--undo of the two 64 MiB files' rewrite, against cp of the saved bytes and sync (time)",
                               (seconds, cp), lambda a, b: a / b if b > 0 else float("inf"), "≤ 1.5×",
                               lambda r: r <= 1.5))
    rows.append(f"| --undo of that rewrite, peak RSS beyond a tiny run's undo | {peak - alone:,} KiB "
                f"| {alone:,} KiB (the tiny run's) | – | ≤ 2,048 KiB | {verdict(peak - alone <= 2048)} |")
    rows.append(f"| --undo of a tiny run with three older 16 MiB records kept, peak RSS beyond its undo alone "
                f"({ms(with_records_seconds)}) | {with_records - alone:,} KiB | {alone:,} KiB | – | ≤ 2,048 KiB "
                f"| {verdict(with_records - alone <= 2048)} |")
    log("zuz-install: --history with twenty 16 MiB records kept")
    seconds, peak, lines, kept = record_benches.history_figures(binary)
    rows.append(f"| --history, {kept} kept records of 16 MiB ({lines} lines): time, peak RSS | {ms(seconds)}, "
                f"{peak:,} KiB | – | – | ≤ 20 ms, ≤ 4,096 KiB | {verdict(seconds <= 0.020 and peak <= 4096)} |")
    nanoseconds, instructions = record_benches.digest_cost(floor_folder)
    rows.append(f"| the digest alone (XXH3-128, 64 KiB blocks): time, instructions a byte | {nanoseconds:.3f} ns, "
                f"{instructions:.2f} | – | – | – | |")
    return rows


def rewrite_memory_row(rewrite_rss):
    """Peak memory of the rewrite against the size of a file it rewrites:
    `rewrite_rss` is (KiB beyond a run on small files, the file's KiB), or
    None."""
    figure = ("peak RSS of the rewrite beyond a run on small files, against one file's size "
              "(the larger of short lines and a single 8 MiB line)")
    slack_kib = 512
    if rewrite_rss is None:
        return f"| {figure} | not available in this build | – | – | ≤ 1× + {slack_kib} KiB | **not met** |"
    peak, file_kib = rewrite_rss
    return (f"| {figure} | {peak:,} KiB | {file_kib:,} KiB (the file) | {peak / file_kib:.2f}× "
            f"| ≤ 1× + {slack_kib} KiB | {verdict(peak <= file_kib + slack_kib)} |")


def floor_table(zuz, floor, rewrite, rewrite_rss):
    """The installer against the least a program can do: the curses floor,
    and plain C doing the same file work. `rewrite` is the two instruction
    counts of the rewrite, or None; `rewrite_rss` its peak memory, as
    rewrite_memory_row takes it."""
    goal = 1.5
    rows = [
        "| figure | zuz-install | floor | ratio | goal | |",
        "|---|---|---|---|---|---|",
    ]
    short_ratio = zuz.short_instructions / floor.short_instructions
    rows.append(
        f"| whole short run, instructions (zuz-install: start, introduction, N; the floor: initscr, printw, "
        f"getch, endwin, a key) | {millions(zuz.short_instructions)} | {millions(floor.short_instructions)} "
        f"| {short_ratio:.2f}× | ≤ {goal}× | {verdict(short_ratio <= goal)} |")
    rss_ratio = zuz.peak_rss_kib / floor.peak_rss_kib
    rows.append(
        f"| peak RSS (zuz-install: the largest of its runs above) | {zuz.peak_rss_kib:,} KiB "
        f"| {floor.peak_rss_kib:,} KiB | {rss_ratio:.2f}× | ≤ {goal}× | {verdict(rss_ratio <= goal)} |")
    figure = ("rewrite of two 8 MiB start-up files, instructions beyond a run on small files "
              "(the floor: plain C writing the same bytes)")
    if rewrite is None:
        rows.append(f"| {figure} | not the same bytes as the floor's | – | – | ≤ {goal}× | **not met** |")
    else:
        ours, theirs = rewrite
        rewrite_ratio = ours / theirs
        rows.append(
            f"| {figure} | {millions(ours)} ({ours / (16 * 1024 * 1024):.1f} a byte) "
            f"| {millions(theirs)} ({theirs / (16 * 1024 * 1024):.1f} a byte) "
            f"| {rewrite_ratio:.2f}× | ≤ {goal}× | {verdict(rewrite_ratio <= goal)} |")
    rows.append(rewrite_memory_row(rewrite_rss))
    extra = median(zuz.logged_idle_instructions) - median(zuz.idle_instructions)
    rows.append(
        f"| a key that changes nothing, with --screen-log: instructions more than without "
        f"| {thousands(extra)} | – | – | ≤ 10 k | {verdict(extra <= 10000)} |")
    return rows


# The report ----------------------------------------------------------------

def command_output(command):
    try:
        return subprocess.run(command, capture_output=True, text=True, timeout=30).stdout.strip()
    except OSError:
        return ""


def package_version(package):
    return command_output(["dpkg-query", "-W", "-f=${Version}", package]) or "?"


def machine_line():
    cpu = ""
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{cpu or platform.processor()}, Linux {platform.release()}"


def report(zuz, dialog, whiptail, floor, files):
    revision = command_output(["git", "-C", os.path.dirname(os.path.abspath(__file__)), "describe",
                               "--always", "--dirty"])
    lines = [
        f"Measured by `bench/run` on {datetime.date.today().isoformat()}: {machine_line()}; "
        f"zuz-install {revision or '?'}, dialog {package_version('dialog')}, "
        f"whiptail {package_version('whiptail')}. Each program on a fresh 80x25 pty, "
        "TERM=xterm-256color, LC_ALL=C.UTF-8. Instructions: valgrind's callgrind, the whole process "
        "(a key: counters zeroed before it, dumped when its answer is out). "
        "Peak RSS: GNU time -v, the median of five runs. "
        "Bytes: what the pty received. The floor programs (bench/floor) are built in the same run, "
        "as zuz-install is for release.",
        "",
    ]
    lines += floor + [""]
    lines += program_table(zuz, dialog, whiptail)
    lines += [""] + time_table(zuz, dialog, whiptail)
    lines += [""] + files
    return "\n".join(lines) + "\n"


def update_readme(readme, table):
    with open(readme) as text:
        content = text.read()
    pattern = re.compile(re.escape(README_BEGIN) + ".*?" + re.escape(README_END), re.S)
    if not pattern.search(content):
        log(f"{readme} has no place for the results; left as it is")
        return
    content = pattern.sub(lambda _: README_BEGIN + "\n" + table + README_END, content)
    with open(readme, "w") as text:
        text.write(content)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--results", required=True)
    parser.add_argument("--readme")
    options = parser.parse_args()
    binary = os.path.abspath(options.binary)

    floor_folder = os.path.abspath(options.floor)

    zuz = measure_program(Zuz(binary))
    measure_screen_log(zuz, Zuz(binary))
    floor = measure_floor(CursesFloor(os.path.join(floor_folder, "curses_floor")))
    log("zuz-install and the C floor: the rewrite of two 8 MiB start-up files, under callgrind")
    rewrite = file_benches.rewrite_instructions(binary, os.path.join(floor_folder, "rewrite_floor"))
    log("zuz-install: the peak memory of the rewrite, under GNU time")
    rewrite_rss = file_benches.rewrite_peak_rss(binary)
    dialog = measure_program(DialogLike("dialog"))
    whiptail = measure_program(DialogLike("whiptail"))
    files = file_table(binary) + [""] + fat32_copy_table(binary) + [""] + record_table(binary, floor_folder)
    table = report(zuz, dialog, whiptail, floor_table(zuz, floor, rewrite, rewrite_rss), files)
    with open(options.results, "w") as out:
        out.write("# zuz-install against its floor, and beside dialog and whiptail\n\n" + table)
    if options.readme:
        update_readme(options.readme, table)
    print(table, end="")


if __name__ == "__main__":
    main()
