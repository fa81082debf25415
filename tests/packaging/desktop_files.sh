#!/usr/bin/env bash
# desktop_files.sh ROOT EXAMPLES
# The installed package's desktop files as a GNOME desktop sees them, in the dpkg root ROOT: after
# what shared-mime-info's and desktop-file-utils' triggers run on install, the examples have our
# MIME types and our desktop entry opens them. The triggers' output is removed again at the end,
# as the triggers' packages do when ours goes.
set -euo pipefail
root=$1 examples=$2
share=$root/usr/share
fail() { echo "desktop files: $*" >&2; exit 1; }
for tool in update-mime-database update-desktop-database xdg-mime gio; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done

home=$(mktemp -d)
cleanup() {
  rm -rf "$home"
  find "$share/mime" -mindepth 1 -maxdepth 1 ! -name packages -exec rm -rf {} +
  rm -f "$share/applications/mimeinfo.cache"
}
trap cleanup EXIT
# Nothing of this machine's user settings, only its system folders behind the root's.
desktop() {
  env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CONFIG_DIRS="$home/etc" \
      XDG_DATA_DIRS="$share:/usr/share" XDG_CURRENT_DESKTOP=GNOME "$@"
}
desktop update-mime-database "$share/mime"
desktop update-desktop-database "$share/applications"

# Upper case as a mail program may save it, and a plain ZIP that must stay a ZIP.
cp "$examples/housing_v3.xktc" "$home/SCAN.XKTC"
cp "$examples/housing_v3.xktc" "$home/plain.zip"
while IFS="|" read -r file want; do
  got=$(desktop xdg-mime query filetype "$file")
  [[ $got == "$want" ]] || fail "$file has the type '$got', not $want"
done <<LIST
$examples/housing_v3.xktc|application/x-norlith-data
$examples/batch/2026-11/scan2.xktb|application/x-norlith-data
$home/SCAN.XKTC|application/x-norlith-data
$examples/housing.ktl|application/x-norlith-project
$examples/[kt-project] housing/housing.ktsettings|application/x-norlith-settings
$home/plain.zip|application/zip
LIST
for type in application/x-norlith-data application/x-norlith-project application/x-norlith-settings; do
  got=$(desktop xdg-mime query default "$type")
  [[ $got == org.kestrix.Guard.desktop ]] || fail "$type opens with '$got'"
done
echo "desktop files: the examples have our types, and our desktop entry opens them"
