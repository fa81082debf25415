#!/usr/bin/env bash
# Prints the engine's cancel latency on 1 GiB files.
#   bench/hostile/cancel.sh              uses build/bench/hostile/cancel_latency
#   CANCEL_LATENCY=... WORK=... bench/hostile/cancel.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bench=${CANCEL_LATENCY:-$root/build/bench/hostile/cancel_latency}
work=${WORK:-${TMPDIR:-/tmp}/kestrix-cancel}
[[ -x "$bench" ]] || { echo "cancel: no program at $bench (run make first)" >&2; exit 2; }
python3 "$here/make_cancel_files.py" "$work"
"$bench" "$work"/*.xktc
