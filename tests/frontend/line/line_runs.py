#!/usr/bin/env python3
"""Runs the real installer on a pseudo-terminal, line by line, as a user
of the line front end would: waits for each prompt, types one line, and
checks what the run printed, wrote and recorded.

usage: line_runs.py PROGRAM SCENARIO CASE_DIR GOLDEN_LINES

CASE_DIR is the golden case of the typical road (its keys, transcript and
demo machine); GOLDEN_LINES the lines the typical road must print. With
ZUZ_REGENERATE_GOLDEN=1 GOLDEN_LINES is rewritten instead of compared.
"""
import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PROMPT = b"keys> "
# Every wait polls; this bound only ends a run that froze.
FREEZE_BOUND_SECONDS = 30


class Failure(Exception):
    pass


class LineRun:
    """The installer on the slave side of a pty, its output gathered."""

    def __init__(self, program, args, env):
        self.output = b""
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(program, [program] + args, env)
        self.status = None

    def read_some(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return True
        try:
            data = os.read(self.fd, 4096)
        except OSError:  # EIO: the slave side is closed
            data = b""
        self.output += data
        return bool(data)

    def wait_for_prompt(self, count):
        """Waits until the output holds `count` prompts."""
        deadline = time.monotonic() + FREEZE_BOUND_SECONDS
        while self.output.count(PROMPT) < count:
            if time.monotonic() > deadline:
                raise Failure("prompt %d never came; the output ends %r" % (count, self.output[-300:]))
            if not self.read_some(0.2):
                raise Failure("the run ended before prompt %d; the output ends %r" % (count, self.output[-300:]))

    def type(self, text):
        os.write(self.fd, text)

    def finish(self):
        """Reads to the end of the output and reaps the process."""
        deadline = time.monotonic() + FREEZE_BOUND_SECONDS
        while self.read_some(0.2):
            if time.monotonic() > deadline:
                raise Failure("the run did not end")
        _, self.status = os.waitpid(self.pid, 0)
        os.close(self.fd)
        return self.status

    def text(self):
        return self.output.replace(b"\r\n", b"\n")


def environment(work, term, **extra):
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": os.path.join(work, "home"),
        "XDG_DATA_HOME": os.path.join(work, "data"),
        "XDG_STATE_HOME": os.path.join(work, "state"),
        "TMPDIR": os.path.join(work, "tmp"),
        "LC_ALL": "C.UTF-8",
        "TERM": term,
    }
    env.update(extra)
    for folder in ("home", "tmp"):
        os.makedirs(os.path.join(work, folder), exist_ok=True)
    return env


def script_lines(keys_file):
    with open(keys_file, "rb") as keys:
        lines = [line.rstrip(b"\n") for line in keys]
    # Comment lines are typed too: a line of only a comment asks again.
    return [line for line in lines if line.strip()]


def expect(condition, message):
    if not condition:
        raise Failure(message)


def exit_status(status):
    return os.WEXITSTATUS(status) if os.WIFEXITED(status) else -os.WTERMSIG(status)


def only_demo_folder(work):
    found = [name for name in os.listdir(os.path.join(work, "tmp")) if name.startswith("zuz-demo.")]
    expect(len(found) == 1, "expected one demo machine, found %s" % found)
    return os.path.join(work, "tmp", found[0])


def typical_road(program, work, case_dir, golden_lines):
    # TERM=dumb: the line front end is taken without --line.
    env = environment(work, "dumb")
    log = os.path.join(work, "line.log")
    record = os.path.join(work, "line.keys")
    run = LineRun(program, ["--demo", "--screen-log", log, "--record", record], env)
    lines = script_lines(os.path.join(case_dir, "keys"))
    for number, line in enumerate(lines, start=1):
        run.wait_for_prompt(number)
        run.type(line + b"\n")
    status = run.finish()
    expect(exit_status(status) == 0, "exit status %d" % exit_status(status))
    output = run.text()
    expect(b"\x1b" not in run.output, "an escape byte in the output")
    expect(b"\a" in run.output, "no beep (BEL) in the output")

    with open(os.path.join(case_dir, "expected.log"), "rb") as f:
        expected_log = f.read()
    with open(log, "rb") as f:
        expect(f.read() == expected_log, "the transcript differs from the key script's (%s)" % log)
    demo = only_demo_folder(work)
    compared = subprocess.run(["diff", "-r", os.path.join(case_dir, "expected-demo"), demo])
    expect(compared.returncode == 0, "the demo machine differs from the key script's (diff above)")

    # The record of the typed lines replays as a key script, to the same run.
    replay_log = os.path.join(work, "replay.log")
    replay = subprocess.run([program, "--demo", "--keys", record, "--screen-log", replay_log],
                            env=env, stdin=subprocess.DEVNULL, capture_output=True)
    expect(replay.returncode == 0, "the replay ended with %d: %r" % (replay.returncode, replay.stderr))
    with open(replay_log, "rb") as f:
        expect(f.read() == expected_log, "the replayed record's transcript differs")

    printed = output.replace(demo.encode(), b"@DEMO@")
    if os.environ.get("ZUZ_REGENERATE_GOLDEN") == "1":
        with open(golden_lines, "wb") as f:
            f.write(printed)
        print("line golden regenerated: " + golden_lines)
        return
    with open(golden_lines, "rb") as f:
        golden = f.read()
    if printed != golden:
        actual = os.path.join(work, "actual.lines")
        with open(actual, "wb") as f:
            f.write(printed)
        subprocess.run(["diff", "-u", "--label", "expected", "--label", "actual", golden_lines, actual])
        raise Failure("the printed lines differ from %s (diff above)" % os.path.basename(golden_lines))


def folder_machine(work):
    drive_c = os.path.join(work, "c")
    os.makedirs(drive_c, exist_ok=True)
    return ["--drive", "C=" + drive_c]


def end_of_input(program, work, case_dir, golden_lines):
    # --line on a terminal that could show the full screen: still plain lines.
    log = os.path.join(work, "t.log")
    run = LineRun(program, ["--line", "--screen-log", log] + folder_machine(work),
                  environment(work, "xterm-256color"))
    run.wait_for_prompt(1)
    run.type(b"\x04")  # Ctrl+D at the prompt: the input ends
    status = run.finish()
    expect(exit_status(status) == 1, "exit status %d, expected 1" % exit_status(status))
    expect(b"\x1b" not in run.output, "an escape byte in the output")
    expect(run.text().endswith(b"keys> \n"), "the output does not end on a line of its own: %r" % run.output[-40:])
    with open(log, "rb") as f:
        expect(f.read().endswith(b"end: terminal input closed\n"), "the transcript does not end as a closed input")


def undescribed_terminal(program, work, case_dir, golden_lines):
    # A terminal type with no description, like TERM=dumb, cannot show the
    # full screen: the run goes line by line, and says why.
    run = LineRun(program, folder_machine(work), environment(work, "no-such-terminal"))
    run.wait_for_prompt(1)
    run.type(b"N\n")
    status = run.finish()
    expect(exit_status(status) == 0, "exit status %d" % exit_status(status))
    expect(run.text().startswith(b'zuz-install: no description of the terminal type "no-such-terminal" (TERM) is '
                                 b"installed, so the installer asks line by line (as with --line)\n"),
           "no note of the line front end: %r" % run.output[:200])
    expect(b"\x1b" not in run.output, "an escape byte in the output")


def ctrl_c_at_the_prompt(program, work, case_dir, golden_lines):
    log = os.path.join(work, "t.log")
    run = LineRun(program, ["--line", "--screen-log", log] + folder_machine(work), environment(work, "dumb"))
    run.wait_for_prompt(1)
    run.type(b"Y\n")
    run.wait_for_prompt(2)
    run.type(b"\x03")
    status = run.finish()
    expect(os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGINT,
           "the run did not die of SIGINT: status %d" % exit_status(status))
    with open(log, "rb") as f:
        expect(b"key Y\n" in f.read(), "the transcript lost the key typed before Ctrl+C")


SCENARIOS = {f.__name__: f for f in (typical_road, end_of_input, undescribed_terminal, ctrl_c_at_the_prompt)}


def main():
    program, scenario, case_dir, golden_lines = sys.argv[1:5]
    work = tempfile.mkdtemp(prefix="zuz-line.", dir=os.environ.get("TMPDIR", "/tmp"))
    try:
        SCENARIOS[scenario](os.path.abspath(program), work, case_dir, golden_lines)
    except Failure as failure:
        print("FAIL [%s]: %s" % (scenario, failure))
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
