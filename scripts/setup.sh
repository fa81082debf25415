#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running the window need.
# Costs a dpkg query when everything is present, so the Makefile can call it every time.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  zlib1g-dev libbz2-dev liblzma-dev libdeflate-dev libisal-dev libicu-dev
  libcli11-dev nlohmann-json3-dev libgtest-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libglib2.0-dev-bin
  fonts-noto-core fonts-noto-extra librsvg2-bin
  xvfb xauth dbus-x11 xdotool imagemagick libxtst-dev
  nodejs
  zip unzip xz-utils bzip2 gzip
  clang-19 libclang-rt-19-dev time
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
  [[ "$status" == ii* ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
