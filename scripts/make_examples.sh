#!/usr/bin/env bash
# Writes the bundled examples folder from scratch: a few small NORLITH files whose statuses
# cover all four outcomes, a nested folder, and a project file with its two folders.
# Every byte is fixed (stored ZIP entries, fixed times and attributes), so a re-run changes nothing.
# The "risky" sample only carries an entry *named* ../evil.dll; its content is a line of text.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/examples"
rm -rf "$out"
mkdir -p "$out"

python3 - "$out" <<'PY'
import os
import sys
import zipfile

out = sys.argv[1]

def write(relative, data):
    path = os.path.join(out, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))

def zip_bytes(entries):
    import io
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", compression=zipfile.ZIP_STORED) as z:
        for name, content in entries:
            info = zipfile.ZipInfo(name, date_time=(2026, 11, 2, 9, 30, 0))
            info.create_system = 0          # MS-DOS: no Unix mode bits in the attributes
            info.external_attr = 0x20       # the archive bit, as Windows writes it
            info.compress_type = zipfile.ZIP_STORED
            z.writestr(info, content)
    return buffer.getvalue()

def xml(body):
    return '<?xml version="1.0" encoding="UTF-8"?>\n' + body + "\n"

# Security check passed: a clean container, and a nested one below batch/.
write("housing_v3.xktc", zip_bytes([
    ("model/metadata.xml", xml('<model name="housing_v3" units="mm"/>')),
    ("model/parts.xml", xml('<parts count="2"><part id="1"/><part id="2"/></parts>')),
]))
write("batch/2026-11/scan2.xktb", zip_bytes([
    ("scan/points.xml", xml('<points count="3">0 0 0; 1 0 0; 0 1 0</points>')),
]))
write("batch/2026-11/scan10.xktb", zip_bytes([
    ("scan/points.xml", xml('<points count="1">2 2 2</points>')),
]))

# Potential risk detected: an entry name that climbs out of the extraction folder.
write("batch/unpacks_outside.xktc", zip_bytes([
    ("model/metadata.xml", xml('<model name="unpacks_outside"/>')),
    ("../evil.dll", "Harmless sample text standing in for a program.\n"),
]))

# Check not possible: the extension promises a container, the bytes are none.
write("damaged.xktc", "This file was cut short during a copy and is no ZIP container.\n")

# Check not required: a project file is plain XML with nothing encoded in it.
write("housing.ktl", xml('<project name="housing"><data ref="scan1.xktc"/></project>'))

# The project's folders are checked with it, whatever the types of their files.
write("[kt-project] housing/housing.ktsettings", zip_bytes([
    ("settings.xml", xml('<settings units="mm" grid="10"/>')),
]))
write("[kt-project] housing/notes.txt", "Site visit on 2 November: the scans below are final.\n")
write("[kt-data] housing/scan1.xktc", zip_bytes([
    ("scan/points.xml", xml('<points count="2">0 0 0; 5 5 5</points>')),
]))

# Neither NORLITH nor part of a project: counted as a file of another type.
write("readme.txt", "Sample files for Kestrix Guard; see scripts/make_examples.sh.\n")
PY
