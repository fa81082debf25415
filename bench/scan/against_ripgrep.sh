#!/usr/bin/env bash
# The default run against ripgrep reading and searching every byte of the same files on all
# processors, on every tree of million_run.sh, in pairs (A B A B ..., the ratio taken pair by
# pair); further builds given as arguments run in the same pairs, so that a change is measured
# against the build before it at the same moment.
#   bench/scan/against_ripgrep.sh [OTHER_KESTRIX ...]      PAIRS=7 SHAPES="varied million" WORK=...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
KESTRIX=${KESTRIX:-$root/build/kestrix}
WORK=${WORK:-${TMPDIR:-/tmp}/kestrix-million}
PAIRS=${PAIRS:-7}
SHAPES=${SHAPES:-"million many_entries varied varied2 varied3 wide"}
source "$root/bench/support/need_packages.sh"
need_packages ripgrep
echo "processors: $(nproc); load: $(cut -d' ' -f1-3 /proc/loadavg)"
for shape in $SHAPES; do
  dir=$WORK/$shape
  [[ -d $dir ]] || { echo "no tree $dir: run bench/scan/million_run.sh first" >&2; exit 2; }
  commands=("rg -uuu -a -c 'PK\\x03\\x04' $dir" "$KESTRIX folder $dir -r -o $WORK/report-0.csv")
  n=1
  for other in "$@"; do commands+=("$other folder $dir -r -o $WORK/report-$n.csv"); n=$((n + 1)); done
  echo "== $shape"
  python3 "$here/pairs.py" --pairs "$PAIRS" "${commands[@]}" | sed -n '/^load/,$p'
done
