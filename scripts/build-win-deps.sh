#!/usr/bin/env bash
# Prepares the Windows cross build: installs mingw-w64 and Wine, and fills a prefix with the
# static libraries that Debian ships no mingw package for (bzip2, liblzma, libdeflate, isa-l,
# GoogleTest), built from Debian's own sources, plus the header-only libraries. Skips what is
# already there.
#
#   scripts/build-win-deps.sh [cache folder]    (default: build-win-deps beside this script's repo)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cache=${1:-$repo/build-win-deps}
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
prefix=$cache/prefix
toolchain=$repo/cmake/mingw-w64.cmake
jobs=${JOBS:-$(nproc)}
triple=x86_64-w64-mingw32
cc=$triple-gcc-posix
ar=$triple-ar

sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

installed() {
  local status
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null || true)
  [[ "$status" == ii* ]]
}

install_missing() {
  local missing=() p
  for p in "$@"; do installed "$p" || missing+=("$p"); done
  [[ ${#missing[@]} -eq 0 ]] && return 0
  echo "build-win-deps: installing ${missing[*]}" >&2
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The -win32 compiler variants lack std::thread; only the -posix ones are installed.
install_missing g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev \
  mingw-w64-tools wine wine64 dpkg-dev cmake ninja-build yasm autoconf automake libtool make \
  libcli11-dev nlohmann-json3-dev googletest libicu-dev

# apt-get source needs deb-src in the Debian sources file; the file is put back as it was.
sources_file=/etc/apt/sources.list.d/debian.sources
sources_backup=""
restore_sources() {
  if [[ -n "$sources_backup" ]]; then
    $sudo cp "$sources_backup" "$sources_file"
    rm -f "$sources_backup"
    sources_backup=""
  fi
}
trap restore_sources EXIT

fetch_source() {  # fetch_source <source package> <folder glob under $cache/src>
  local pkg=$1
  mkdir -p "$cache/src"
  if compgen -G "$cache/src/$2" >/dev/null; then return 0; fi
  if [[ -z "$sources_backup" && -f "$sources_file" ]] && ! grep -q '^Types:.*deb-src' "$sources_file"; then
    sources_backup=$(mktemp)
    cp "$sources_file" "$sources_backup"
    $sudo sed -i 's/^Types: deb$/Types: deb deb-src/' "$sources_file"
    $sudo apt-get update -qq
  fi
  if ! (cd "$cache/src" && apt-get source -qq "$pkg" >/dev/null 2>&1) || ! compgen -G "$cache/src/$2" >/dev/null; then
    echo "build-win-deps: cannot fetch Debian's source package $pkg" >&2
    exit 1
  fi
}

# static_library <library file> <object folder> <compiler flags...> -- <C files...>
# Compiles the files into one archive in the prefix, for libraries whose own build would also
# make programs or a shared library.
static_library() {
  local lib=$1 out=$2 flags=() f objs=()
  shift 2
  while [[ $1 != -- ]]; do flags+=("$1"); shift; done
  shift
  mkdir -p "$out" "$prefix/lib" "$prefix/include"
  for f in "$@"; do
    $cc -O2 "${flags[@]}" -c "$f" -o "$out/$(basename "$f" .c).o"
    objs+=("$out/$(basename "$f" .c).o")
  done
  rm -f "$prefix/lib/$lib"
  $ar rcs "$prefix/lib/$lib" "${objs[@]}"
}

build_bzip2() {
  [[ -f $prefix/lib/libbz2.a ]] && return 0
  fetch_source bzip2 'bzip2-[0-9]*/'
  local src f files=()
  src=$(compgen -G "$cache/src/bzip2-[0-9]*/" | head -n1)
  # The library is these seven files; Debian's Makefile would also try a shared library.
  for f in blocksort huffman crctable randtable compress decompress bzlib; do files+=("$src/$f.c"); done
  static_library libbz2.a "$cache/obj/bzip2" -D_FILE_OFFSET_BITS=64 -- "${files[@]}"
  cp "$src/bzlib.h" "$prefix/include/"
}

build_lzma() {
  [[ -f $prefix/lib/liblzma.a ]] && return 0
  fetch_source xz-utils 'xz-utils-[0-9]*/'
  local src out
  src=$(compgen -G "$cache/src/xz-utils-[0-9]*/" | head -n1)
  out=$cache/obj/xz
  cmake -S "$src" -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKESTRIX_WIN_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF >/dev/null
  cmake --build "$out" --target liblzma -j "$jobs" >/dev/null
  mkdir -p "$prefix/lib" "$prefix/include"
  cp "$out/liblzma.a" "$prefix/lib/"
  cp -r "$src/src/liblzma/api/lzma.h" "$src/src/liblzma/api/lzma" "$prefix/include/"
}

build_libdeflate() {
  [[ -f $prefix/lib/libdeflate.a ]] && return 0
  fetch_source libdeflate 'libdeflate-[0-9]*/'
  local src
  src=$(compgen -G "$cache/src/libdeflate-[0-9]*/" | head -n1)
  # The library is its lib/ sources; its Makefile would also build programs and a DLL.
  static_library libdeflate.a "$cache/obj/libdeflate" -I"$src" -- "$src"/lib/*.c "$src"/lib/x86/*.c
  cp "$src/libdeflate.h" "$prefix/include/"
}

build_isal() {
  [[ -f $prefix/lib/libisal.a ]] && return 0
  fetch_source libisal 'libisal-[0-9]*/'
  local src out
  src=$(compgen -G "$cache/src/libisal-[0-9]*/" | head -n1)
  out=$cache/obj/isal
  rm -rf "$out"
  cp -r "$src" "$out"
  # Its autotools build knows mingw; for it the x86 kernels are assembled by yasm in win64 format.
  (cd "$out" && ./autogen.sh >/dev/null 2>&1 &&
    ./configure -q --host=$triple --prefix="$prefix" --enable-static --disable-shared \
      CC=$cc AR=$ar >/dev/null &&
    make -j "$jobs" >/dev/null 2>&1 && make install >/dev/null 2>&1) ||
    { echo "build-win-deps: isa-l did not build (see $out)" >&2; exit 1; }
}

build_gtest() {
  [[ -f $prefix/lib/libgtest.a ]] && return 0
  local out=$cache/obj/googletest
  cmake -S /usr/src/googletest -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DKESTRIX_WIN_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$out" -j "$jobs" >/dev/null
  cmake --install "$out" >/dev/null
}

copy_headers() {
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  # Header-only libraries: their headers and package files, never /usr/include as a whole.
  [[ -d $prefix/include/CLI ]] || cp -r /usr/include/CLI "$prefix/include/"
  [[ -d $prefix/include/nlohmann ]] || cp -r /usr/include/nlohmann "$prefix/include/"
  [[ -d $prefix/share/cmake/CLI11 ]] || cp -r /usr/share/cmake/CLI11 "$prefix/share/cmake/"
  [[ -d $prefix/share/cmake/nlohmann_json ]] || cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
  # ICU's C headers only declare the case functions that Windows' own icu.dll exports;
  # nothing of ICU is linked.
  [[ -d $prefix/include/unicode ]] || cp -r /usr/include/unicode "$prefix/include/"
}

build_bzip2
build_lzma
build_libdeflate
build_isal
build_gtest
copy_headers
restore_sources
