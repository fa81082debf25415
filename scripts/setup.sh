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
  zip unzip xz-utils bzip2 gzip parallel jq git
  clang-19 libclang-rt-19-dev time
)

# The official SARIF validator, which the tests run on the reports; npm's own copy, pinned.
# Installed into the tree, like a build (never committed); its check costs one file test.
sarif_version=5.7.0
sarif_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build-tools/sarif-multitool"
install_sarif_validator() {
  local tool="$sarif_dir/node_modules/@microsoft/sarif-multitool-linux"
  [[ -f "$tool/package.json" ]] && grep -q "\"version\": \"$sarif_version\"" "$tool/package.json" && return 0
  echo "setup: installing @microsoft/sarif-multitool-linux@$sarif_version" >&2
  mkdir -p "$sarif_dir"
  npm install --prefix "$sarif_dir" --no-audit --no-fund --no-save --loglevel=error \
    "@microsoft/sarif-multitool-linux@$sarif_version" >/dev/null
  # Its own install step only marks the program executable; newer npm skips such steps.
  chmod u+x "$tool/Sarif.Multitool"
}

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
  [[ "$status" == ii* ]] || missing+=("$p")
done
# Node's own builds bring npm with them; Debian's nodejs has it as a package of its own.
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [[ ${#missing[@]} -eq 0 ]]; then
  install_sarif_validator
  exit 0
fi

sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
install_sarif_validator
