#!/usr/bin/env bash
# Runs the Windows build's tests under Wine: the engine, the scan driver, the command line and
# the Windows platform layer. Expects `make windows` to have configured build-win.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build-win}" && pwd)  # Wine needs its prefix as an absolute path
jobs=${JOBS:-$(nproc)}
export WINEPREFIX=$build/wine
export WINEDEBUG=-all
mkdir -p "$WINEPREFIX"

# One wine server for the whole run: each test then starts in a fraction of a second.
# Its output goes nowhere: the server and Wine's services outlive this script's pipes.
wineserver -p </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
# The first start (about 11 s) makes the prefix; later ones start Wine's services, which must
# not inherit a test's pipes either.
wineboot </dev/null >/dev/null 2>&1 || true

# Only these folders: the window, its tests and the benchmarks are not built for Windows.
folders=(platform zipcheck scan cli)
targets=(kestrix)
for folder in "${folders[@]}"; do
  [[ -f $build/tests/$folder/CTestTestfile.cmake ]] && targets+=("tests/$folder/all")
done
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

status=0
for folder in "${folders[@]}"; do
  [[ -f $build/tests/$folder/CTestTestfile.cmake ]] || continue
  echo "windows-test: tests/$folder" >&2
  # Under load, Wine now and then fails to start one of the many test processes that start at
  # once: the process ends within milliseconds, having printed nothing. Such a test is started once
  # more; a test that fails twice fails the run.
  ctest --test-dir "$build/tests/$folder" --output-on-failure -j "$jobs" --timeout 600 --repeat until-pass:2 || status=1
done
# The Windows build's SARIF through the official validator, which runs on this side only.
validator=$repo/build-tools/sarif-multitool/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool
if [[ -x $validator ]]; then
  echo "windows-test: the SARIF of the examples" >&2
  log=$build/examples.sarif
  ( cd "$repo" && wine "$build/kestrix.exe" folder examples -r -f sarif -o "$log" </dev/null >/dev/null 2>&1 ) || true
  said=$("$validator" validate --rule-kind 'Gh;Sarif' "$log" 2>&1 || true)
  if grep -q ': error ' <<<"$said" || ! grep -q '"exitCode":1' "$log"; then
    echo "$said" >&2
    status=1
  fi
fi
exit $status
