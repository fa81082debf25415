#!/usr/bin/env python3
"""Builds the 1 GiB files of the cancel-latency benchmark in a folder (skips those already there).

  sparse_1g.xktc    1 GiB of zeros: no end record, so the whole file is searched for headers
  stored_1g.xktc    a container of 1 GiB of stored entries
  gzip_1g.xktc      a container wrapped in gzip whose layer inflates to 1 GiB
  nested_1g.xktc    a deflated nested container of 1 GiB, inflated into memory and verified

Usage: make_cancel_files.py OUT_DIR
"""
import os
import pathlib
import random
import sys
import zipfile
import zlib

MiB = 1 << 20
GiB = 1 << 30


def sparse(path):
    with open(path, "wb") as f:
        f.truncate(GiB)


def stored(path):
    block = random.Random(1).randbytes(MiB)
    with zipfile.ZipFile(path, "w") as z:
        for i in range(1023):
            z.writestr(f"raw/block{i:04}.bin", block, compress_type=zipfile.ZIP_STORED)


def gzip_wrapped(path):
    c = zlib.compressobj(6, zlib.DEFLATED, 31)
    noise = random.Random(2).randbytes(MiB)
    with open(path, "wb") as f:
        # Stored entries of noise and zeros: the layer inflates slowly enough to be caught mid-way.
        tmp = path.with_suffix(".zip.tmp")
        with zipfile.ZipFile(tmp, "w") as z:
            for i in range(1023):
                z.writestr(f"raw/part{i:04}.bin", noise if i % 2 else bytes(MiB), compress_type=zipfile.ZIP_STORED)
        with open(tmp, "rb") as src:
            while chunk := src.read(16 * MiB):
                f.write(c.compress(chunk))
        f.write(c.flush())
        os.remove(tmp)


def nested(path):
    inner = path.with_suffix(".inner.tmp")
    stored(inner)
    with zipfile.ZipFile(path, "w") as z:
        z.write(inner, "inner.xktc", compress_type=zipfile.ZIP_DEFLATED, compresslevel=1)
    os.remove(inner)


def main():
    out = pathlib.Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for name, build in [("sparse_1g.xktc", sparse), ("stored_1g.xktc", stored), ("gzip_1g.xktc", gzip_wrapped),
                        ("nested_1g.xktc", nested)]:
        target = out / name
        if not target.exists():
            print(f"make_cancel_files: building {name}", file=sys.stderr)
            partial = out / (name + ".part")
            build(partial)
            partial.rename(target)


if __name__ == "__main__":
    main()
