#!/usr/bin/env bash
# drop_window.sh PROGRAM DRAG_SOURCE EXAMPLES CLOSE_WINDOW SHOTS
# Drops on the shipped program's window as a user drops from a file manager, with the pointer
# of the X display it is given (xvfb-run): a folder dragged over the window shows the drop frame
# and, dropped, is checked; text dropped is refused in words and leaves the list as it was.
# DRAG_SOURCE stands in for the file manager. The window's pixels decide; screenshots stay in SHOTS.
set -euo pipefail
program=$1 drag_source=$2 examples=$3 close_window=$4 shots=$5

label="drop window"
source "$(dirname "$0")/../support/window_shots.sh"
pid="" source_pid=""
stop_programs() {
  [[ -n $source_pid ]] && kill "$source_pid" 2>/dev/null && wait "$source_pid" 2>/dev/null
  [[ -n $pid ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
}
running() { kill -0 "$pid" 2>/dev/null; }
wait_for() {
  local seconds=$1 what=$2
  shift 2
  for ((i = 0; i < seconds * 5; i++)); do
    running || fail "the program ended by itself while waiting for $what"
    "$@" && return 0
    sleep 0.2
  done
  fail "no $what after ${seconds}s"
}
main_window_up() { window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1); [[ -n $window ]]; }
page_shown() { shoot && (($(pixels_of "$panel") >= 100000)); }
# The frame veils the whole window but a margin of 8 pixels.
frame_shown() { shoot && (($(pixels_of "$panel") < 30000)); }
rows_shown() { shoot && (($(pixels_of "$risk") >= 50 && $(pixels_of "$passed") >= 50)); }

# drag KIND ITEM: from a source window beside the main one (no window manager places them) to
# the middle of the main window, in steps as a hand moves; the frame must show before the drop.
drag() {
  "$drag_source" 1060 100 "$1" "$2" &
  source_pid=$!
  for ((i = 0; i < 50; i++)); do
    [[ -n $(xdotool search --onlyvisible --pid "$source_pid" 2>/dev/null) ]] && break
    sleep 0.2
  done
  xdotool mousemove 1150 200 mousedown 1
  for x in 1140 1120 1100 1000 900 700 500; do
    xdotool mousemove "$x" 400
    sleep 0.1
  done
  wait_for 10 "drop frame while dragging $1" frame_shown
  xdotool mouseup 1
}
# The window reads a drop's data from its source after the button is up: the source stays
# until the drop has been handled.
end_drag() {
  kill "$source_pid" 2>/dev/null || true
  wait "$source_pid" 2>/dev/null || true
  source_pid=""
}

mkdir "$work/batch"
cp -R "$examples/batch"/. "$work/batch/"

"$program" 2>"$work/stderr" &
pid=$!
wait_for 60 "window" main_window_up
wait_for 60 "page in the window" page_shown

drag uris "file://$work/batch"
wait_for 60 "rows of the dropped folder" rows_shown
end_drag
cp "$work/shot.png" "$shots/dropped.png"
risk_before=$(pixels_of "$risk") passed_before=$(pixels_of "$passed")

drag text "just some text"
# The refusal's error icon joins the status bar; the rows stay as they were.
refused() { shoot && (($(pixels_of "$risk") > risk_before + 100 && $(pixels_of "$passed") == passed_before)); }
wait_for 20 "refusal of the dropped text" refused
end_drag
cp "$work/shot.png" "$shots/refused.png"

close_and_await_exit
status=0
wait "$pid" || status=$?
pid=""
((status == 0)) || fail "exit code $status after the window closed"
echo "drop window: a dropped folder was checked, dropped text refused ($program)"
