#!/usr/bin/env bash
# A long run of one fuzzer in libFuzzer's parallel mode, from its kept corpus and the seeds that
# run.sh (or make_seeds.py) wrote, so that campaigns run in parts add up. Each of JOBS workers
# stops after RUNS inputs or SECONDS, whichever comes first. Prints the inputs run by all the
# workers together, from their final stats, with the largest peak RSS among them; findings are kept
# under BUILD/fuzz/findings/ and the campaign exits non-zero.
# Usage: fuzz/campaign.sh BUILD_DIR TARGET JOBS RUNS_PER_JOB SECONDS
# Run it at a low priority beside other work: nice -n 19 fuzz/campaign.sh build-fuzz inflaters 2 5000000 3600
set -uo pipefail
export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer-19 || echo /usr/lib/llvm-19/bin/llvm-symbolizer)}
build=$(cd "${1:?build folder}" && pwd)
name=${2:?fuzzer name}
jobs=${3:-1}
runs=${4:-10000000}
seconds=${5:-3600}
work="$build/fuzz"

read -r _ max_len dict < <(grep "^$name " "$work/fuzzers.txt") || { echo "no fuzzer $name in $work/fuzzers.txt" >&2; exit 2; }
[[ -d "$work/seeds/$name" ]] || { echo "no seeds in $work/seeds/$name: run fuzz/run.sh or make_seeds.py first" >&2; exit 2; }
corpus="$work/corpus/$name"
logs="$work/logs/$name-$(date -u +%Y%m%dT%H%M%S)"
mkdir -p "$corpus" "$work/findings" "$logs"

args=(-runs="$runs" -max_total_time="$seconds" -max_len="$max_len" -timeout=20 -rss_limit_mb=3072
      -print_final_stats=1 -artifact_prefix="$work/findings/$name-" -jobs="$jobs" -workers="$jobs")
[[ -n "$dict" ]] && args+=(-dict="$dict")
start=$(date +%s)
# The workers write fuzz-N.log into the folder they start in.
(cd "$logs" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$work/fuzz_$name" "${args[@]}" "$corpus" "$work/seeds/$name" >"$logs/campaign.log" 2>&1)
status=$?
elapsed=$(($(date +%s) - start))

executed=$(cat "$logs"/fuzz-*.log | awk '/^stat::number_of_executed_units:/ {n += $2} END {print n + 0}')
peak=$(cat "$logs"/fuzz-*.log | awk '/^stat::peak_rss_mb:/ {if ($2 > m) m = $2} END {print m + 0}')
finished=$(grep -l '^stat::number_of_executed_units:' "$logs"/fuzz-*.log | wc -l)
echo "fuzz: $name, $jobs workers ($finished reported), $executed inputs in $elapsed s, $((executed / (elapsed > 0 ? elapsed : 1))) inputs/s, peak RSS $peak MB, corpus $(ls "$corpus" | wc -l) files, logs in $logs"
if grep -qE '^==[0-9]+==ERROR|^SUMMARY: |Test unit written' "$logs"/fuzz-*.log; then
  grep -hE '^(==[0-9]+==ERROR|SUMMARY|Test unit written)' "$logs"/fuzz-*.log >&2
  exit 1
fi
exit "$status"
