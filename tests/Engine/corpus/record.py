#!/usr/bin/env python3
"""Records real programs' terminal output for the engine's oracle test.

Each program runs on a fresh pseudo-terminal of 24 rows by 80 columns with
TERM=xterm-256color; keystrokes are typed after fixed pauses, and everything
the program writes is saved as NAME.bin beside this script. Run it again to
refresh the recordings (or name the ones to refresh); the test only reads the
.bin files.
"""

import fcntl
import os
import pty
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time

ROWS, COLS = 24, 80
HERE = os.path.dirname(os.path.abspath(__file__))


def record(name, argv, keys=(), cwd=None, settle=1.0, timeout=20.0):
    """Runs argv on a pty; keys is a list of (pause_seconds, bytes)."""
    pid, fd = pty.fork()
    if pid == 0:
        if cwd:
            os.chdir(cwd)
        env = {
            "TERM": "xterm-256color",
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "HOME": cwd or os.environ.get("HOME", "/root"),
            "PATH": "/usr/bin:/bin",
            "COLUMNS": str(COLS),
            "LINES": str(ROWS),
        }
        os.execvpe(argv[0], argv, env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))

    out = bytearray()
    deadline = time.monotonic() + timeout

    def drain(seconds):
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return True
            r, _, _ = select.select([fd], [], [], left)
            if not r:
                continue
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                return False
            if not chunk:
                return False
            out.extend(chunk)

    alive = drain(settle)
    for pause, data in keys:
        if not alive:
            break
        os.write(fd, data)
        alive = drain(pause)
    while alive and time.monotonic() < deadline:
        alive = drain(0.2)
    try:
        os.kill(pid, 9)
    except ProcessLookupError:
        pass
    os.waitpid(pid, 0)
    os.close(fd)
    with open(os.path.join(HERE, name + ".bin"), "wb") as f:
        f.write(out)
    print(f"{name}: {len(out)} bytes")


def main():
    work = tempfile.mkdtemp(prefix="ovix-corpus-")
    try:
        with open(os.path.join(work, "notes.c"), "w") as f:
            for i in range(120):
                f.write(f"/* line {i}: the quick brown fox */\n")
                f.write(f"static int value_{i} = {i * 7};  // \u00e9t\u00e9 \u65e5\u672c\n")
        old = "".join(f"item {i}: alpha beta gamma\n" for i in range(60))
        new = "".join(
            (f"item {i}: alpha BETA gamma \u2713\n" if i % 7 == 3 else f"item {i}: alpha beta gamma\n")
            for i in range(60) if i % 11 != 5
        )
        with open(os.path.join(work, "old.txt"), "w") as f:
            f.write(old)
        with open(os.path.join(work, "new.txt"), "w") as f:
            f.write(new)

        with open(os.path.join(work, "notes.md"), "w") as f:
            for i in range(40):
                f.write(f"## Se\u00e7\u00e3o {i}\n\n")
                f.write(f"Texto da se\u00e7\u00e3o {i}, com `c\u00f3digo` e \u65e5\u672c\u8a9e; home, settings.\n")
                f.write("- item um\n" if i % 3 else "```sh\nls -la ~/.config\n```\n")
        wanted = set(sys.argv[1:])

        def want(name):
            return not wanted or name in wanted

        if want("ls"):
            record("ls", ["sh", "-c", "ls --color=always -la /usr/bin | head -200"], cwd=work)
        if want("vim_numbers"):
            # At the end of a file with syntax colours and line numbers: new
            # lines opened below and above, long ones wrapped, one deleted.
            typed = [(0.3, f"linha {i} digitada, home,ngs \u00e9 \u65e5\u672c {'x' * (i * 7 % 90)}\r".encode())
                     for i in range(24)]
            record(
                "vim_numbers",
                ["vim", "-N", "-u", "NONE", "-i", "NONE", "notes.md"],
                keys=[(0.5, b":syntax on\r"), (0.5, b":set number\r"), (0.5, b"G"), (0.5, b"o")]
                + typed
                + [(0.3, b"\x1b"), (0.3, b"20kO"), (0.3, b"acima\r"), (0.3, b"\x1b"), (0.3, b"5jdd"),
                   (0.3, b"3jp"), (0.3, b"\x0c"), (0.5, b":q!\r")],
                cwd=work,
            )
        if want("vim"):
            record(
                "vim",
                ["vim", "-N", "-u", "NONE", "-i", "NONE", "notes.c"],
                keys=[
                    (0.5, b":syntax on\r"),
                    (0.5, b"Go"),
                    (0.3, b"int added_one = 1; /* typed */\r"),
                    (0.3, b"char *s = \"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac\";\r"),
                    (0.3, b"\x1b"),
                    (0.5, b":set number\r"),
                    (0.5, b"gg"),
                    (0.5, b"/value_42\r"),
                    (0.5, b"\x06"),
                    (0.5, b":q!\r"),
                ],
                cwd=work,
            )
        if want("less"):
            record(
                "less",
                ["less", "notes.c"],
                keys=[(0.5, b" "), (0.5, b" "), (0.5, b"/fox\r"), (0.5, b"n"), (0.5, b"q")],
                cwd=work,
            )
        if want("top"):
            record("top", ["top", "-n", "1"], cwd=work, settle=2.0)
        if want("diff"):
            record(
                "diff",
                ["git", "--no-pager", "diff", "--no-index", "--color=always", "old.txt", "new.txt"],
                cwd=work,
            )
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
