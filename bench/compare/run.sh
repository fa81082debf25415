#!/usr/bin/env bash
# Side by side: kestrix against the tools a user might pick instead and the physical limit.
#   bench/compare/run.sh                 build/kestrix, corpora under /tmp, 3 runs each
#   KESTRIX=... PHYSICAL=... WORK=... REPS=5 bench/compare/run.sh
#   ONLY="kestrix,plain read,physical limit (scan)" bench/compare/run.sh   (some tools only)
# The comparison tools are needed only here, so this script installs them, not the set-up.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
export KESTRIX=${KESTRIX:-$root/build/kestrix}
export PHYSICAL=${PHYSICAL:-$root/build/bench/compare/physical_read}
export WORK=${WORK:-${TMPDIR:-/tmp}/kestrix-compare}
export REPS=${REPS:-3}

for exe in "$KESTRIX" "$PHYSICAL"; do
  [[ -x "$exe" ]] || { echo "compare: no program at $exe (run make first)" >&2; exit 2; }
done

# isal gives `igzip -t`, the gzip layer's yardstick; strace counts reads (count_reads.sh).
tools=(unzip p7zip-full libarchive-tools time isal strace)
missing=()
for p in "${tools[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
  [[ "$status" == ii* ]] || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  echo "compare: installing ${missing[*]}" >&2
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

python3 "$here/make_corpora.py" "$WORK"
exec python3 "$here/compare.py"
