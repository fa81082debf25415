#!/bin/sh
# Renders the header logo from its SVG source; run after changing the SVG and commit both.
# Twice the displayed 48 px, so that it stays sharp on scaled screens.
set -eu
cd "$(dirname "$0")"
rsvg-convert --width 96 --height 96 --format png --output kestrix-logo.png kestrix-logo.svg
