#!/usr/bin/env bash
# shipped_window.sh PROGRAM EXAMPLES CLOSE_WINDOW SHOTS
# The program as a user meets it, judged from outside its process on the X display it is given
# (the tests run it under xvfb-run): started without arguments it keeps running and its window
# shows the page; a folder typed into the folder dialog and checked fills the list with rows;
# closed as a window manager closes it, it ends with exit code 0. The window's pixels decide:
# the page's own colours in the header and the form, the status colours in the rows. The
# screenshots stay in SHOTS (page.png, rows.png, and last.png when a step fails) to be looked at.
set -euo pipefail
program=$1 examples=$2 close_window=$3 shots=$4

label="shipped window"
source "$(dirname "$0")/../support/window_shots.sh"
pid=""
stop_programs() { [[ -n $pid ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; }

# Places in the window's fixed 1034 × 1000 layout, in pixels from its top left corner.
browse_at=(865 148) check_at=(954 148)

# Bounded waits: each step polls until its condition holds or its time is up; none measures speed.
running() { kill -0 "$pid" 2>/dev/null; }
# The ended program's exit code, into $status.
reap() {
  status=0
  wait "$pid" || status=$?
  pid=""
}

page_shown() {
  shoot || return 1
  (($(pixels_of "$accent") >= 1000 && $(pixels_of "$panel") >= 100000))
}

rows_shown() {
  shoot || return 1
  (($(pixels_of "$risk") >= 50 && $(pixels_of "$not_possible") >= 50 && $(pixels_of "$passed") >= 50))
}

# wait_for SECONDS WHAT CONDITION...
wait_for() {
  local seconds=$1 what=$2
  shift 2
  for ((i = 0; i < seconds * 5; i++)); do
    if ! running; then
      reap
      fail "the program ended by itself while waiting for $what (exit $status)"
    fi
    "$@" && return 0
    sleep 0.2
  done
  fail "no $what after ${seconds}s"
}

# The program's visible windows: its main window first, then a dialog it opened.
visible_windows() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true; }
main_window_up() { window=$(visible_windows | head -n 1); [[ -n $window ]]; }
dialog_up() { dialog=$(visible_windows | grep -vx "$window" | head -n 1); [[ -n $dialog ]]; }
dialog_gone() { [[ -z $(visible_windows | grep -vx "$window") ]]; }

mkdir "$work/batch"
cp -R "$examples"/. "$work/batch/"

"$program" 2>"$work/stderr" &
pid=$!

wait_for 60 "window" main_window_up
[[ $(xdotool getwindowname "$window") == "Kestrix Guard" ]] || fail "the window is called $(xdotool getwindowname "$window")"
wait_for 60 "page in the window (header and form)" page_shown
# Before any check the list holds no rows, so the status colours below come from the check.
(($(pixels_of "$risk") == 0 && $(pixels_of "$passed") == 0)) || fail "status colours before any check"
cp "$work/shot.png" "$shots/page.png"

# Pick the folder as a user does: Browse, then type its path into the dialog's location field.
xdotool mousemove --window "$window" "${browse_at[@]}" click 1
wait_for 30 "folder dialog" dialog_up
xdotool windowfocus "$dialog" 2>/dev/null || true
# Leave the dialog's list of recent files for a real folder: only there does Enter accept a typed path.
xdotool key --clearmodifiers alt+Home
sleep 0.5
# The first Enter opens the typed folder in the dialog, the second chooses it. The field completes
# names as it is typed; on a busy machine the completion can lag behind the keys and garble the
# path, which then names no folder and leaves the dialog open: type it again.
type_folder() {
  xdotool key --clearmodifiers ctrl+l
  sleep 0.5
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 100 "$1"
  sleep 0.5
  xdotool key Return
  sleep 1
  dialog_gone || xdotool key Return
}
for attempt in 1 2 3; do
  type_folder "$work/batch"
  for ((i = 0; i < 25; i++)); do
    dialog_gone && break 2
    sleep 0.2
  done
done
wait_for 10 "end of the folder dialog" dialog_gone

xdotool mousemove --window "$window" "${check_at[@]}" click 1
wait_for 60 "rows of the checked folder in the list" rows_shown
cp "$work/shot.png" "$shots/rows.png"

close_and_await_exit
reap
((status == 0)) || fail "exit code $status after the window closed"
grep -q "error while running" "$work/stderr" && fail "it reported an error"
echo "shipped window: page shown, folder checked, rows listed, closed with exit code 0 ($program)"
