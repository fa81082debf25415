#!/usr/bin/env bash
# Counts what one file's check reads from the system: positioned reads, the bytes they returned,
# and those bytes over the file's size. Needs strace, which bench/compare/run.sh installs.
# Usage: bench/compare/count_reads.sh KESTRIX FILE...
set -euo pipefail
kestrix=${1:?kestrix binary}
shift
printf '%-40s %12s %8s %14s %7s\n' file size reads bytes_read ratio
for f in "$@"; do
  log=$(mktemp)
  strace -f -e trace=pread64,read -o "$log" "$kestrix" file "$f" -j 1 >/dev/null || true
  size=$(stat -c %s "$f")
  # Only reads of the checked file: pread64 is what the engine uses for it. A call another
  # thread interrupts is logged in two lines, its result on the "resumed" one.
  awk -v size="$size" -v name="$(basename "$f")" '
    /pread64\(/ { n++ }
    /pread64/ && match($0, /= [0-9]+$/) { bytes += substr($0, RSTART + 2) }
    END { printf "%-40s %12d %8d %14d %7.3f\n", name, size, n, bytes, bytes / size }' "$log"
  rm -f "$log"
done
