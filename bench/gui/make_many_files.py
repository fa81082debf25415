#!/usr/bin/env python3
"""Builds a folder of many small NORLITH files for the window's load benchmarks.

Shapes vary with the seed: folders of uneven width and depth, names of uneven length, a few
containers with a risky entry name, a few damaged ones and some plain files of other types.
Usage: make_many_files.py OUT_DIR [COUNT] [SEED]   (defaults 100000 and 1)
"""
import io
import pathlib
import random
import sys
import zipfile


def container(rng, risky):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for i in range(rng.randrange(1, 4)):
            z.writestr(f"data/part{i}.xml", "<a>" + "x" * rng.randrange(10, 400) + "</a>")
        if risky:
            z.writestr("../evil.dll", "MZ")
    return buf.getvalue()


def main():
    out = pathlib.Path(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    # A few hundred distinct bodies, reused: building 100,000 zips one by one takes minutes.
    bodies = [container(rng, False) for _ in range(300)] + [container(rng, True) for _ in range(5)]
    made = 0
    folder = 0
    while made < count:
        depth = rng.randrange(1, 5)
        parts = [f"batch_{folder:05}"] + [f"sub{rng.randrange(40)}" for _ in range(depth - 1)]
        d = out.joinpath(*parts)
        d.mkdir(parents=True, exist_ok=True)
        width = min(count - made, rng.choice([1, 7, 50, 300, 1200]))
        for i in range(width):
            kind = rng.random()
            name = f"scan_{i:05}_{'n' * rng.randrange(0, 30)}"
            if kind < 0.002:
                (d / f"{name}.xktc").write_bytes(b"PK\x03\x04broken")
            elif kind < 0.004:
                (d / f"{name}.xktc").write_bytes(bodies[300 + rng.randrange(5)])
            else:
                (d / f"{name}.xktc").write_bytes(bodies[rng.randrange(300)])
            made += 1
        if rng.random() < 0.3:
            (d / "readme.txt").write_text("notes")
        folder += 1


if __name__ == "__main__":
    main()
