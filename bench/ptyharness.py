"""A program on a fresh pseudo-terminal, driven a burst at a time.

The program gets a new pty of its own (80x25 unless told otherwise) as its
controlling terminal, with standard input, output and error on it. A burst
is what the program writes in answer to one write of ours: it ends when the
program has read everything we sent, every process of it sleeps, and no
byte has come for a quiet spell. That holds under valgrind too, where a
process is slow but still reads its input and then sleeps in poll.

Only the Python standard library is used.
"""

import errno
import fcntl
import os
import select
import signal
import struct
import termios
import time


class Burst:
    def __init__(self, output, seconds):
        self.output = output      # the bytes the program wrote
        self.seconds = seconds    # from our write to the burst's last byte

    def __len__(self):
        return len(self.output)


def _descendants(pid):
    """pid and every process below it, as far as /proc shows them."""
    found = [pid]
    for parent in found:
        try:
            tasks = os.listdir(f"/proc/{parent}/task")
        except OSError:
            continue
        for task in tasks:
            try:
                with open(f"/proc/{parent}/task/{task}/children") as children:
                    found.extend(int(child) for child in children.read().split())
            except OSError:
                pass
    return found


def _state(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            # The state follows the command name, which is in parentheses
            # and may itself hold blanks.
            return stat.read().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return "X"


class PtyProgram:
    def __init__(self, argv, env=None, columns=80, rows=25, cwd=None):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self.status = None
        self.pid = os.fork()
        if self.pid == 0:
            self._child(argv, env, cwd)
        os.set_blocking(self.master, False)
        self.started = time.monotonic()

    def _child(self, argv, env, cwd):
        try:
            os.setsid()
            fcntl.ioctl(self.slave, termios.TIOCSCTTY, 0)
            for fd in (0, 1, 2):
                os.dup2(self.slave, fd)
            os.close(self.master)
            os.close(self.slave)
            if cwd:
                os.chdir(cwd)
            os.execvpe(argv[0], argv, env if env is not None else os.environ)
        except BaseException:
            os._exit(127)

    # Reading ----------------------------------------------------------------

    def _read_available(self, timeout):
        """Bytes that arrive within timeout seconds (b"" if none)."""
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return b""
        chunks = []
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError as error:
                if error.errno in (errno.EAGAIN, errno.EIO):
                    break
                raise
            if not chunk:
                break
            chunks.append(chunk)
        return b"".join(chunks)

    def _pending_input(self):
        buffer = fcntl.ioctl(self.slave, termios.FIONREAD, b"\0\0\0\0")
        return struct.unpack("i", buffer)[0]

    def _asleep(self):
        if self.exited():
            return True
        return all(_state(pid) in "SZXtT" for pid in _descendants(self.pid))

    def settle(self, quiet=0.1, timeout=60.0, started=None, _output=b"", _last_byte=None):
        """What the program writes until it has gone quiet (a Burst timed
        from `started`, by default now, to its last byte)."""
        started = time.monotonic() if started is None else started
        output = bytearray(_output)
        last_byte = _last_byte
        quiet_since = time.monotonic()
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            chunk = self._read_available(0.01)
            now = time.monotonic()
            if chunk:
                output += chunk
                last_byte = now
                quiet_since = now
                continue
            if self._pending_input() > 0 or not self._asleep():
                quiet_since = now
                continue
            if now - quiet_since >= quiet:
                seconds = (last_byte - started) if last_byte is not None else 0.0
                return Burst(bytes(output), seconds)
        raise TimeoutError(f"the program did not go quiet within {timeout} s")

    def expect(self, text, timeout=60.0, quiet=0.1, started=None):
        """Reads until the output holds text, then settles (a Burst)."""
        started = time.monotonic() if started is None else started
        output = bytearray()
        last_byte = None
        needle = text.encode() if isinstance(text, str) else text
        while needle not in output:
            if time.monotonic() - started > timeout:
                raise TimeoutError(f"{text!r} never showed; last bytes: {bytes(output[-400:])!r}")
            chunk = self._read_available(0.05)
            if chunk:
                output += chunk
                last_byte = time.monotonic()
            elif self.exited():
                output += self._read_available(0)
                if needle not in output:
                    raise RuntimeError(f"the program ended before {text!r} showed")
        return self.settle(quiet=quiet, timeout=timeout, started=started, _output=bytes(output),
                           _last_byte=last_byte)

    # Writing ----------------------------------------------------------------

    def send(self, data):
        os.write(self.master, data.encode() if isinstance(data, str) else data)

    def burst(self, data, quiet=0.1, timeout=60.0):
        """Sends data and returns the program's answer to it (a Burst)."""
        started = time.monotonic()
        self.send(data)
        return self.settle(quiet=quiet, timeout=timeout, started=started)

    # The end ----------------------------------------------------------------

    def exited(self):
        if self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid != 0:
                self.status = status
        return self.status is not None

    def wait(self, timeout=60.0):
        """Waits for the end, reading what the program still writes; its
        exit status (128 + signal for a signal)."""
        deadline = time.monotonic() + timeout
        while not self.exited():
            if time.monotonic() > deadline:
                self.kill()
                raise TimeoutError("the program did not end")
            self._read_available(0.02)
        self._read_available(0)
        self.close()
        if os.WIFSIGNALED(self.status):
            return 128 + os.WTERMSIG(self.status)
        return os.WEXITSTATUS(self.status)

    def kill(self):
        if not self.exited():
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            os.waitpid(self.pid, 0)
        self.close()

    def close(self):
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass
        self.master = self.slave = -1
