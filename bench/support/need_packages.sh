# Sourced by benchmark scripts: installs the Debian packages named as arguments that are
# missing. Only the benchmarks need them, so they install them, not the set-up.
need_packages() {
  local missing=() p status sudo=""
  for p in "$@"; do
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
    [[ "$status" == ii* ]] || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
