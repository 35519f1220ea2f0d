#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Measures how an engine keeps time: how late each move comes after its time
share ran out, and the processor time an idle engine uses.

    tools/engine_timing.py ENGINE [--moves N] [--idle SECONDS] [--wrapper COMMAND]

The engine plays N moves of a game against itself, one "go" a move, under "st 1"
(a share of 90 centiseconds: 100 ms are kept back) and under "level 40 0:30 0" (3000 centiseconds
shared over the moves left), with a depth limit high enough that every search
runs until its alarm; each move's lateness is the time from "go" to the "move"
line, less the share. Under "level" a search on its way to its depth cap may go
on past its share up to its bound (four shares and what earlier moves banked), so
a move late there is no fault of the alarm; the game under "st 1" measures the alarm
alone. A third game under "level 40 0:30 0" reports "time 1"
before every "go": a clock near zero, where each move's lateness is counted
after the one centisecond left.
Then it idles with pondering off and its processor time is read from /proc.
A wrapper command starts the engine, such as "wine" for a Windows build; it
must end in exec of the engine, so that /proc shows the engine's own time.
"""
import argparse
import os
import select
import shlex
import subprocess
import time


class Engine:
    def __init__(self, command):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        bufsize=0)
        self.pending = b""

    def send(self, line):
        self.process.stdin.write(line.encode() + b"\n")

    def read_line(self, timeout=60.0):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.process.stdout], [], [], left)[0]:
                raise TimeoutError("no line from the engine")
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                raise EOFError("the engine ended")
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        # A Windows engine ends its lines with CR LF.
        return line.removesuffix(b"\r").decode()

    def next_move(self):
        while True:
            line = self.read_line()
            if line.startswith("move "):
                return line[5:]
            if line.startswith(("1-0", "0-1", "1/2")):
                return None

    def cpu_seconds(self):
        with open(f"/proc/{self.process.pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def quit(self):
        self.send("quit")
        self.process.wait(10)


def lateness(command, control, share_of, moves, before_go=None):
    engine = Engine(command)
    engine.send("new")
    engine.send("easy")
    engine.send(control)
    engine.send("sd 64")
    # The first move is timed from a running engine, not from its start-up.
    engine.send("ping 1")
    while engine.read_line() != "pong 1":
        pass
    late = []
    for ply in range(moves):
        if before_go:
            engine.send(before_go)
        start = time.monotonic()
        engine.send("go")  # the engine plays both sides, one "go" a move
        if engine.next_move() is None:
            break
        late.append((time.monotonic() - start) * 1000 - share_of(ply) * 10)
    engine.quit()
    return late


def idle_cpu(command, seconds):
    engine = Engine(command)
    engine.send("new")
    engine.send("easy")
    engine.send("ping 1")
    engine.read_line()
    before = engine.cpu_seconds()
    time.sleep(seconds)
    used = engine.cpu_seconds() - before
    engine.quit()
    return used


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("engine")
    parser.add_argument("--moves", type=int, default=20)
    parser.add_argument("--idle", type=float, default=10.0)
    parser.add_argument("--wrapper", default="", help="command that starts the engine")
    args = parser.parse_args()
    command = shlex.split(args.wrapper) + [args.engine]
    # Shares in centiseconds by ply: one move of 100 centiseconds a control less
    # the reserve, and 3000 centiseconds for 40 moves, each side counting its own
    # moves down; with "time 1" the one centisecond left.
    controls = (("st 1", None, lambda ply: 90),
                ("level 40 0:30 0", None, lambda ply: 3000 // (40 - ply // 2) - 1),
                ("level 40 0:30 0", "time 1", lambda ply: 1))
    for control, before_go, share_of in controls:
        late = lateness(command, control, share_of, args.moves, before_go)
        name = control + (f", {before_go} a move" if before_go else "")
        print(f"{name}: {len(late)} moves, lateness after the share in ms: "
              f"worst {max(late):.1f}, mean {sum(late) / len(late):.1f}, best {min(late):.1f}, "
              f"{sum(1 for x in late if x > 0)} late")
    used = idle_cpu(command, args.idle)
    print(f"idle for {args.idle:.0f} s: {used:.3f} s of processor time "
          f"({100 * used / args.idle:.2f}%)")


if __name__ == "__main__":
    main()
