#!/usr/bin/env python3
"""Runs two or more commands in turn (A B A B ...) and prints each one's wall and processor time
against the first's, the ratio taken pair by pair: on a shared machine the load moves between
runs, and a run of A next to a run of B sees about the same load.

  bench/scan/pairs.py [--pairs N] [--warmup 1] 'command A' 'command B' ['command C' ...]

Each command runs through the shell with stdout to /dev/null; wall, user and system seconds and
the peak resident size come from the kernel's account of the child (as GNU time gives them).
"""
import argparse
import os
import statistics
import subprocess
import time


def run_once(command):
    start = time.monotonic()
    child = subprocess.Popen(command, shell=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    child.returncode = 0  # reaped here: Popen must not wait for it again
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--pairs", type=int, default=7)
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("commands", nargs="+")
    args = parser.parse_args()
    if len(args.commands) < 2:
        parser.error("give at least two commands")
    for _ in range(args.warmup):
        for command in args.commands:
            run_once(command)
    runs = [[] for _ in args.commands]
    for pair in range(args.pairs):
        cells = []
        for i, command in enumerate(args.commands):
            runs[i].append(run_once(command))
            wall, cpu, _ = runs[i][-1]
            cells.append(f"{wall:7.3f} s ({cpu:6.2f} cpu)")
        print(f"pair {pair + 1:2}: " + " | ".join(cells), flush=True)
    base = runs[0]
    print(f"load average after the runs: {os.getloadavg()[0]:.1f}")
    for i, command in enumerate(args.commands):
        walls = [r[0] for r in runs[i]]
        cpus = [r[1] for r in runs[i]]
        peak = statistics.median(r[2] for r in runs[i]) / 1024
        line = f"[{chr(ord('A') + i)}] median {statistics.median(walls):.3f} s wall, {statistics.median(cpus):.2f} s cpu, peak {peak:.1f} MiB"
        if i > 0:
            wall_ratio = statistics.median(r[0] / b[0] for r, b in zip(runs[i], base))
            cpu_ratio = statistics.median(r[1] / b[1] for r, b in zip(runs[i], base))
            line += f"; against A, pair by pair: wall {wall_ratio:.2f} x, cpu {cpu_ratio:.2f} x"
        print(line)
        print(f"    {command}")


if __name__ == "__main__":
    main()
