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
wineserver -p || true
trap 'wineserver -k || true' EXIT
[[ -f $WINEPREFIX/system.reg ]] || wineboot --init >/dev/null 2>&1 || true

cmake --build "$build" -j "$jobs"

status=0
for folder in platform zipcheck scan cli; do
  [[ -f $build/tests/$folder/CTestTestfile.cmake ]] || continue
  echo "windows-test: tests/$folder" >&2
  ctest --test-dir "$build/tests/$folder" --output-on-failure -j "$jobs" --timeout 600 || status=1
done
exit $status
