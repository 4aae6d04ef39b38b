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

# Unpacks a Debian source package into $cache/src/<dir> once; needs a deb-src entry.
source_package() {  # source_package <package> <dir>
  local pkg=$1 dir=$cache/src/$2
  [ -d "$dir" ] && return 0
  (cd "$cache/src" && apt-get source -q --download-only "$pkg" >/dev/null 2>&1 &&
   dpkg-source -q -x "$(ls -t "$pkg"_*.dsc | head -1)" "$2" >/dev/null 2>&1)
}

done_stamp() { [ -f "$cache/$1.done" ]; }
stamp() { touch "$cache/$1.done"; }

build_qt() {
  done_stamp qt && return 0
  source_package qt6-base qtbase
  # Debian's own Qt (the same release) serves as the host tools: moc, rcc, uic.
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
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_zstd=OFF
  cmake --build "$cache/build/qtbase" -j "$jobs"
  cmake --install "$cache/build/qtbase" >/dev/null
  stamp qt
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
