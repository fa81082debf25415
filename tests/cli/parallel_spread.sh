#!/usr/bin/env bash
# The spread of docs/pipelines.md, run locally: a share cut into lists of a few names, each list
# checked by its own kestrix under GNU parallel, the JSON Lines merged, must hold exactly the rows
# of one run over the whole share, and the merged summary its counts and exit code.
set -euo pipefail
kestrix=$(realpath "$1")
examples=$(realpath "$2")
command -v parallel >/dev/null && command -v jq >/dev/null || { echo "needs GNU parallel and jq"; exit 77; }

share=$(mktemp -d)
trap 'rm -rf "$share"' EXIT
# Folders of several depths and widths, project folders among them, and a file of another type.
for copy in a b/c b/d/e/f g; do
  mkdir -p "$share/$copy"
  cp -r "$examples"/. "$share/$copy/"
done
for i in $(seq 1 17); do cp "$examples/housing_v3.xktc" "$share/g/wide_$i.xktc"; done

# The names as the documentation lists them: NORLITH types only, project folders left to their
# project file, which brings them.
list_share() {
  find . \( -name '\[kt-project\] *' -o -name '\[kt-data\] *' \) -prune -o -type f \
    \( -iname '*.ktl' -o -iname '*.xkt[cbejrt]' -o -iname '*.mktl' -o -iname '*.ktarchive' \
       -o -iname '*.preset' -o -iname '*.ktsettings' -o -iname '*.gsd' -o -iname '*.rer' \) -printf '%P\0'
}

rows() { jq -c 'select(.type == "file") | [.file, .status, .file_type, .size_bytes, (.findings | map(.code))]' | sort; }

cd "$share"
one=$("$kestrix" folder . -r -f jsonl 2>/dev/null || true)
spread=$(list_share | parallel --null --pipe --recend '\0' -N 4 "$kestrix" files-from -0 - -f jsonl 2>/dev/null || true)

jobs=$(jq -s '[.[] | select(.type == "summary")] | length' <<<"$spread")
(( jobs > 1 )) || { echo "the list was not spread: $jobs job"; exit 1; }
diff <(rows <<<"$one") <(rows <<<"$spread") || { echo "the spread rows differ from one run's"; exit 1; }

# The merged summary, as the documentation computes it.
merge='[.[] | select(.type == "summary")]
| {files: (map(.files) | add),
   security_check_passed: (map(.security_check_passed) | add),
   potential_risk_detected: (map(.potential_risk_detected) | add),
   check_not_required: (map(.check_not_required) | add),
   check_not_possible: (map(.check_not_possible) | add)}
| .exit_code = (if .files == 0 then 4 elif .potential_risk_detected > 0 then 1
                elif .check_not_possible > 0 then 3 else 0 end)'
merged=$(jq -s -c "$merge" <<<"$spread")
want=$(jq -c 'select(.type == "summary") | del(.type, .other_types)' <<<"$one")
[[ "$merged" == "$want" ]] || { echo "merged summary $merged, one run $want"; exit 1; }
echo "spread over $jobs jobs: $(rows <<<"$spread" | wc -l) rows as one run has them"
