#!/usr/bin/env bash
# Runs every fuzzer of a build folder for a number of seconds each, from fresh seeds.
# Exits non-zero when any fuzzer reports a crash, a leak, a timeout or a sanitizer error;
# the input that caused it is kept under BUILD/fuzz/findings/.
# Usage: fuzz/run.sh BUILD_DIR SECONDS [RUNS]
# With RUNS, each fuzzer stops after that many inputs, or after SECONDS when that is not 0.
# FUZZERS="walk_archive inflaters" runs only those, in that order.
set -uo pipefail
export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer-19 || echo /usr/lib/llvm-19/bin/llvm-symbolizer)}
build=${1:?build folder}
seconds=${2:-60}
runs=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
work="$build/fuzz"
shared="$here/../../shared/corpus"

rm -rf "$work/seeds"
python3 "$here/make_seeds.py" "$work/seeds" "$shared" || exit 1
mkdir -p "$work/findings"

failed=()
while read -r name max_len dict; do
  [[ -n "$name" ]] || continue
  corpus="$work/corpus/$name"
  mkdir -p "$corpus" "$work/seeds/$name"
  limit=()
  [[ -n "$runs" ]] && limit+=(-runs="$runs")
  [[ -z "$runs" || "$seconds" != 0 ]] && limit+=(-max_total_time="$seconds")
  args=("${limit[@]}" -max_len="$max_len" -timeout=20 -rss_limit_mb=3072
        -print_final_stats=1 -artifact_prefix="$work/findings/$name-")
  [[ -n "$dict" ]] && args+=(-dict="$dict")
  echo "fuzz: $name, ${limit[*]}" >&2
  if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
       "$work/fuzz_$name" "${args[@]}" "$corpus" "$work/seeds/$name" >"$work/$name.log" 2>&1; then
    failed+=("$name")
    echo "fuzz: $name FAILED, see $work/$name.log" >&2
    grep -E '^(==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)' "$work/$name.log" >&2
  else
    grep -E '^(stat::(number_of_executed_units|peak_rss_mb)|Done [0-9]+ runs)' "$work/$name.log" | tr '\n' ' ' >&2
    echo >&2
  fi
done < <(if [[ -n "${FUZZERS:-}" ]]; then
            for f in $FUZZERS; do grep "^$f " "$work/fuzzers.txt"; done
          else cat "$work/fuzzers.txt"; fi)

if ((${#failed[@]})); then
  echo "fuzz: findings in ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: every fuzzer ran clean" >&2
