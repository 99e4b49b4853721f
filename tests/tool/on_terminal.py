#!/usr/bin/env python3
"""Runs a command with a pseudo-terminal of a given width as its standard error
and reports what it drew there, one fact a line:

  line WIDTH TEXT   each state of the redrawn line (the text between carriage
                    returns, control sequences removed), with the terminal's
                    width when it was drawn
  text TEXT         each whole line written (ended by a newline)
  rate N            redraws a second, from the first to the last
  every redraw clears / a redraw leaves stale characters
  erased at the end / not erased at the end / nothing drawn
  status N          the command's exit status

--shrink-to COLUMNS --shrink-after N narrows the terminal after N redraws and
sends SIGWINCH, as a terminal does when its window is made smaller;
--interrupt-after N sends SIGINT after N redraws (a long run need not finish)."""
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
parser.add_argument("--shrink-after", type=int, default=5)
parser.add_argument("--interrupt-after", type=int)
parser.add_argument("command", nargs=argparse.REMAINDER)
options = parser.parse_args()
command = options.command[1:] if options.command[:1] == ["--"] else options.command


def set_width(fd, columns):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))


master, slave = os.openpty()
set_width(slave, options.columns)
process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=slave)
os.close(slave)
width = options.columns
shrunk = options.shrink_to is None
interrupted = options.interrupt_after is None
events = []  # (width, bytes, time)
seen = 0  # redraws so far: each ends in "erase to the end of the line"


def take(chunk):
    global seen
    events.append((width, chunk, time.monotonic()))
    seen += chunk.count(b"\x1b[K")


while True:
    if not shrunk and seen >= options.shrink_after:
        set_width(master, options.shrink_to)
        process.send_signal(signal.SIGWINCH)
        width, shrunk = options.shrink_to, True
    if not interrupted and seen >= options.interrupt_after:
        process.send_signal(signal.SIGINT)
        interrupted = True
    ready, _, _ = select.select([master], [], [], 0.05)
    if ready:
        try:
            chunk = os.read(master, 65536)
        except OSError:
            chunk = b""
        if not chunk:
            break
        take(chunk)
    elif process.poll() is not None:
        # Drain what is left, then stop.
        try:
            while select.select([master], [], [], 0.1)[0]:
                chunk = os.read(master, 65536)
                if not chunk:
                    break
                take(chunk)
        except OSError:
            pass
        break
status = process.wait()

report = []
draws = 0
stale = False
pending = ""  # the text since the last carriage return or newline, control sequences kept
pending_width = options.columns


def end_piece(separator):
    """Files the pending text: a line when a newline ends it, else a state of the redrawn line."""
    global draws, stale, pending
    body = pending.replace("\x1b[K", "")
    if separator == "\n":
        report.append(f"text {body}")
    elif body:
        draws += 1
        # A redraw that does not end in "erase to the end of the line" may leave stale characters.
        if not pending.endswith("\x1b[K"):
            stale = True
        report.append(f"line {pending_width} {body}")
    pending = ""


draw_times = []
for drawn_width, chunk, when in events:
    if b"\x1b[K" in chunk:
        draw_times.append(when)
    text = chunk.decode("utf-8", "replace").replace("\r\n", "\n")
    for piece in re.split(r"(\r|\n)", text):
        if piece in ("\r", "\n"):
            end_piece(piece)
        elif piece:
            pending += piece
            pending_width = drawn_width
end_piece("")
raw = b"".join(chunk for _, chunk, _ in events)
if draws == 0:
    report.append("nothing drawn")
else:
    report.append("a redraw leaves stale characters" if stale else "every redraw clears")
    report.append("erased at the end" if raw.endswith(b"\r\x1b[K") else "not erased at the end")
span = draw_times[-1] - draw_times[0] if len(draw_times) > 1 else 0
report.append(f"rate {(len(draw_times) - 1) / span if span > 0 else 0:.1f}")
report.append(f"status {status}")
with open(options.report, "w") as out:
    out.write("\n".join(report) + "\n")
