#!/usr/bin/env python3
"""Writes the fuzzers' seed inputs into a folder, one subfolder per fuzzer.

Seeds are made here rather than kept in git, so that the repository never holds hostile
archives; the sample archives beside a developer's checkout are copied in when present.
Usage: make_seeds.py OUT_DIR [SHARED_CORPUS_DIR]
"""
import bz2
import gzip
import io
import json
import lzma
import pathlib
import shutil
import struct
import sys
import zipfile
import random
import zlib


def zip_bytes(entries, method=zipfile.ZIP_DEFLATED, comment=b"", force_zip64=False):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", compression=method) as z:
        z.comment = comment
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2026, 12, 1, 0, 0, 0))
            info.compress_type = method
            if name.endswith("/"):
                info.external_attr = 0o40755 << 16
            with z.open(info, "w", force_zip64=force_zip64) as f:
                f.write(data)
    return buf.getvalue()


def symlink_zip():
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        info = zipfile.ZipInfo("link")
        info.create_system = 3
        info.external_attr = 0o120777 << 16
        z.writestr(info, "target")
    return buf.getvalue()


def lzma_alone(data):
    return lzma.compress(data, format=lzma.FORMAT_ALONE)


XML = b'<?xml version="1.0" encoding="utf-8"?>\n<project name="housing"><item id="1"/></project>\n'
BASE64_BLOCK = b"begin-base64 644 payload.bin\nTWFueSBoYW5kcyBtYWtlIGxpZ2h0IHdvcmsu\n====\n"
UU_BLOCK = b"begin 644 payload.bin\nM" + b"!" * 60 + b"\n`\nend\n"


def container_seeds():
    inner = zip_bytes([("a.txt", b"hello"), ("b/c.xml", XML)])
    return {
        "empty.zip": zip_bytes([]),
        "stored.zip": zip_bytes([("a.txt", b"hello"), ("dir/", b"")], zipfile.ZIP_STORED),
        "deflated.zip": zip_bytes([("scan.xml", XML * 20), ("setup.EXE", b"MZ")]),
        "bzip2.zip": zip_bytes([("a.txt", b"bzip2 " * 50)], zipfile.ZIP_BZIP2),
        "lzma.zip": zip_bytes([("a.txt", b"lzma " * 50)], zipfile.ZIP_LZMA),
        "zip64.zip": zip_bytes([("a.txt", b"zip64")], zipfile.ZIP_STORED, force_zip64=True),
        "comment.zip": zip_bytes([("a.txt", b"x")], comment=b"a comment"),
        "traversal.zip": zip_bytes([("../evil.dll", b"MZ"), ("C:x", b""), ("a\\b", b"")]),
        "unicode.zip": zip_bytes([("caf\u00e9/\u00fcber.txt", b"x")]),
        "symlink.zip": symlink_zip(),
        "nested.zip": zip_bytes([("inner.zip", inner), ("data.bin", inner)]),
        "nested_stored.zip": zip_bytes([("inner.xktc", inner)], zipfile.ZIP_STORED),
        "gzip.zip.gz": gzip.compress(inner, mtime=0),
        "xz.zip.xz": lzma.compress(inner),
        "stub.zip": b"MZ stub before the archive" + inner,
    }


def raw_deflate(data, level=6, zdict=None):
    c = zlib.compressobj(level, zlib.DEFLATED, -15, zdict=zdict) if zdict else zlib.compressobj(level, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def flip(data, at):
    b = bytearray(data)
    b[at] ^= 0x55
    return bytes(b)


def set_byte(data, at, value):
    b = bytearray(data)
    b[at] = value
    return bytes(b)


def refused_gzip_members():
    """gzip members that every inflater must refuse, and sound ones it must stop exactly after."""
    text = XML * 200
    sound = gzip.compress(text, mtime=0)
    reaching_back = (b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff" + raw_deflate(text, zdict=text)
                     + struct.pack("<II", zlib.crc32(text), len(text)))
    return {
        "sound.gz": sound,
        "sound_then_junk.gz": sound + b"junk after the member",
        "two_members.gz": sound + gzip.compress(b"second", mtime=0),
        "bad_crc.gz": flip(sound, len(sound) - 8),
        "bad_length.gz": flip(sound, len(sound) - 2),
        "no_trailer.gz": sound[:-8],
        "cut_trailer.gz": sound[:-3],
        "cut_middle.gz": sound[: len(sound) // 2],
        "reserved_flags.gz": set_byte(sound, 3, 0xE0),
        "not_deflate.gz": set_byte(sound, 2, 7),
        "bad_header_crc.gz": set_byte(sound, 3, 0x02),
        "corrupt_block.gz": flip(flip(sound, 10), 11),
        "reaches_before_start.gz": reaching_back,
    }


def refused_deflate_streams():
    """Raw deflate streams of entries: damaged, or longer or shorter than their entry declares."""
    text = XML * 200
    packed = raw_deflate(text)
    return {
        "sound": packed,
        "cut_middle": packed[: len(packed) // 2],
        "cut_last_byte": packed[:-1],
        "corrupt_middle": flip(packed, len(packed) // 2),
        "no_stream": b"\xff\xff\xff\xff",
        "reaches_before_start": raw_deflate(text, zdict=text),
        "junk_after": packed + b"junk",
    }


def forged_entry_zip(name, stream, declared):
    """One deflated entry whose data is `stream` as it stands and whose header declares `declared` bytes."""
    crc = zlib.crc32(XML * 200)
    local = struct.pack("<4sHHHHHIIIHH", b"PK\x03\x04", 20, 0, 8, 0, 0, crc, len(stream), declared, len(name), 0)
    central = struct.pack("<4sHHHHHHIIIHHHHHII", b"PK\x01\x02", 20, 20, 0, 8, 0, 0, crc, len(stream), declared,
                          len(name), 0, 0, 0, 0, 0, 0)
    body = local + name + stream
    directory = central + name
    end = struct.pack("<4sHHHHIIH", b"PK\x05\x06", 0, 0, 1, 1, len(directory), len(body), 0)
    return body + directory + end


def damaged_stream_seeds():
    seeds = {}
    text_len = len(XML * 200)
    for label, stream in refused_deflate_streams().items():
        for size_label, declared in (("", text_len), ("_says_more", text_len + 100), ("_says_less", text_len - 100)):
            seeds[f"nested_{label}{size_label}.zip"] = forged_entry_zip(b"inner.xktc", stream, declared)
            seeds[f"head_{label}{size_label}.zip"] = forged_entry_zip(b"data.bin", stream, declared)
    for label, member in refused_gzip_members().items():
        seeds[f"layer_{label}"] = member
    return seeds


def inflater_seeds():
    # First byte modulo 3: 0 a gzip member; 1 two bytes of declared size, then a raw deflate
    # stream; 2 a raw deflate stream whose 4-byte head is looked at.
    seeds = {f"gzip_{k}": b"\x00" + v for k, v in refused_gzip_members().items()}
    for k, v in refused_deflate_streams().items():
        seeds[f"deflate_{k}"] = b"\x01" + struct.pack(">H", 1 + len(XML * 200) // 16) + v
        seeds[f"head_{k}"] = b"\x02" + v
    seeds["head_local_header"] = b"\x02" + raw_deflate(b"PK\x03\x04" + XML)
    # Sound members of many blocks, which the fast inflater runs a block at a time: every kind of
    # block with flushes between, and a stream flushed every hundred bytes.
    text = XML * 200
    noise = random.Random(5).randbytes(20000)
    seeds["gzip_every_kind"] = b"\x00" + gzip_flushed([(text, zlib.Z_PARTIAL_FLUSH), (b"a few words", zlib.Z_PARTIAL_FLUSH),
                                                       (noise, zlib.Z_FULL_FLUSH), (text, zlib.Z_FINISH)])
    seeds["gzip_small_blocks"] = b"\x00" + gzip_flushed(
        [(text[i:i + 100], zlib.Z_SYNC_FLUSH) for i in range(0, 4000, 100)] + [(b"", zlib.Z_FINISH)])
    return seeds


def gzip_flushed(parts):
    c = zlib.compressobj(6, zlib.DEFLATED, 16 + 15)
    return b"".join(c.compress(data) + c.flush(flush) for data, flush in parts)


def deflate_head_seeds():
    # First byte: the room (1 + its value modulo 4) and where reads start to fail; then the stream.
    text = XML * 200
    streams = {k: v for k, v in refused_deflate_streams().items()}
    streams.update({
        "fixed": raw_deflate(b"hello"),
        "short": raw_deflate(b"ab"),
        "run": raw_deflate(b"P" * 300),
        "local_header": raw_deflate(b"PK\x03\x04" + XML),
        "stored": raw_deflate(text, level=0),
        "empty_stored_blocks": b"\x00\x00\x00\xff\xff" * 120 + raw_deflate(b"PK\x03\x04"),
        "block_type_3": b"\x07",
    })
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    streams["two_bytes_then_sync"] = c.compress(b"ab") + c.flush(zlib.Z_SYNC_FLUSH) + c.compress(text) + c.flush()
    seeds = {}
    for k, v in streams.items():
        for first in (0x03, 0x00, 0x42):
            seeds[f"{k}_{first:02x}"] = bytes([first]) + v
    return seeds


def plain_seeds():
    return {
        "project.ktl": XML,
        "bom.ktl": b"\xef\xbb\xbf" + XML,
        "base64.ktl": XML + BASE64_BLOCK,
        "uuencode.ktl": XML + UU_BLOCK,
        "xml.gz": gzip.compress(XML, mtime=0),
        "xml.bz2": bz2.compress(XML),
        "xml.xz": lzma.compress(XML),
        "two_layers.gz": gzip.compress(gzip.compress(XML, mtime=0), mtime=0),
        "zstd.bin": b"\x28\xb5\x2f\xfd" + b"\x00" * 16,
        "compress.Z": b"\x1f\x9d\x90" + b"\x00" * 8,
        "raw.lzma": lzma_alone(zip_bytes([("a.txt", b"x")])),
        "raw_text.lzma": lzma_alone(b"plain text line\r\n" * 5000),
        "preset_zip_sig.preset": XML + b"PK\x05\x06",
        "text.txt": b"just text\n",
        "binary.bin": bytes(range(256)),
        "zip_head.dat": zip_bytes([("a.txt", b"x")]),
    }


def json_seeds():
    values = [
        {"mode": "folder", "path": "D:/Data", "include": "*.*", "exclude": "", "recursive": True},
        {"mode": "file", "path": "a.xktc", "include": "", "exclude": "", "recursive": False},
        {"status": "suspicious", "file": "sub/scan.xktc", "file_type": "XKTC", "size_bytes": 1234},
        {"status": "unreadable", "file": ".", "file_type": "", "size_bytes": None},
        {"request": {"mode": "folder", "path": "x", "include": "*.xktc;*.xktt", "exclude": "tmp", "recursive": False}},
        {"rows": [{"status": "ok", "file": "a", "file_type": "", "size_bytes": 18446744073709551615}]},
    ]
    seeds = {f"value{i}.json": json.dumps(v).encode() for i, v in enumerate(values)}
    seeds["escapes.json"] = b'{"mode":"file","path":"\\u00fc\\ud83d\\ude00\\u0000","include":"","exclude":"","recursive":false}'
    seeds["numbers.json"] = b'{"status":"ok","file":"a","file_type":"A","size_bytes":-1.5e308}'
    return seeds


def glob_seeds():
    # Pattern, NUL, then a path to match it against.
    pairs = [
        ("*.*", "scan.xktc"), ("*.xktc;*.xktt", "sub/a.xktt"), ("**/tmp/**", "a/tmp/b.xktc"),
        ("[a-c]?.zip", "b1.zip"), ("{a,b}*.ktl", "ab.ktl"), ("\\*.txt", "*.txt"),
        ("[!x]*", "y"), ("sub\\*.xktc", "sub/a.xktc"), ("C:/abs/*", "abs/a"), ("", "a"),
    ]
    return {f"pair{i}": p.encode() + b"\0" + s.encode() for i, (p, s) in enumerate(pairs)}


def report_seeds():
    # A row's texts separated by NUL: file, type, then location and code pairs.
    rows = [
        b"sub/a.xktc\0XKTC\0outer.zip > ../evil.dll\0name-traversal",
        b"new\nline \xff\x1b[2J.xktc\0XKTC\0a > b\0\0\0sfx-stub",
        b"C:/abs/%20#?.xktc\0\0\xe2\x80\xae\0name-stream",
        b"",
    ]
    return {f"row{i}": r for i, r in enumerate(rows)}


def write(folder, seeds):
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in seeds.items():
        (folder / name).write_bytes(data)


def main():
    out = pathlib.Path(sys.argv[1])
    shared = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else None
    containers = container_seeds()
    write(out / "json_readers", json_seeds())
    write(out / "glob", glob_seeds())
    write(out / "machine_reports", report_seeds())
    damaged = damaged_stream_seeds()
    write(out / "walk_archive", {**containers, **damaged})
    write(out / "check_source", {**plain_seeds(), **containers, **damaged})
    write(out / "inflaters", inflater_seeds())
    write(out / "deflate_head", deflate_head_seeds())
    if shared and shared.is_dir():
        for f in sorted(shared.rglob("*")):
            if f.is_file() and f.suffix.lower() != ".md" and f.stat().st_size <= 1 << 20:
                for target in ("walk_archive", "check_source"):
                    shutil.copyfile(f, out / target / f"shared_{f.name}")


if __name__ == "__main__":
    main()
