"""Runs a program on a pty under one of three tools and collects figures.

A script is a list of steps; a step may carry a label, and the bursts of
labelled steps are the figures:
  Expect(text, label)  read until the output holds text, then settle
  Settle(label)        read until the program has gone quiet
  Key(data, label)     send data and read the program's answer

Tools:
  native     the program itself: bytes and times per burst
  callgrind  under valgrind's callgrind; with per_key, the counters are
             zeroed before each labelled key and dumped after it, so each
             labelled key gets the exact instructions it cost
  rss        under GNU time -v: the peak resident set size
"""

import os
import statistics
import subprocess
import tempfile
from dataclasses import dataclass, field

from ptyharness import PtyProgram


@dataclass
class Expect:
    text: str
    label: str = ""


@dataclass
class Settle:
    label: str = ""


@dataclass
class Key:
    data: str
    label: str = ""


@dataclass
class Sample:
    bytes: int
    seconds: float
    instructions: int = 0


@dataclass
class RunResult:
    status: int
    samples: dict = field(default_factory=dict)  # label -> [Sample]
    instructions: int = 0  # whole process, callgrind without per_key
    peak_rss_kib: int = 0

    def of(self, label):
        return self.samples.get(label, [])


def terminal_environment(home):
    """The environment of every run: the same terminal, locale and a home of
    its own, so that no user setting takes part."""
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": home,
        "XDG_DATA_HOME": os.path.join(home, "data"),
        "TERM": "xterm-256color",
        "LC_ALL": "C.UTF-8",
    }
    return env


def callgrind_total(path):
    with open(path) as profile:
        for line in profile:
            if line.startswith(("totals:", "summary:")):
                return int(line.split()[1])
    raise RuntimeError(f"no totals in {path}")


def _control(pid, option):
    subprocess.run(["callgrind_control", option, str(pid)], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)


def run(argv, script, tool="native", per_key=False, callgrind_options=(), profile=None):
    """Runs argv on a fresh pty through the script; a RunResult. Under
    callgrind, callgrind_options go to valgrind, and the profile is kept
    at `profile` when that is given."""
    with tempfile.TemporaryDirectory(prefix="zuz-bench-") as work:
        home = os.path.join(work, "home")
        os.makedirs(home)
        env = terminal_environment(home)
        # The per-user machine set up as the README tells (the diskette's
        # folder there), so that no note of a missing folder comes before
        # the first screen.
        for drive in ("drive_a", "drive_c"):
            os.makedirs(os.path.join(env["XDG_DATA_HOME"], "zuz-install", drive))
        profile = profile or os.path.join(work, "callgrind.out")
        rss_file = os.path.join(work, "time.txt")
        if tool == "callgrind":
            command = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={profile}",
                       *callgrind_options] + argv
        elif tool == "rss":
            command = ["/usr/bin/time", "-v", "-o", rss_file] + argv
        else:
            command = argv
        slow = tool == "callgrind"
        quiet = 0.4 if slow else 0.15
        program = PtyProgram(command, env=env, cwd=work)
        result = RunResult(status=-1)
        dumps = 0
        first = True
        try:
            for step in script:
                measured = per_key and bool(step.label) and isinstance(step, Key)
                if measured:
                    _control(program.pid, "--zero")
                timeout = 120 if slow else 30
                # The first step is timed from the start of the program.
                started = program.started if first else None
                first = False
                if isinstance(step, Expect):
                    burst = program.expect(step.text, quiet=quiet, timeout=timeout, started=started)
                elif isinstance(step, Settle):
                    burst = program.settle(quiet=quiet, timeout=timeout, started=started)
                else:
                    burst = program.burst(step.data, quiet=quiet, timeout=timeout)
                if not step.label:
                    continue
                sample = Sample(bytes=len(burst.output), seconds=burst.seconds)
                if measured:
                    _control(program.pid, "--dump")
                    dumps += 1
                    sample.instructions = callgrind_total(f"{profile}.{dumps}")
                result.samples.setdefault(step.label, []).append(sample)
            result.status = program.wait(timeout=120)
        finally:
            program.kill()
        if tool == "callgrind" and not per_key:
            result.instructions = callgrind_total(profile)
        if tool == "rss":
            with open(rss_file) as report:
                for line in report:
                    if "Maximum resident set size" in line:
                        result.peak_rss_kib = int(line.split(":")[1])
        return result


def median(values):
    return statistics.median(values) if values else None
