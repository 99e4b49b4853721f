#!/usr/bin/env python3
"""Runs a command with a pseudo-terminal of a given width as its standard error
(and, when asked, as its standard input and output too) and reports what it
drew there, one fact a line:

  line WIDTH TEXT   each state of the redrawn line (the text between carriage
                    returns, control sequences removed), with the width the
                    command drew it for (see --shrink-when)
  text TEXT         each whole line written (ended by a newline)
  every redraw clears / a redraw leaves stale characters
  erased at the end / not erased at the end / nothing drawn
  status N          the command's exit status, or "status timeout" when it
                    was still running after --timeout seconds and was killed

Every step waits for an event in what the command draws, never for a time:
--shrink-when REGEX narrows the terminal to --shrink-to COLUMNS, and sends
SIGWINCH as a terminal does when its window is made smaller, once a state of
the line matches REGEX. States drawn after that but still wider than the new
width were on their way before the command saw it, and are reported with the
old width; from the first that fits on, with the new one. --interrupt-narrowed
N sends SIGINT once N states fitting the new width have been drawn.
--type TEXT types TEXT and then Ctrl-D at the terminal (with --stdin)."""
import argparse
import fcntl
import os
import re
import select
import signal
import struct
import subprocess
import termios
import time

parser = argparse.ArgumentParser()
parser.add_argument("--columns", type=int, required=True)
parser.add_argument("--report", required=True)
parser.add_argument("--shrink-to", type=int)
parser.add_argument("--shrink-when")
parser.add_argument("--interrupt-narrowed", type=int)
parser.add_argument("--stdin", action="store_true", help="the terminal is standard input too")
parser.add_argument("--stdout", action="store_true", help="the terminal is standard output too")
parser.add_argument("--type", help="text typed at the terminal, then Ctrl-D")
parser.add_argument("--timeout", type=float, default=300, help="upper bound for a command that hangs")
parser.add_argument("command", nargs=argparse.REMAINDER)
options = parser.parse_args()
command = options.command[1:] if options.command[:1] == ["--"] else options.command

ERASE = "\x1b[K"


def set_width(fd, columns):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))


master, slave = os.openpty()
set_width(slave, options.columns)
process = subprocess.Popen(
    command,
    stdin=slave if options.stdin else subprocess.DEVNULL,
    stdout=slave if options.stdout else subprocess.DEVNULL,
    stderr=slave,
)
os.close(slave)
if options.type is not None:
    os.write(master, options.type.encode() + b"\x04")

report = []
stale = False
drawn = False  # any state of the line at all
width = options.columns  # the width of the states as the command drew them
shrunk = False  # the terminal has been narrowed
narrowed = 0  # states drawn for the narrowed width
interrupted = False
pending = ""  # the text since the last carriage return or newline, control sequences kept


def file_piece(separator):
    """Files the pending text: a line when a newline ends it, else a state of the redrawn line."""
    global stale, pending, drawn, width, narrowed
    body = pending.replace(ERASE, "")
    if separator == "\n":
        report.append(f"text {body}")
    elif body:
        drawn = True
        # A redraw that does not end in "erase to the end of the line" may leave stale characters.
        if not pending.endswith(ERASE):
            stale = True
        if shrunk and width != options.shrink_to and len(body) < options.shrink_to:
            width = options.shrink_to
        if shrunk and width == options.shrink_to:
            narrowed += 1
        report.append(f"line {width} {body}")
        react(body)
    pending = ""


def react(body):
    global shrunk, interrupted
    if options.shrink_when and not shrunk and re.search(options.shrink_when, body):
        set_width(master, options.shrink_to)
        process.send_signal(signal.SIGWINCH)
        shrunk = True
    if options.interrupt_narrowed is not None and not interrupted and narrowed >= options.interrupt_narrowed:
        process.send_signal(signal.SIGINT)
        interrupted = True


def take(chunk):
    global pending
    text = chunk.decode("utf-8", "replace").replace("\r\n", "\n")
    for piece in re.split(r"(\r|\n)", text):
        if piece in ("\r", "\n"):
            file_piece(piece)
        elif piece:
            pending += piece
            # A redraw is complete once its erase has come: react to it now.
            if pending.endswith(ERASE) and pending != ERASE:
                file_piece("\r")


deadline = time.monotonic() + options.timeout
timed_out = False
raw_end = b""
while True:
    if time.monotonic() > deadline and process.poll() is None:
        process.kill()
        timed_out = True
    ready, _, _ = select.select([master], [], [], 0.05)
    if ready:
        try:
            chunk = os.read(master, 65536)
        except OSError:
            chunk = b""
        if not chunk:
            break
        raw_end = (raw_end + chunk)[-16:]
        take(chunk)
    elif process.poll() is not None:
        # Drain what is left, then stop.
        try:
            while select.select([master], [], [], 0.1)[0]:
                chunk = os.read(master, 65536)
                if not chunk:
                    break
                raw_end = (raw_end + chunk)[-16:]
                take(chunk)
        except OSError:
            pass
        break
status = process.wait()
if pending:
    file_piece("")

if not drawn:
    report.append("nothing drawn")
else:
    report.append("a redraw leaves stale characters" if stale else "every redraw clears")
    report.append("erased at the end" if raw_end.endswith(b"\r" + ERASE.encode()) else "not erased at the end")
report.append("status timeout" if timed_out else f"status {status}")
with open(options.report, "w") as out:
    out.write("\n".join(report) + "\n")
