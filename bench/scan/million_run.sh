#!/usr/bin/env bash
# A run over a million small files, and over 5,000 small containers, against ripgrep reading
# and searching every byte of the same files on all processors; the report of the default run
# against -j 1; peak memory at three list sizes and its slope; time to the first row; system
# calls per file; the scaling over 1, 2, 4, 8 and 15 workers.
#   bench/scan/million_run.sh                 build/kestrix, trees under /tmp/kestrix-million, 3 runs
#   KESTRIX=... WORK=... REPS=5 bench/scan/million_run.sh
# The trees take about 7 GiB and some minutes to make: remove $WORK afterwards.
# hyperfine runs one command's runs, then the next's: on a shared machine run it twice and
# compare the ratios.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
KESTRIX=${KESTRIX:-$root/build/kestrix}
WORK=${WORK:-${TMPDIR:-/tmp}/kestrix-million}
REPS=${REPS:-3}
[[ -x "$KESTRIX" ]] || { echo "million_run: no program at $KESTRIX (run make first)" >&2; exit 2; }

source "$root/bench/support/need_packages.sh"
need_packages ripgrep hyperfine time strace

mkdir -p "$WORK"
python3 "$here/make_million_tree.py" "$WORK/million"
python3 "$here/make_million_tree.py" "$WORK/t100k" --top 10
python3 "$here/make_million_tree.py" "$WORK/t300k" --top 30 --files 100
# Other shapes for the slope: wide folders, and deep narrow ones.
python3 "$here/make_million_tree.py" "$WORK/wide" --top 1 --sub 10 --files 10000
# Shapes nobody tuned for: small deflated containers in folders of a few files, nested unevenly
# up to 6 deep and 2 to 5 wide; and shallow folders of up to 200 files, 2 to 40 wide.
python3 "$here/make_varied_tree.py" "$WORK/varied"
python3 "$here/make_varied_tree.py" "$WORK/varied2" --files 60000 --depth 2 --width 40 --per-folder 200 --entries 1-2 --seed 5
# Deep and narrow: up to 8 levels of 1 to 3 folders of up to 12 files.
python3 "$here/make_varied_tree.py" "$WORK/varied3" --files 40000 --depth 8 --width 3 --per-folder 12 --seed 11
python3 - "$WORK" "$here" <<'PY'
import pathlib, sys
sys.path.insert(0, sys.argv[2])
import make_parallel_corpora as m
m.make_corpora.build_corpora(pathlib.Path(sys.argv[1]), m.CORPORA, first_seed=10, pick=("many_entries",),
                             tag="million_run")
PY
echo "processors this run may use: $(nproc); load: $(uptime)"

for corpus in million many_entries varied varied2 varied3 wide; do
  dir=$WORK/$corpus
  echo "== $corpus: default run against ripgrep"
  hyperfine -N -i --warmup 1 --runs "$REPS" --export-markdown "$WORK/$corpus-rg.md" \
    -n "kestrix default" "$KESTRIX folder $dir -r -o $WORK/report-default.csv" \
    -n "rg -uuu -a -c" "rg -uuu -a -c PK\\x03\\x04 $dir" >/dev/null
  cat "$WORK/$corpus-rg.md"
  "$KESTRIX" folder "$dir" -r -j 1 -o "$WORK/report-j1.csv" 2>/dev/null || true
  if cmp -s "$WORK/report-default.csv" "$WORK/report-j1.csv"; then
    echo "reports of -j 1 and the default: the same bytes"
  else
    echo "reports of -j 1 and the default DIFFER"
  fi
  echo "== $corpus: workers"
  args=()
  for j in 1 2 4 8 15; do args+=(-n "jobs $j" "$KESTRIX folder $dir -r -j $j -o $WORK/report-$j.csv"); done
  hyperfine -N -i --warmup 1 --runs "$REPS" --export-markdown "$WORK/$corpus-jobs.md" "${args[@]}" >/dev/null
  cat "$WORK/$corpus-jobs.md"
done

echo "== peak resident size (GNU time) by files listed"
for tree in t100k t300k million wide; do
  files=$(find "$WORK/$tree" -name '*.xktc' | wc -l)
  /usr/bin/time -f %M -o "$WORK/peak" "$KESTRIX" folder "$WORK/$tree" -r -o "$WORK/report-peak.csv" >/dev/null 2>&1 || true
  echo "$tree: $files files listed, peak $(( $(tail -1 "$WORK/peak") / 1024 )) MiB"
done

echo "== time to the first row (text report to a pipe)"
for i in 1 2 3; do python3 "$here/first_row.py" "$KESTRIX" folder "$WORK/million" -r; done

echo "== system calls per file (strace -f -c over 10,000 files)"
strace -f -c -o "$WORK/strace.txt" "$KESTRIX" folder "$WORK/million/site000" -r -o "$WORK/report-strace.csv" >/dev/null 2>&1 || true
head -14 "$WORK/strace.txt"

echo "== the walk beside checks that do nothing, against the walk alone (tree of small folders)"
overlap=$root/build/bench/scan/overlap_bench
if [[ -x $overlap ]]; then "$overlap" "$WORK/varied" 5; else echo "no $overlap (run make first)"; fi
