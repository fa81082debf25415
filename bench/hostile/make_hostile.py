#!/usr/bin/env python3
"""Builds the hostile files of the hostile-file benchmark in a folder (skips those already there).

  nested_bomb.xktc      ZIPs nested 16 wide and 5 deep around files of 4 GiB of zeros
  overlap.xktc          1,000 entries whose compressed data overlap, quoting each other's headers
  gzip_bomb.xktc        a container wrapped in gzip that inflates to 10 GB of zeros
  gzip_bomb.ktl         the same bytes as a plain project file
  gzip_layers.xktc      ten nested gzip layers around a container
  zip64_forged.xktc     ZIP64 sizes and counts forged near 2^63
  million.xktc          a central directory of 1,000,000 entries
  budget_bomb.xktc      16 nested containers of exactly 2 GiB each, clean inside: every one is
                        within the single caps, all of them together are not
  self_pointing.xktc    an end record whose central directory is the end record itself
  packed_headers.xktc   1 GiB of 31-byte local headers, back to back, that an empty directory hides

Usage: make_hostile.py OUT_DIR
"""
import pathlib
import struct
import sys
import zlib

GiB = 1 << 30
CHUNK = 16 << 20


# --- CRC-32 of concatenations without re-reading the data (zlib's crc32_combine) ---

def _gf2_times(mat, vec):
    out = 0
    i = 0
    while vec:
        if vec & 1:
            out ^= mat[i]
        vec >>= 1
        i += 1
    return out


def _gf2_square(mat):
    return [_gf2_times(mat, mat[n]) for n in range(32)]


def crc32_combine(crc1, crc2, len2):
    """CRC-32 of A + B from crc(A), crc(B) and len(B)."""
    if len2 <= 0:
        return crc1
    odd = [0xEDB88320] + [1 << n for n in range(31)]
    even = _gf2_square(odd)
    odd = _gf2_square(even)
    while True:
        even = _gf2_square(odd)
        if len2 & 1:
            crc1 = _gf2_times(even, crc1)
        len2 >>= 1
        if not len2:
            break
        odd = _gf2_square(even)
        if len2 & 1:
            crc1 = _gf2_times(odd, crc1)
        len2 >>= 1
        if not len2:
            break
    return crc1 ^ crc2


def zeros_crc(n):
    crc = 0
    block = bytes(CHUNK)
    while n:
        step = min(n, CHUNK)
        crc = zlib.crc32(block[:step], crc)
        n -= step
    return crc


def deflate_zeros(n, wbits=-15):
    """Raw deflate (or gzip with wbits=31) of n zero bytes, made piece by piece."""
    c = zlib.compressobj(9, zlib.DEFLATED, wbits)
    out = []
    block = bytes(CHUNK)
    left = n
    while left:
        step = min(left, CHUNK)
        out.append(c.compress(block[:step]))
        left -= step
    out.append(c.flush())
    return b"".join(out)


# --- ZIP records written by hand, so that every field can lie ---

def local_header(name, method, crc, csize, usize, extra=b"", flags=0):
    return struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, method, 0, 0x5A21, crc,
                       csize, usize, len(name), len(extra)) + name + extra


def central_header(name, method, crc, csize, usize, offset, extra=b"", flags=0):
    return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x031E, 45, flags, method, 0, 0x5A21, crc,
                       csize, usize, len(name), len(extra), 0, 0, 0, 0o100644 << 16, offset) + name + extra


def end_record(count, cd_size, cd_offset, comment=b""):
    return struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, cd_size, cd_offset, len(comment)) + comment


def zip64_end(count, cd_size, cd_offset, at):
    record = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count, cd_size, cd_offset)
    locator = struct.pack("<IIQI", 0x07064B50, 0, at, 1)
    return record + locator


def simple_zip(entries):
    """entries: (name, raw data, method 0 or 8). Returns the archive bytes."""
    out = bytearray()
    central = bytearray()
    for name, data, method in entries:
        crc = zlib.crc32(data)
        body = data if method == 0 else zlib.compress(data, 9)[2:-4]
        central += central_header(name, method, crc, len(body), len(data), len(out))
        out += local_header(name, method, crc, len(body), len(data)) + body
    return bytes(out + central + end_record(len(entries), len(central), len(out)))


# --- the hostile files ---

def nested_bomb(path):
    # Innermost: one entry of 4 GiB - 1 zeros, the largest size without ZIP64.
    size = 0xFFFFFFFF
    data = deflate_zeros(size)
    crc = zeros_crc(size)
    name = b"0.txt"
    lh = local_header(name, 8, crc, len(data), size)
    cd = central_header(name, 8, crc, len(data), size, 0)
    level = lh + data + cd + end_record(1, len(cd), len(lh) + len(data))
    for depth in range(5):  # page, doc, chapter, book, lib
        level = simple_zip([(f"{depth}{i:x}.zip".encode(), level, 8) for i in range(16)])
    path.write_bytes(level)


def overlap(path, files=1000, kernel_len=GiB):
    # Each entry's deflate stream opens with a stored block that quotes the next entry's local
    # header and then runs into the next entry's data, so all of them share one kernel.
    kernel = deflate_zeros(kernel_len)
    kernel_crc = zeros_crc(kernel_len)
    names = [f"part{i:04}.xktc".encode() for i in range(files)]
    header_len = [30 + len(n) for n in names]
    # From the last entry backwards: uncompressed size, compressed size and CRC of each.
    usize = [0] * files
    csize = [0] * files
    crc = [0] * files
    usize[-1], csize[-1], crc[-1] = kernel_len, len(kernel), kernel_crc
    headers = [b""] * files
    headers[-1] = local_header(names[-1], 8, crc[-1], csize[-1], usize[-1])
    for i in range(files - 2, -1, -1):
        quoted = headers[i + 1]
        usize[i] = len(quoted) + usize[i + 1]
        csize[i] = 5 + len(quoted) + csize[i + 1]
        crc[i] = crc32_combine(zlib.crc32(quoted), crc[i + 1], usize[i + 1])
        headers[i] = local_header(names[i], 8, crc[i], csize[i], usize[i])
    out = bytearray()
    offsets = []
    for i in range(files):
        offsets.append(len(out))
        out += headers[i]
        if i + 1 < files:
            n = header_len[i + 1]
            out += struct.pack("<BHH", 0, n, n ^ 0xFFFF)
    out += kernel
    central = b"".join(central_header(names[i], 8, crc[i], csize[i], usize[i], offsets[i]) for i in range(files))
    path.write_bytes(bytes(out) + central + end_record(files, len(central), len(out)))


def small_container():
    xml = b'<?xml version="1.0"?>\n<project name="x"/>\n'
    return simple_zip([(b"project.xml", xml, 8)])


def gzip_bomb(path, size=10 * 10**9):
    # A container first, so that the inflated bytes begin like a ZIP, then zeros.
    head = small_container()
    c = zlib.compressobj(9, zlib.DEFLATED, 31)
    parts = [c.compress(head)]
    block = bytes(CHUNK)
    left = size - len(head)
    while left:
        step = min(left, CHUNK)
        parts.append(c.compress(block[:step]))
        left -= step
    parts.append(c.flush())
    path.write_bytes(b"".join(parts))


def gzip_layers(path, layers=10):
    data = small_container()
    for _ in range(layers):
        c = zlib.compressobj(9, zlib.DEFLATED, 31)
        data = c.compress(data) + c.flush()
    path.write_bytes(data)


def zip64_forged(path):
    huge = (1 << 63) - 1
    body = zlib.compress(small_container(), 9)[2:-4]
    entries = [
        # A deflated container that claims to unpack to almost 2^63 bytes.
        (b"inner.xktc", 8, zlib.crc32(small_container()), len(body), huge, body),
        # A stored one that claims as much in both sizes, far past the end of the file.
        (b"stored.xktc", 0, 0, huge, huge, b"PK\x03\x04"),
    ]
    out = bytearray()
    central = bytearray()
    for name, method, crc, csize, usize, data in entries:
        extra_local = struct.pack("<HHQQ", 1, 16, usize, csize)
        extra_central = struct.pack("<HHQQQ", 1, 24, usize, csize, len(out))
        central += central_header(name, method, crc, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, extra_central)
        out += local_header(name, method, crc, 0xFFFFFFFF, 0xFFFFFFFF, extra_local) + data
    cd_offset = len(out)
    out += central
    # The ZIP64 end record announces an entry count near 2^63; the reader must not trust it.
    out += zip64_end(huge, len(central), cd_offset, len(out))
    out += end_record(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF)
    path.write_bytes(bytes(out))


def budget_bomb(path, copies=16):
    # The inner container: one stored entry of zeros, padded so that the archive is exactly 2 GiB.
    name = b"pad.bin"
    total = 2 * GiB
    overhead = (30 + len(name)) + (46 + len(name)) + 22
    pad = total - overhead
    pad_crc = zeros_crc(pad)
    lh = local_header(name, 0, pad_crc, pad, pad)
    cd = central_header(name, 0, pad_crc, pad, pad, 0)
    tail = cd + end_record(1, len(cd), len(lh) + pad)
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    parts = [c.compress(lh)]
    block = bytes(CHUNK)
    left = pad
    while left:
        step = min(left, CHUNK)
        parts.append(c.compress(block[:step]))
        left -= step
    parts.append(c.compress(tail))
    parts.append(c.flush())
    body = b"".join(parts)
    crc = crc32_combine(crc32_combine(zlib.crc32(lh), pad_crc, pad), zlib.crc32(tail), len(tail))
    out = bytearray()
    central = bytearray()
    for i in range(copies):
        entry = f"inner{i:02}.xktc".encode()
        central += central_header(entry, 8, crc, len(body), total, len(out))
        out += local_header(entry, 8, crc, len(body), total) + body
    path.write_bytes(bytes(out + central + end_record(copies, len(central), len(out))))


def million(path, count=1_000_000):
    out = bytearray()
    central = bytearray()
    for i in range(count):
        name = b"f%07d.txt" % i
        central += central_header(name, 0, 0, 0, 0, len(out))
        out += local_header(name, 0, 0, 0, 0)
    cd_offset = len(out)
    out += central
    out += zip64_end(count, len(central), cd_offset, len(out))
    out += end_record(0xFFFF, len(central), cd_offset)
    path.write_bytes(bytes(out))


def self_pointing(path):
    archive = bytearray(simple_zip([(b"a.txt", b"hello", 0)]))
    # Drop the real directory and let the end record name itself as the directory.
    cd_start = struct.unpack_from("<I", archive, len(archive) - 6)[0]
    out = archive[:cd_start]
    out += end_record(1, 22, len(out))
    path.write_bytes(bytes(out))


def packed_headers(path, size=GiB):
    header = local_header(b"a", 0, 0, 0, 0)
    count = size // len(header)
    block = header * (CHUNK // len(header))
    with open(path, "wb") as f:
        written = 0
        while written + CHUNK // len(header) <= count:
            f.write(block)
            written += CHUNK // len(header)
        f.write(header * (count - written))
        f.write(end_record(0, 0, count * len(header)))


FILES = [
    ("nested_bomb.xktc", nested_bomb),
    ("overlap.xktc", overlap),
    ("gzip_bomb.xktc", gzip_bomb),
    ("gzip_layers.xktc", gzip_layers),
    ("zip64_forged.xktc", zip64_forged),
    ("million.xktc", million),
    ("budget_bomb.xktc", budget_bomb),
    ("self_pointing.xktc", self_pointing),
    ("packed_headers.xktc", packed_headers),
]


def main():
    out = pathlib.Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for name, build in FILES:
        target = out / name
        if not target.exists():
            print(f"make_hostile: building {name}", file=sys.stderr)
            partial = out / (name + ".part")
            build(partial)
            partial.rename(target)
    plain = out / "gzip_bomb.ktl"
    if not plain.exists():
        plain.write_bytes((out / "gzip_bomb.xktc").read_bytes())


if __name__ == "__main__":
    main()
