#!/usr/bin/env bash
# Builds what the Windows build links, from Debian's own source packages, with mingw-w64,
# into a cache that later runs reuse: Qt 6 base (the modules the tool links), QScintilla,
# Lua 5.4, hidapi (its Windows backend) and GoogleTest.
#   tools/windows/deps.sh [qt|qscintilla|lua|hidapi|gtest ...]   (all of them without arguments)
# A part whose stamp file exists is skipped; remove the cache folder to start over.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${PADEX_WINDOWS_CACHE:-$HOME/.cache/padex-windows}
prefix=$cache/prefix
jobs=${PADEX_WINDOWS_JOBS:-6}
toolchain=$here/mingw-toolchain.cmake
export PADEX_WINDOWS_PREFIX=$prefix
mkdir -p "$cache/src" "$prefix"

# apt-get source needs a deb-src entry for bookworm main: one beside the system's own entry,
# from the same mirror.
ensure_deb_src() {
  local list=/etc/apt/sources.list.d/padex-deb-src.sources sudo=()
  [ -f "$list" ] && return 0
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  local uri
  uri=$(grep -hm1 -oE '^URIs: *[^ ]+' /etc/apt/sources.list.d/debian.sources 2>/dev/null |
        awk '{print $2}')
  [ -n "$uri" ] || uri=http://deb.debian.org/debian
  printf 'Types: deb-src\nURIs: %s\nSuites: bookworm\nComponents: main\nSigned-By: %s\n' \
    "$uri" /usr/share/keyrings/debian-archive-keyring.gpg | "${sudo[@]}" tee "$list" >/dev/null
  "${sudo[@]}" apt-get update -qq
}

# Unpacks a Debian source package into $cache/src/<dir> once.
source_package() {  # source_package <package> <dir>
  local pkg=$1 dir=$cache/src/$2
  [ -d "$dir" ] && return 0
  ensure_deb_src
  (cd "$cache/src" && apt-get source -q --download-only "$pkg" >/dev/null 2>&1 &&
   dpkg-source -q -x "$(ls -t "$pkg"_*.dsc | head -1)" "$2" >/dev/null 2>&1)
}

done_stamp() { [ -f "$cache/$1.done" ]; }
stamp() { touch "$cache/$1.done"; }

build_qt() {
  done_stamp qt && return 0
  source_package qt6-base qtbase
  # Debian's own Qt (the same release) serves as the host tools: moc, rcc, uic. Tablet
  # input is left out: Debian's source package carries no wintab header. No OpenGL, and so
  # none loaded at run time either (dynamicgl would not build without it).
  cmake -S "$cache/src/qtbase" -B "$cache/build/qtbase" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++ \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF \
    -DFEATURE_openssl=OFF -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_zstd=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_dynamicgl=OFF
  cmake --build "$cache/build/qtbase" -j "$jobs"
  cmake --install "$cache/build/qtbase" >/dev/null
  stamp qt
}

build_qscintilla() {
  done_stamp qscintilla && return 0
  source_package qscintilla2 qscintilla
  cmake -S "$here/qscintilla" -B "$cache/build/qscintilla" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQSCINTILLA_SOURCE="$cache/src/qscintilla" >/dev/null
  cmake --build "$cache/build/qscintilla" -j "$jobs"
  cmake --install "$cache/build/qscintilla" >/dev/null
  stamp qscintilla
}

build_lua() {
  done_stamp lua && return 0
  source_package lua5.4 lua
  # The library is every file of src/ but the two programs; its makefile would build those.
  local out=$cache/build/lua
  rm -rf "$out" && mkdir -p "$out" "$prefix/include/lua5.4" "$prefix/lib"
  local objs=()
  for c in "$cache/src/lua/src"/*.c; do
    case $(basename "$c") in lua.c | luac.c) continue ;; esac
    x86_64-w64-mingw32-gcc-posix -O2 -std=gnu99 -DLUA_COMPAT_5_3 -c "$c" \
      -o "$out/$(basename "$c" .c).o"
    objs+=("$out/$(basename "$c" .c).o")
  done
  x86_64-w64-mingw32-ar rcs "$prefix/lib/liblua5.4.a" "${objs[@]}"
  cp "$cache/src/lua/src"/{lua.h,luaconf.h,lualib.h,lauxlib.h,lua.hpp} "$prefix/include/lua5.4/"
  stamp lua
}

build_hidapi() {
  done_stamp hidapi && return 0
  source_package hidapi hidapi
  cmake -S "$cache/src/hidapi" -B "$cache/build/hidapi" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF >/dev/null
  cmake --build "$cache/build/hidapi" -j "$jobs"
  cmake --install "$cache/build/hidapi" >/dev/null
  stamp hidapi
}

build_gtest() {
  done_stamp gtest && return 0
  # Debian's googletest package carries its sources in /usr/src/googletest.
  cmake -S /usr/src/googletest -B "$cache/build/gtest" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$cache/build/gtest" -j "$jobs"
  cmake --install "$cache/build/gtest" >/dev/null
  stamp gtest
}

parts=("$@")
[ ${#parts[@]} -eq 0 ] && parts=(qt qscintilla lua hidapi gtest)
for part in "${parts[@]}"; do
  echo "== $part"
  "build_$part"
done
