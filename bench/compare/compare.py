#!/usr/bin/env python3
"""Times kestrix, the other tools and the physical limit on each corpus; prints a Markdown table.

Environment: KESTRIX, PHYSICAL (the physical_read program), WORK (the corpora), REPS.
Every command runs REPS times on a warm page cache (one that takes longer than 30 s runs once:
the per-file loops of the slower tools); the table gives the median, the fastest and the slowest
wall time, the largest peak memory of any one process, and the ratio of the median
to the physical limit (one pass in 8 MiB windows searching for the local-header signature).
"""
import os
import pathlib
import shlex
import statistics
import subprocess
import tempfile
import time

KESTRIX = os.environ["KESTRIX"]
PHYSICAL = os.environ["PHYSICAL"]
WORK = pathlib.Path(os.environ["WORK"])
REPS = int(os.environ.get("REPS", "3"))
# ONLY="kestrix,plain read,physical limit (scan)" re-measures some tools without the slow others.
ONLY = [t for t in os.environ.get("ONLY", "").split(",") if t]
SLOW_RUN_S = 30.0

# Name, path inside WORK, whether it is a folder of many files.
CORPORA = [
    ("5,000 small containers", "small_tree", True),
    ("1 GiB stored", "stored_1g/stored.xktc", False),
    ("1 GiB deflated, 20,000 entries", "deflated_1g/deflated.xktc", False),
    ("200 nested containers", "nested_200/nested.xktc", False),
    ("gzip-wrapped container", "gzip_wrapped/wrapped.xktc", False),
    ("2,000 XML project files", "xml_2000", True),
    ("5,000 small containers, 100,000+ entries", "small_tree_100k", True),
    ("264 MB deflated, 20,000 entries", "deflated_264m/deflated.xktc", False),
    ("200 nested containers, 600 nested archives", "nested_600/nested.xktc", False),
    ("49 MB gzip-wrapped container", "gzip_49m/wrapped.xktc", False),
    ("8 MB gzip layer unpacking to 86 MB", "gzip_ratio_10/wrapped.xktc", False),
    ("1.07 GB stored, 30 entries over 8 MiB", "stored_large_1g/stored.xktc", False),
    ("264 MB deflated, directory out of order", "out_of_order_264m/deflated.xktc", False),
    ("540 MB, deflated entries behind gaps", "gapped/gapped.xktc", False),
]
# CORPORA="small_tree_100k,nested_600" measures some corpora only (their folder names).
PICK = [c for c in os.environ.get("CORPORA", "").split(",") if c]


def per_file(tool_cmd, path):
    # Tools that take one archive per call run once per file, as a user's loop would.
    return f"find {shlex.quote(str(path))} -type f -print0 | sort -z | xargs -0 -n1 {tool_cmd}"


def commands(path, is_folder):
    q = shlex.quote(str(path))
    k = f"{shlex.quote(KESTRIX)} folder {q} -r" if is_folder else f"{shlex.quote(KESTRIX)} file {q}"
    tools = {
        "unzip -tqq": "unzip -tqq",
        "7z t": "7z t -bso0 -bsp0",
        "bsdtar -tf": "bsdtar -tf",
        "python3 -m zipfile -t": "python3 -m zipfile -t",
    }
    out = [("kestrix", k)]
    for name, cmd in tools.items():
        out.append((name, per_file(cmd, path) if is_folder else f"{cmd} {q}"))
    out.append(("plain read", f"{shlex.quote(PHYSICAL)} read {q}"))
    out.append(("physical limit (scan)", f"{shlex.quote(PHYSICAL)} scan {q}"))
    return out


def measure(cmd):
    # Wall time from here (the clock of /usr/bin/time counts only hundredths); peak memory from it.
    with tempfile.NamedTemporaryFile("r") as m:
        start = time.perf_counter()
        proc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", m.name, "sh", "-c", cmd + " >/dev/null 2>&1"])
        wall = time.perf_counter() - start
        peak = m.read().strip().splitlines()[-1]
        return wall, int(peak) // 1024, proc.returncode


def machine():
    cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")
    mem_kib = next(int(l.split()[1]) for l in open("/proc/meminfo") if l.startswith("MemTotal"))
    return f"{os.cpu_count()} logical CPUs (nproc {len(os.sched_getaffinity(0))}), {cpu}, {mem_kib / 2**20:.1f} GiB memory"


def main():
    print(f"Machine: {machine()}")
    print(f"Runs per cell: {REPS} (runs over {SLOW_RUN_S:.0f} s: one), warm page cache.\n")
    print("| corpus | tool | median s | min s | max s | peak MiB | × limit | exit |")
    print("|---|---|---:|---:|---:|---:|---:|---:|")
    for title, rel, is_folder in CORPORA:
        if PICK and rel.split("/")[0] not in PICK:
            continue
        path = WORK / rel
        subprocess.run([PHYSICAL, "read", str(path)], stdout=subprocess.DEVNULL)  # warm the cache
        rows = []
        for tool, cmd in commands(path, is_folder):
            if ONLY and tool not in ONLY:
                continue
            runs = [measure(cmd)]
            while len(runs) < REPS and runs[0][0] <= SLOW_RUN_S:
                runs.append(measure(cmd))
            walls = [r[0] for r in runs]
            rows.append((tool, statistics.median(walls), min(walls), max(walls), max(r[1] for r in runs), runs[-1][2]))
        limit = next(r[1] for r in rows if r[0].startswith("physical limit"))
        for tool, med, lo, hi, peak, code in rows:
            ratio = f"{med / limit:.2f}" if limit > 0 else "–"
            print(f"| {title} | {tool} | {med:.3f} | {lo:.3f} | {hi:.3f} | {peak} | {ratio} | {code} |", flush=True)


if __name__ == "__main__":
    main()
