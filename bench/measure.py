#!/usr/bin/python3
"""Runs one command and writes what it cost as JSON.

Usage: measure.py OUT.json [--cwd DIR] -- COMMAND [ARGS...]

The command's exit status, wall time, user and system CPU seconds and peak resident set come from
wait4 (they include its waited-for children). Every 20 ms the command's CPU time and the bytes that
crossed this namespace's links are sampled; each interval in which bytes flowed mostly one way is
counted toward that direction, so a run that downloads and then uploads gets the CPU seconds and
the bytes of each transfer apart.
"""

import json
import os
import subprocess
import sys
import time

SAMPLE_SECONDS = 0.02
BUSY_BYTES = 8 * 1024  # less than this in an interval (3.3 Mbit/s) is idle, whatever its direction
ONE_WAY = 4  # bytes one way at least this many times those the other way
TICKS = os.sysconf("SC_CLK_TCK")


def link_bytes():
    """Received and sent bytes over every link of this namespace but loopback."""
    received = sent = 0
    with open("/proc/self/net/dev") as dev:
        for line in dev.readlines()[2:]:
            name, counters = line.split(":", 1)
            if name.strip() == "lo":
                continue
            fields = counters.split()
            received += int(fields[0])
            sent += int(fields[8])
    return received, sent


def cpu_seconds(pid):
    """User plus system CPU seconds of a running process (all its threads), or None once gone."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
    except (FileNotFoundError, ProcessLookupError):
        return None
    # utime and stime are fields 14 and 15; the split starts at field 3.
    return (int(fields[11]) + int(fields[12])) / TICKS


def main(argv):
    if "--" not in argv or argv.index("--") < 1:
        sys.exit(__doc__)
    split = argv.index("--")
    out_path, options, command = argv[0], argv[1:split], argv[split + 1 :]
    cwd = options[1] if options[:1] == ["--cwd"] else None

    directions = {d: {"cpu_s": 0.0, "bytes": 0, "seconds": 0.0} for d in ("download", "upload")}
    start = time.monotonic()
    child = subprocess.Popen(command, cwd=cwd)
    last_time, last_cpu, (last_rx, last_tx) = start, 0.0, link_bytes()
    while True:
        time.sleep(SAMPLE_SECONDS)
        cpu = cpu_seconds(child.pid)
        done, status, usage = os.wait4(child.pid, os.WNOHANG)
        if done or cpu is None:
            break
        now, (rx, tx) = time.monotonic(), link_bytes()
        down, up = rx - last_rx, tx - last_tx
        direction, moved = None, 0
        if down >= BUSY_BYTES and down >= ONE_WAY * up:
            direction, moved = "download", down
        elif up >= BUSY_BYTES and up >= ONE_WAY * down:
            direction, moved = "upload", up
        if direction:
            part = directions[direction]
            part["cpu_s"] += cpu - last_cpu
            part["bytes"] += moved
            part["seconds"] += now - last_time
        last_time, last_cpu, last_rx, last_tx = now, cpu, rx, tx
    if not done:
        _, status, usage = os.wait4(child.pid, 0)

    result = {
        "command": command,
        "exit_status": os.waitstatus_to_exitcode(status),
        "wall_s": time.monotonic() - start,
        "user_s": usage.ru_utime,
        "sys_s": usage.ru_stime,
        "max_rss_kib": usage.ru_maxrss,
        "directions": directions,
    }
    with open(out_path, "w") as out:
        json.dump(result, out, indent=1)
    return result["exit_status"]


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
