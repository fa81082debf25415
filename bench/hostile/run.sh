#!/usr/bin/env bash
# Builds the hostile files and prints, for each, what `kestrix file` says about it, its wall
# time and its peak memory. A run still going after LIMIT seconds is stopped and shown as such.
#   bench/hostile/run.sh            uses build/kestrix and a folder under /tmp
#   KESTRIX=path/to/kestrix WORK=folder LIMIT=seconds bench/hostile/run.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
kestrix=${KESTRIX:-$root/build/kestrix}
work=${WORK:-${TMPDIR:-/tmp}/kestrix-hostile}
limit=${LIMIT:-300}

[[ -x "$kestrix" ]] || { echo "hostile: no program at $kestrix (run make first)" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "hostile: /usr/bin/time is missing (make setup installs it)" >&2; exit 2; }
python3 "$here/make_hostile.py" "$work"

printf '%-20s %12s  %-26s %4s %10s %12s\n' file bytes status exit wall_s peak_MiB
for f in "$work"/*.xktc "$work"/*.ktl; do
  out=$(mktemp) measures=$(mktemp)
  set +e
  /usr/bin/time -f '%e %M' -o "$measures" timeout -s KILL "$limit" "$kestrix" file "$f" >"$out" 2>/dev/null
  code=$?
  set -e
  read -r wall peak_kib < <(tail -n 1 "$measures") || true
  [[ "$peak_kib" =~ ^[0-9]+$ ]] || { wall=$limit; peak_kib=0; }
  status=$(sed -E 's/^[^ ]+ +//' "$out" | head -n 1)
  [[ $code -eq 137 ]] && status="stopped after ${limit}s"
  printf '%-20s %12s  %-26s %4s %10s %12s\n' "$(basename "$f")" "$(stat -c %s "$f")" "$status" "$code" \
    "$wall" "$((peak_kib / 1024))"
  rm -f "$out" "$measures"
done
