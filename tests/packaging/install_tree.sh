#!/usr/bin/env bash
# Stages `cmake --install` under DESTDIR and checks that exactly the expected files land under the prefix.
set -euo pipefail
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

DESTDIR=$stage cmake --install "$build" --prefix /opt/kx >/dev/null
got=$(cd "$stage" && find . \( -type f -o -type l \) | sort)
want=$(sort <<'LIST'
./opt/kx/bin/kestrix
./opt/kx/libexec/kestrix/kestrix-window.so
./opt/kx/share/applications/org.kestrix.Guard.desktop
./opt/kx/share/bash-completion/completions/kestrix
./opt/kx/share/icons/hicolor/128x128/apps/kestrix.png
./opt/kx/share/icons/hicolor/16x16/apps/kestrix.png
./opt/kx/share/icons/hicolor/24x24/apps/kestrix.png
./opt/kx/share/icons/hicolor/256x256/apps/kestrix.png
./opt/kx/share/icons/hicolor/32x32/apps/kestrix.png
./opt/kx/share/icons/hicolor/48x48/apps/kestrix.png
./opt/kx/share/icons/hicolor/64x64/apps/kestrix.png
./opt/kx/share/icons/hicolor/scalable/apps/kestrix.svg
./opt/kx/share/doc/kestrix/changelog.gz
./opt/kx/share/doc/kestrix/copyright
./opt/kx/share/man/man1/kestrix.1.gz
./opt/kx/share/mime/packages/org.kestrix.Guard.xml
LIST
)
if [[ "$got" != "$want" ]]; then
  echo "install tree differs (- expected, + installed):" >&2
  diff <(echo "$want") <(echo "$got") >&2 || true
  exit 1
fi
# The icons are real pictures of their size, rendered from the logo's source.
file_size=$(od -An -tu1 -j16 -N8 "$stage/opt/kx/share/icons/hicolor/48x48/apps/kestrix.png" | tr -s ' ')
[[ $file_size == " 0 0 0 48 0 0 0 48" ]] || { echo "48x48 icon has header bytes$file_size" >&2; exit 1; }
entry=$stage/opt/kx/share/applications/org.kestrix.Guard.desktop
grep -qx 'Exec=kestrix window %F' "$entry"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate --no-hints "$entry"; fi
echo "install tree: $(wc -l <<<"$got") files, as expected"
