#!/usr/bin/env bash
# package_round_trip.sh BUILD SOURCE CLOSE_WINDOW SHOTS [NAME=VALUE...]
# Builds the Debian package from a build tree, installs it into a fresh dpkg root,
# runs the installed program and its window (with the settings NAME=VALUE in its environment),
# removes the package and checks that nothing is left.
set -euo pipefail
build=$1 source=$2 close_window=$3 shots=$4
window_env=("${@:5}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/pkg" >/dev/null)
deb=$(ls "$work"/pkg/*.deb)

fail() { echo "package round trip: $*" >&2; exit 1; }
[[ $(dpkg-deb -f "$deb" Version) == 2026.12.8 ]] || fail "version is $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libc6* ]] || fail "runtime dependencies not found: '$depends'"
# The symbols stripped from the package's binaries go into its -dbgsym companion.
dbgsym=$(ls "$work"/pkg/kestrix-dbgsym_*.ddeb 2>/dev/null) || fail "no kestrix-dbgsym package beside it"
[[ $(dpkg-deb -f "$dbgsym" Depends) == "kestrix (= 2026.12.8)" ]] || fail "dbgsym depends on $(dpkg-deb -f "$dbgsym" Depends)"
# Debian's own checks: no error and no warning (its notes of information are no faults).
command -v lintian >/dev/null || fail "lintian is missing (scripts/setup.sh installs it)"
tags=$(lintian --tag-display-limit 0 "$deb" 2>/dev/null || true)
faults=$(grep -E '^[EW]: ' <<<"$tags" || true)
[[ -z $faults ]] || fail "lintian reports:"$'\n'"$faults"

root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
# The fresh root holds none of the libraries; the program runs on this machine's.
dpkg --root="$root" --force-depends --log=/dev/null -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "install failed"; }
installed=$root/usr/bin/kestrix
[[ -x $installed ]] || fail "no usr/bin/kestrix after install"

"$installed" --help >/dev/null || fail "--help exited $?"
bash "$source/tests/packaging/desktop_files.sh" "$root" "$source/examples" || fail "the desktop does not know our files"
want=0; "$build/kestrix" folder "$source/examples" -r >/dev/null 2>&1 || want=$?
got=0; "$installed" folder "$source/examples" -r >/dev/null 2>&1 || got=$?
[[ $got == "$want" ]] || fail "examples exit code $got, the build's own binary gives $want"

# Without a display the installed window module is found and loaded, and only the display is missing.
window=$(env -u DISPLAY -u WAYLAND_DISPLAY "$installed" 2>&1 >/dev/null || true)
[[ $window == "error while running Kestrix Guard: cannot open the display" ]] || fail "window start said: $window"
# On a display its window shows the page and checks a folder, as the built program's does.
shown=0
env "${window_env[@]}" dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" bash "$source/tests/gui/shipped_window.sh" "$installed" "$source/examples" \
  "$close_window" "$shots" || shown=$?
((shown == 0 || shown == 77)) || fail "the installed program's window failed (screenshots in $shots)"
# Started through its desktop entry on a file, as a file manager starts it, and again on another.
launched=0
env "${window_env[@]}" dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" \
  bash "$source/tests/packaging/desktop_window.sh" "$root/usr/bin" "$root/usr/share/applications/org.kestrix.Guard.desktop" \
  "$source/examples" "$close_window" "$shots/desktop" || launched=$?
((launched == 0 || launched == 77)) || fail "the window started through the desktop entry failed (screenshots in $shots/desktop)"

dpkg --root="$root" --force-depends --log=/dev/null -r kestrix >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "removal failed"; }
left=$(find "$root" -mindepth 1 -not -path "$root/var/lib/dpkg*" -type f)
[[ -z $left ]] || fail "files left after removal: $left"
echo "package round trip: installed, ran (exit $got) and removed $(basename "$deb")"
