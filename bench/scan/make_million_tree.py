#!/usr/bin/env python3
"""Builds a tree of many small containers: TOP folders of SUB folders of FILES files each.

  make_million_tree.py OUT_DIR                       100 x 100 x 100 = 1,000,000 files (about 4 GiB on ext4)
  make_million_tree.py OUT_DIR --top 10 --sub 10     10,000 files, for a quick look
  make_million_tree.py OUT_DIR --files 1000          wider folders

Every file is a ZIP container of one or two small stored entries (about 300 to 600 bytes in
all), made from a fixed seed; one file in a hundred is a text file of no supported type. A tree
already complete (its marker file present) is left as it is; delete OUT_DIR afterwards.
"""
import argparse
import io
import os
import pathlib
import random
import sys
import zipfile

DATE = (2026, 12, 1, 0, 0, 0)


def tiny_container(rng):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for i in range(rng.randrange(1, 3)):
            info = zipfile.ZipInfo(f"data/part{i}.xml", date_time=DATE)
            body = "".join(rng.choice("abcdefghij <>/=\n") for _ in range(rng.randrange(40, 160)))
            z.writestr(info, "<scan>" + body + "</scan>\n", zipfile.ZIP_STORED)
    return buf.getvalue()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("out")
    p.add_argument("--top", type=int, default=100)
    p.add_argument("--sub", type=int, default=100)
    p.add_argument("--files", type=int, default=100)
    a = p.parse_args()
    out = pathlib.Path(a.out)
    marker = out / ".complete"
    if marker.exists():
        return
    rng = random.Random(27)
    # A few hundred distinct bodies are enough to vary the sizes; making one per file would take minutes.
    bodies = [tiny_container(rng) for _ in range(512)]
    text = b"notes of no supported type\n"
    for t in range(a.top):
        for s in range(a.sub):
            d = out / f"site{t:03}" / f"batch{s:03}"
            d.mkdir(parents=True, exist_ok=True)
            for i in range(a.files):
                name, data = (f"readme{i:04}.txt", text) if i % 100 == 99 else (f"scan{i:04}.xktc", bodies[rng.randrange(512)])
                fd = os.open(d / name, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
                os.write(fd, data)
                os.close(fd)
        print(f"make_million_tree: {t + 1} of {a.top} top folders", file=sys.stderr, end="\r")
    print(file=sys.stderr)
    marker.touch()


if __name__ == "__main__":
    main()
