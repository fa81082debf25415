#!/usr/bin/env bash
# Runs the Windows build's tests under Wine: the engine, the scan driver, the command line and
# the Windows platform layer. Expects `make windows` to have configured build-win.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build-win}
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

cmake --build "$build" -j "$jobs"

status=0
for folder in platform zipcheck scan cli; do
  [[ -f $build/tests/$folder/CTestTestfile.cmake ]] || continue
  echo "windows-test: tests/$folder" >&2
  ctest --test-dir "$build/tests/$folder" --output-on-failure -j "$jobs" --timeout 600 || status=1
done
exit $status
