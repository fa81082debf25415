#!/usr/bin/env python3
"""Starts a command and prints the seconds until the first line of its standard output, and
until its end: the time a user waits for the first row of a text report.

  first_row.py build/kestrix folder /tmp/kestrix-million/million -r
"""
import subprocess
import sys
import time


def main():
    start = time.monotonic()
    child = subprocess.Popen(sys.argv[1:], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    child.stdout.readline()
    first = time.monotonic()
    for _ in child.stdout:
        pass
    child.wait()
    print(f"first row {first - start:.3f} s, whole run {time.monotonic() - start:.3f} s")


if __name__ == "__main__":
    main()
