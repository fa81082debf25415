#!/usr/bin/env bash
# desktop_window.sh BINDIR ENTRY EXAMPLES CLOSE_WINDOW SHOTS
# The installed program as the desktop starts it for a file: `gio launch` runs its desktop entry
# ENTRY on an example, with BINDIR first on the PATH; the window shows the file's row. A second
# launch on another file hands it to that window, which checks it, and no second window opens.
# Needs an X display and a session bus of its own (xvfb-run inside dbus-run-session). The
# window's pixels decide; the screenshots stay in SHOTS.
set -euo pipefail
bindir=$1 entry=$2 examples=$3 close_window=$4 shots=$5

[[ -n ${DBUS_SESSION_BUS_ADDRESS:-} ]] || { echo "desktop window: no session bus"; exit 77; }
label="desktop window" needs_tools=gio
source "$(dirname "$0")/../support/window_shots.sh"
stop_programs() { [[ -n $window ]] && "$close_window" "$window" 2>/dev/null; }
# The program's windows on this display, which is ours alone.
windows() { xdotool search --onlyvisible --name '^Kestrix Guard$' 2>/dev/null || true; }
launch() { PATH="$bindir:$PATH" gio launch "$entry" "$1" || fail "gio launch $1 failed"; }

# wait_for SECONDS WHAT CONDITION...
wait_for() {
  local seconds=$1 what=$2
  shift 2
  for ((i = 0; i < seconds * 5; i++)); do
    "$@" && return 0
    sleep 0.2
  done
  fail "no $what after ${seconds}s"
}
window_up() { window=$(windows | head -n 1); [[ -n $window ]]; }

# The check of one file: the risky file's row, then the passed file's, each with its dot in the
# list besides the one of its count above the list.
risky_row() { shoot && (($(pixels_of "$risk") > 2 * $(pixels_of "$passed"))); }
passed_row() { shoot && (($(pixels_of "$passed") > 2 * $(pixels_of "$risk"))); }

launch "$examples/batch/unpacks_outside.xktc"
wait_for 60 "window" window_up
wait_for 60 "row of the launched file" risky_row
cp "$work/shot.png" "$shots/launched.png"
first=$window

launch "$examples/batch/2026-11/scan2.xktb"
wait_for 60 "row of the second file in the same window" passed_row
cp "$work/shot.png" "$shots/second.png"
[[ $(windows) == "$first" ]] || fail "the second launch opened windows $(windows | tr '\n' ' ')"

"$close_window" "$window" || fail "could not ask the window to close"
window=""
for ((i = 0; i < 150; i++)); do
  [[ -z $(windows) ]] && break
  sleep 0.2
done
[[ -z $(windows) ]] && echo "desktop window: launched through its desktop entry, the second launch went to the same window"
[[ -z $(windows) ]] || fail "the window is still open 30s after it was asked to close"
