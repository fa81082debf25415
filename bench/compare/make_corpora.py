#!/usr/bin/env python3
"""Builds the corpora of the side-by-side benchmark in a folder (skips those already there).

  small_tree/     5,000 small containers in a folder tree
  stored_1g/      one 1 GiB container of stored entries
  deflated_1g/    one 1 GiB container of 20,000 deflated entries
  nested_200/     one container holding 200 nested containers
  gzip_wrapped/   one gzip-wrapped container
  xml_2000/       2,000 plain XML project files
  small_tree_100k/  5,000 small containers holding 100,000+ deflated entries
  deflated_264m/    one container of 20,000 deflated entries, about 264 MB
  nested_600/       200 nested containers holding 600 nested archives, about 24 MB
  gzip_49m/         one gzip-wrapped container of about 49 MB
  gzip_ratio_10/    one gzip-wrapped container of stored text entries, about 8 MB unpacking to 86 MB
  stored_large_1g/  one 1.07 GB container of 511 stored entries, 30 of them over 8 MiB
  out_of_order_264m/  20,000 deflated entries whose directory lists them in shuffled order
  gapped/           about 540 MB: deflated entries behind gaps of unlisted bytes, three of them over 32 MiB,
                    and unlisted bytes after the last entry
  directory_front/  about 105 MB: 8,000 deflated entries listed in shuffled order by a directory at the front
  directory_middle/ the same entries, the directory between them
  shuffled_gapped/  about 600 MB: stored entries up to 40 MiB and deflated ones, listed in shuffled order,
                    behind gaps of unlisted bytes, with unlisted bytes after the last entry

Content is pseudo-random from fixed seeds, so every run builds the same bytes.
Usage: make_corpora.py OUT_DIR
"""
import gzip
import io
import os
import pathlib
import random
import struct
import sys
import zipfile

MiB = 1 << 20
GiB = 1 << 30
DATE = (2026, 12, 1, 0, 0, 0)


def xml_text(rng, n):
    rows = []
    size = 0
    while size < n:
        row = f'  <item id="{rng.randrange(10**6)}" name="part-{rng.randrange(10**4)}" value="{rng.random():.6f}"/>\n'
        rows.append(row)
        size += len(row)
    return ('<?xml version="1.0" encoding="utf-8"?>\n<project>\n' + "".join(rows) + "</project>\n").encode()


def mixed_bytes(rng, n):
    # Half noise, half text: compresses to roughly 60 %, like measured data with labels.
    half = n // 2
    return rng.randbytes(half) + xml_text(rng, n - half)[: n - half]


def add(z, name, data, method):
    info = zipfile.ZipInfo(name, date_time=DATE)
    info.compress_type = method
    z.writestr(info, data, compress_type=method, compresslevel=1 if method == zipfile.ZIP_DEFLATED else None)


def xml_container(rng, entries, sizes, name="data/part{}.xml"):
    """Deflated XML entries, their count and lengths drawn from the two (low, high) ranges."""
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for i in range(rng.randrange(*entries)):
            add(z, name.format(i), xml_text(rng, rng.randrange(*sizes)), zipfile.ZIP_DEFLATED)
    return buf.getvalue()


def small_container(rng):
    return xml_container(rng, (3, 10), (1000, 20000))


def container_tree(out, rng, make):
    for folder in range(50):
        d = out / f"batch{folder:02}" / ("sub" if folder % 2 else "")
        d.mkdir(parents=True, exist_ok=True)
        for i in range(100):
            (d / f"scan{i:03}.xktc").write_bytes(make(rng))


def small_tree(out, rng):
    container_tree(out, rng, small_container)


def stored_1g(out, rng):
    out.mkdir(parents=True)
    block = rng.randbytes(MiB)
    with zipfile.ZipFile(out / "stored.xktc", "w") as z:
        for i in range(1024 - 1):  # leaves room for the headers under 1 GiB
            add(z, f"raw/block{i:04}.bin", block[i % 1000 :] + block[: i % 1000], zipfile.ZIP_STORED)


def deflated_container(out, rng, entry_len, shuffle=False):
    """20,000 deflated entries of `entry_len` bytes, half noise and half text; with `shuffle`, the
    directory lists them in another order than they lie."""
    out.mkdir(parents=True)
    noise = rng.randbytes(8 * MiB)
    text = xml_text(rng, 8 * MiB)
    with zipfile.ZipFile(out / "deflated.xktc", "w") as z:
        for i in range(20_000):
            a = rng.randrange(len(noise) - entry_len)
            b = rng.randrange(len(text) - entry_len)
            add(z, f"frames/f{i:05}.dat", noise[a : a + entry_len // 2] + text[b : b + entry_len // 2],
                zipfile.ZIP_DEFLATED)
        if shuffle:
            rng.shuffle(z.filelist)


def deflated_1g(out, rng):
    # Each entry compresses to about 53 KiB, so that the container comes to about 1 GiB.
    deflated_container(out, rng, 86_000)


def nested_200(out, rng):
    out.mkdir(parents=True)
    with zipfile.ZipFile(out / "nested.xktc", "w") as z:
        for i in range(200):
            add(z, f"inner/part{i:03}.xktc", small_container(rng), zipfile.ZIP_DEFLATED)


def gzip_of_parts(out, name, method, make_part):
    """A container of 200 parts, `name` and content from make_part(i), gzip-compressed whole."""
    out.mkdir(parents=True)
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for i in range(200):
            add(z, name.format(i), make_part(i), method)
    (out / "wrapped.xktc").write_bytes(gzip.compress(buf.getvalue(), compresslevel=6, mtime=0))


def gzip_wrapped(out, rng):
    gzip_of_parts(out, "data/part{:03}.xml", zipfile.ZIP_DEFLATED, lambda i: xml_text(rng, 256 * 1024))


def xml_2000(out, rng):
    for folder in range(20):
        d = out / f"projects{folder:02}"
        d.mkdir(parents=True, exist_ok=True)
        for i in range(100):
            (d / f"project{i:03}.ktl").write_bytes(xml_text(rng, rng.randrange(2000, 60000)))


def small_tree_100k(out, rng):
    container_tree(out, rng, lambda r: xml_container(r, (18, 28), (500, 4000), "data/part{:02}.xml"))


def deflated_264m(out, rng):
    # Each entry compresses to about 13 KB, so that the container comes to about 264 MB.
    deflated_container(out, rng, 21_500)


def nested_600(out, rng):
    out.mkdir(parents=True)
    with zipfile.ZipFile(out / "nested.xktc", "w") as z:
        for i in range(200):
            buf = io.BytesIO()
            with zipfile.ZipFile(buf, "w") as inner:
                for j in range(3):
                    part = io.BytesIO()
                    with zipfile.ZipFile(part, "w") as leaf:
                        for k in range(5):
                            add(leaf, f"data/part{k}.dat", mixed_bytes(rng, 13_000), zipfile.ZIP_DEFLATED)
                    add(inner, f"archive{j}.zip", part.getvalue(), zipfile.ZIP_DEFLATED)
            add(z, f"inner/part{i:03}.xktc", buf.getvalue(), zipfile.ZIP_DEFLATED)


def gzip_49m(out, rng):
    gzip_of_parts(out, "data/part{:03}.dat", zipfile.ZIP_STORED, lambda i: mixed_bytes(rng, 400 * 1024))


def gzip_ratio_10(out, rng):
    """A layer that unpacks to about ten times its size: text of a few words, stored."""
    words = [b"alpha", b"beta", b"gamma", b"delta", b"eps"]
    gzip_of_parts(out, "text/part{:03}.xml", zipfile.ZIP_STORED,
                  lambda i: b" ".join(rng.choice(words) for _ in range(80_000)))


def stored_large_1g(out, rng):
    """Stored entries of varied sizes, 30 of them over 8 MiB, the large ones among the rest."""
    out.mkdir(parents=True)
    noise = rng.randbytes(48 * MiB)
    sizes = [rng.randrange(8 * MiB + 1, 41 * MiB) for _ in range(30)] + [rng.randrange(1, 1400 * 1024) for _ in range(481)]
    rng.shuffle(sizes)
    with zipfile.ZipFile(out / "stored.xktc", "w") as z:
        for i, n in enumerate(sizes):
            at = rng.randrange(len(noise) - n)
            add(z, f"raw/part{i:03}.bin", noise[at : at + n], zipfile.ZIP_STORED)


def out_of_order_264m(out, rng):
    """deflated_264m's shape, its directory in another order than the entries lie."""
    deflated_container(out, rng, 21_500, shuffle=True)


def gapped(out, rng):
    """Entries behind gaps of bytes no entry lists: mostly small, three over 32 MiB, one after the last."""
    out.mkdir(parents=True)
    noise = rng.randbytes(8 * MiB)
    text = xml_text(rng, 8 * MiB)
    big = set(rng.sample(range(8_000), 3))
    with zipfile.ZipFile(out / "gapped.xktc", "w") as z:
        for i in range(8_000):
            gap = rng.randrange(33 * MiB, 70 * MiB) if i in big else rng.choice((0, 0, rng.randrange(1, 200_000)))
            while gap > 0:
                piece = min(gap, len(noise))
                z.fp.write(noise[:piece])
                gap -= piece
            z.start_dir = z.fp.tell()  # zipfile writes the next entry where its last one ended
            a = rng.randrange(len(noise) - 21_500)
            b = rng.randrange(len(text) - 21_500)
            add(z, f"frames/f{i:05}.dat", noise[a : a + 10_750] + text[b : b + 10_750], zipfile.ZIP_DEFLATED)
        z.fp.write(noise[: 3 * MiB + 17])
        z.start_dir = z.fp.tell()  # the directory follows the unlisted tail


def relocated_directory(data, at_entry, shuffle_rng=None):
    """`data`, a container without comment, with its directory moved before the entry `at_entry`
    (in file order) and, with `shuffle_rng`, its records in shuffled order."""
    count, size, offset = struct.unpack_from("<HII", data, len(data) - 22 + 10)
    records, at = [], offset
    for _ in range(count):
        n, e, c = struct.unpack_from("<HHH", data, at + 28)
        records.append(bytearray(data[at : at + 46 + n + e + c]))
        at += 46 + n + e + c
    starts = sorted(struct.unpack_from("<I", r, 42)[0] for r in records)
    split = starts[at_entry] if at_entry < len(starts) else offset
    for r in records:
        local = struct.unpack_from("<I", r, 42)[0]
        if local >= split:
            struct.pack_into("<I", r, 42, local + size)
    if shuffle_rng:
        shuffle_rng.shuffle(records)
    directory = b"".join(records)
    end = bytearray(data[len(data) - 22 :])
    struct.pack_into("<I", end, 16, split)
    return data[:split] + directory + data[split:offset] + bytes(end)


def deflated_8000(rng):
    noise = rng.randbytes(8 * MiB)
    text = xml_text(rng, 8 * MiB)
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for i in range(8_000):
            a = rng.randrange(len(noise) - 10_750)
            b = rng.randrange(len(text) - 10_750)
            add(z, f"frames/f{i:05}.dat", noise[a : a + 10_750] + text[b : b + 10_750], zipfile.ZIP_DEFLATED)
    return buf.getvalue()


def directory_front(out, rng):
    out.mkdir(parents=True)
    (out / "front.xktc").write_bytes(relocated_directory(deflated_8000(rng), 0, rng))


def directory_middle(out, rng):
    out.mkdir(parents=True)
    (out / "middle.xktc").write_bytes(relocated_directory(deflated_8000(rng), 3_217, rng))


def shuffled_gapped(out, rng):
    """Stored entries of up to 40 MiB among deflated ones, behind gaps, listed in shuffled order."""
    out.mkdir(parents=True)
    noise = rng.randbytes(48 * MiB)
    text = xml_text(rng, 8 * MiB)
    with zipfile.ZipFile(out / "shuffled.xktc", "w") as z:
        for i in range(6_000):
            gap = rng.randrange(33 * MiB, 60 * MiB) if i % 2_000 == 999 else rng.choice((0, 0, 0, rng.randrange(1, 300_000)))
            while gap > 0:
                piece = min(gap, len(noise))
                z.fp.write(noise[:piece])
                gap -= piece
            z.start_dir = z.fp.tell()
            if i % 400 == 7:
                n = rng.randrange(8 * MiB + 1, 40 * MiB)
                at = rng.randrange(len(noise) - n)
                add(z, f"raw/part{i:04}.bin", noise[at : at + n], zipfile.ZIP_STORED)
                continue
            a = rng.randrange(len(noise) - 10_750)
            b = rng.randrange(len(text) - 10_750)
            add(z, f"frames/f{i:05}.dat", noise[a : a + 10_750] + text[b : b + 10_750], zipfile.ZIP_DEFLATED)
        z.fp.write(noise[: 5 * MiB + 3])
        z.start_dir = z.fp.tell()
        rng.shuffle(z.filelist)


CORPORA = [
    ("small_tree", small_tree),
    ("stored_1g", stored_1g),
    ("deflated_1g", deflated_1g),
    ("nested_200", nested_200),
    ("gzip_wrapped", gzip_wrapped),
    ("xml_2000", xml_2000),
    ("small_tree_100k", small_tree_100k),
    ("deflated_264m", deflated_264m),
    ("nested_600", nested_600),
    ("gzip_49m", gzip_49m),
    ("gzip_ratio_10", gzip_ratio_10),
    ("stored_large_1g", stored_large_1g),
    ("out_of_order_264m", out_of_order_264m),
    ("gapped", gapped),
    ("directory_front", directory_front),
    ("directory_middle", directory_middle),
    ("shuffled_gapped", shuffled_gapped),
]


def build_corpora(root, corpora, first_seed=0, pick=(), tag="make_corpora"):
    """Builds each (name, builder) of `corpora` under `root` that is not there yet, from fixed seeds."""
    for seed, (name, build) in enumerate(corpora, start=first_seed):
        if pick and name not in pick:
            continue
        target = root / name
        done = root / f".{name}.done"
        if done.exists():
            continue
        print(f"{tag}: building {name}", file=sys.stderr)
        if target.exists():
            import shutil
            shutil.rmtree(target)
        build(target, random.Random(seed))
        done.touch()


def main():
    # CORPORA="nested_600,gzip_49m" builds some only (the same variable picks what compare.py times).
    pick = [c for c in os.environ.get("CORPORA", "").split(",") if c]
    build_corpora(pathlib.Path(sys.argv[1]), CORPORA, pick=pick)


if __name__ == "__main__":
    main()
