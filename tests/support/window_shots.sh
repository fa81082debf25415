# Sourced by the tests that judge a window by its pixels, after they set `label` (their name in
# messages) and `shots` (where screenshots stay). Gives `work`, a temporary folder removed at
# the end (after the caller's `stop_programs`, if it defines one), and the helpers below; the
# caller sets `window` to the X window it judges. Without its tools (`needs_tools` names more
# than the screenshot ones) or a display a test cannot judge anything, and is skipped.
for tool in xdotool import convert ${needs_tools:-}; do
  command -v "$tool" >/dev/null || { echo "$label: $tool is missing (scripts/setup.sh installs it)"; exit 77; }
done
[[ -n ${DISPLAY:-} ]] || { echo "$label: no X display"; exit 77; }

work=$(mktemp -d)
window=""
stop_and_clean() {
  if declare -F stop_programs >/dev/null; then stop_programs || true; fi
  rm -rf "$work"
}
trap stop_and_clean EXIT
mkdir -p "$shots"
rm -f "$shots"/*.png

# The page's colours (ui/tessera/styles.css): the accent of the logo, tabs and Check button, the
# header's and form's background; and the dots of three of the four statuses (a risk's is also
# the error icon's colour).
accent='#007496' panel='#F3F3F3' risk='#F44336' not_possible='#ED8B00' passed='#509E2F'

fail() {
  echo "$label: $*" >&2
  [[ -s $work/shot.png ]] && cp "$work/shot.png" "$shots/last.png" && echo "$label: last screenshot $shots/last.png" >&2
  [[ -s $work/stderr ]] && sed 's/^/  program: /' "$work/stderr" >&2
  exit 1
}

# How many pixels of the window's last screenshot have exactly this colour.
pixels_of() {
  convert "$work/shot.png" -format %c histogram:info:- | awk -v c="$1" 'toupper($3) == c { n = $1 + 0 } END { print n + 0 }'
}

# A capture of a window that goes away meanwhile may never return.
shoot() { timeout 10 import -window "$window" "$work/shot.png" 2>/dev/null; }

# Asks the window to close as its close button would and waits for the program to end; the
# caller defines `running` and reaps the program afterwards.
close_and_await_exit() {
  local i
  "$close_window" "$window" || fail "could not ask the window to close"
  for ((i = 0; i < 150; i++)); do
    running || break
    sleep 0.2
  done
  running && fail "still running 30s after its window was asked to close"
  return 0
}
