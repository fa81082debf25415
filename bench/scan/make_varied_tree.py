#!/usr/bin/env python3
"""Builds a tree of small deflated containers in an irregular shape: folders of a few files,
nested at uneven depths and widths, so that a figure taken on the regular trees can be checked
on a shape nobody tuned for.

  make_varied_tree.py OUT_DIR                          about 150,000 containers
  make_varied_tree.py OUT_DIR --files 10000 --seed 5   a smaller one in another shape
  make_varied_tree.py OUT_DIR --depth 2 --width 40 --per-folder 200 --entries 1-2

Each folder holds 1 to PER_FOLDER files (from a fixed seed) and, above DEPTH, 2 to WIDTH
subfolders; every file is a container of ENTRIES deflated XML entries. One file in fifty is a
text file of no supported type, one in two hundred a project file. A tree already complete
(its marker file present) is left as it is; delete OUT_DIR afterwards.
"""
import argparse
import io
import os
import pathlib
import random
import sys
import zipfile

DATE = (2026, 12, 1, 0, 0, 0)


def container(rng, low, high):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for i in range(rng.randint(low, high)):
            words = " ".join(rng.choice(("scan", "part", "value", "node", "unit", "7", "42")) for _ in range(rng.randrange(20, 400)))
            z.writestr(zipfile.ZipInfo(f"data/part{i}.xml", date_time=DATE), f"<scan>{words}</scan>\n",
                       zipfile.ZIP_DEFLATED)
    return buf.getvalue()


def write(path, data):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    os.write(fd, data)
    os.close(fd)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("out")
    p.add_argument("--files", type=int, default=150_000, help="containers to make, about")
    p.add_argument("--depth", type=int, default=6)
    p.add_argument("--width", type=int, default=5)
    p.add_argument("--per-folder", type=int, default=12)
    p.add_argument("--entries", default="1-6", help="deflated entries per container, LOW-HIGH")
    p.add_argument("--seed", type=int, default=151)
    a = p.parse_args()
    low, high = (int(x) for x in a.entries.split("-"))
    out = pathlib.Path(a.out)
    marker = out / ".complete"
    if marker.exists():
        return
    rng = random.Random(a.seed)
    bodies = [container(rng, low, high) for _ in range(768)]
    made = 0
    top = 0
    while made < a.files:
        # Depth first, each folder's subfolders drawn as it is made.
        stack = [(out / f"area{top:03}", 0)]
        top += 1
        while stack and made < a.files:
            folder, depth = stack.pop()
            folder.mkdir(parents=True, exist_ok=True)
            for i in range(rng.randint(1, a.per_folder)):
                pick = rng.randrange(200)
                if pick == 0:
                    name, data = f"plan{i}.ktl", b"<project/>\n"
                elif pick < 5:
                    name, data = f"notes{i}.txt", b"notes of no supported type\n"
                else:
                    name, data = f"scan{rng.randrange(10 ** rng.randint(1, 5))}_{i}.xktc", bodies[rng.randrange(len(bodies))]
                write(folder / name, data)
                made += 1
            if depth < a.depth and rng.random() < 0.85:
                for s in range(rng.randint(2, a.width)):
                    stack.append((folder / f"{rng.choice(('run', 'Part', 'cell', 'lot'))}{s}", depth + 1))
        print(f"make_varied_tree: {made} files", file=sys.stderr, end="\r")
    print(file=sys.stderr)
    marker.touch()


if __name__ == "__main__":
    main()
