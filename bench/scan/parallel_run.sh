#!/usr/bin/env bash
# Wall time and peak memory of whole check runs for -j 1, 2, 4, 8 and the default number of
# workers, beside the physical limit (one thread reading every byte), on three corpora:
#   bench/scan/parallel_run.sh             build/kestrix, corpora under /tmp/kestrix-parallel, 5 runs
#   KESTRIX=... PHYSICAL=... WORK=... REPS=9 bench/scan/parallel_run.sh
# hyperfine interleaves nothing, so on a shared machine run it twice and compare the ratios.
# The corpora take about 3.2 GiB: remove $WORK afterwards.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
KESTRIX=${KESTRIX:-$root/build/kestrix}
PHYSICAL=${PHYSICAL:-$root/build/bench/compare/physical_read}
WORK=${WORK:-${TMPDIR:-/tmp}/kestrix-parallel}
REPS=${REPS:-5}

for exe in "$KESTRIX" "$PHYSICAL"; do
  [[ -x "$exe" ]] || { echo "parallel_run: no program at $exe (run make first)" >&2; exit 2; }
done
source "$root/bench/support/need_packages.sh"
need_packages hyperfine time

python3 "$here/make_parallel_corpora.py" "$WORK"
echo "processors this run may use: $(nproc); load: $(uptime)"

for corpus in many_entries xml_2000 big_among_small; do
  dir=$WORK/$corpus
  echo "== $corpus"
  args=()
  for j in 1 2 4 8; do args+=(-n "jobs $j" "$KESTRIX folder $dir -r -j $j"); done
  args+=(-n "default" "$KESTRIX folder $dir -r")
  args+=(-n "physical limit" "$PHYSICAL scan $dir")
  # The exit code tells the worst status, not a failure of the run.
  hyperfine -N -i --warmup 1 --runs "$REPS" --export-markdown "$WORK/$corpus.md" "${args[@]}" >/dev/null
  cat "$WORK/$corpus.md"
  for j in 1 2 4 8 default; do
    opt=(-j "$j")
    [[ $j == default ]] && opt=()
    /usr/bin/time -f %M -o "$WORK/peak" "$KESTRIX" folder "$dir" -r "${opt[@]}" >/dev/null 2>&1 || true
    peak=$(tail -1 "$WORK/peak")
    echo "peak RSS, $j: $((peak / 1024)) MiB"
  done
done
