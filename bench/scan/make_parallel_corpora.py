#!/usr/bin/env python3
"""Builds the corpora of the parallel check-run benchmark in a folder (skips those already there).

  many_entries/   5,000 small containers with about 112,000 deflated entries in all
  xml_2000/       2,000 plain XML project files (the side-by-side benchmark's corpus)
  big_among_small/ three 1 GiB containers (two stored, one deflated) among 2,000 small ones

About 3.2 GiB in all; delete the folder after the run. Content is pseudo-random from fixed seeds.
Usage: make_parallel_corpora.py OUT_DIR
"""
import pathlib
import random
import sys
import zipfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "compare"))
import make_corpora  # noqa: E402  (the side-by-side corpora, reused as they are)

DATE = make_corpora.DATE


def many_entry_container(rng):
    import io
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for i in range(rng.randrange(18, 27)):
            make_corpora.add(z, f"data/part{i:02}.xml", make_corpora.xml_text(rng, rng.randrange(300, 3000)),
                             zipfile.ZIP_DEFLATED)
    return buf.getvalue()


def many_entries(out, rng):
    for folder in range(50):
        d = out / f"batch{folder:02}"
        d.mkdir(parents=True, exist_ok=True)
        for i in range(100):
            (d / f"scan{i:03}.xktc").write_bytes(many_entry_container(rng))


def big_among_small(out, rng):
    small = out / "small"
    small.mkdir(parents=True)
    for i in range(2000):
        (small / f"scan{i:04}.xktc").write_bytes(make_corpora.small_container(rng))
    # The big ones sort between the small ones, so that they start while small files are checked.
    make_corpora.stored_1g(out / "a_stored", rng)
    make_corpora.deflated_1g(out / "m_deflated", rng)
    make_corpora.stored_1g(out / "t_stored", random.Random(99))


CORPORA = [
    ("many_entries", many_entries),
    ("xml_2000", make_corpora.xml_2000),
    ("big_among_small", big_among_small),
]


def main():
    make_corpora.build_corpora(pathlib.Path(sys.argv[1]), CORPORA, first_seed=10, tag="make_parallel_corpora")


if __name__ == "__main__":
    main()
