#!/usr/bin/env bash
# Checks that two builds of kestrix give every file the same status: the crafted fuzz seeds and
# the shared real files beside the checkout (each as a container and as a plain project file),
# mutants of them, the examples, and the side-by-side and hostile corpora where they were built. Both run with
# FLAGS (default -d: each row's findings too). Prints one line per set and the differing rows;
# exits 1 when any row differs.
#   bench/compare/same_statuses.sh OLD_KESTRIX NEW_KESTRIX [corpora folder]
set -euo pipefail
old=${1:?old kestrix}
new=${2:?new kestrix}
corpora=${3:-${TMPDIR:-/tmp}/kestrix-compare}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$root/fuzz/make_seeds.py" "$work/seeds" "$root/../shared/corpus" >/dev/null
mkdir -p "$work/crafted"
for f in "$work"/seeds/walk_archive/* "$work"/seeds/check_source/*; do
  base=$(basename "$f")
  cp "$f" "$work/crafted/$base.xktc"
  cp "$f" "$work/crafted/$base.ktl"
done

# Mutants of the crafted and shared containers: a few bytes changed anywhere, so that damaged
# streams, headers and directories of every kind are judged by both builds.
mkdir -p "$work/mutated"
python3 - "$work/seeds/walk_archive" "$work/mutated" <<'PY'
import pathlib, random, sys
rng = random.Random(22)
for f in sorted(pathlib.Path(sys.argv[1]).iterdir()):
    data = f.read_bytes()
    for k in range(8 if data else 0):
        b = bytearray(data)
        for _ in range(rng.randrange(1, 4)):
            b[rng.randrange(len(b))] ^= 1 << rng.randrange(8)
        (pathlib.Path(sys.argv[2]) / f"{f.name}.{k}.xktc").write_bytes(bytes(b))
PY

sets=("$work/crafted" "$work/mutated" "$root/examples")
hostile=${HOSTILE:-${TMPDIR:-/tmp}/kestrix-hostile}
[[ -d "$hostile" ]] && sets+=("$hostile")
for c in small_tree small_tree_100k xml_2000 nested_200 nested_600 gzip_wrapped gzip_49m gzip_ratio_10 deflated_264m stored_1g deflated_1g \
         stored_large_1g out_of_order_264m gapped directory_front directory_middle shuffled_gapped; do
  [[ -d "$corpora/$c" ]] && sets+=("$corpora/$c")
done

differ=0
for dir in "${sets[@]}"; do
  "$old" folder "$dir" -r ${FLAGS--d} -o "$work/old.csv" >/dev/null 2>&1 || true
  "$new" folder "$dir" -r ${FLAGS--d} -o "$work/new.csv" >/dev/null 2>&1 || true
  rows=$(($(wc -l <"$work/old.csv") - 1))
  if cmp -s "$work/old.csv" "$work/new.csv"; then
    echo "same    $rows rows  $dir"
  else
    echo "DIFFER  $rows rows  $dir"
    diff "$work/old.csv" "$work/new.csv" | head -20 || true
    differ=1
  fi
done
exit $differ
