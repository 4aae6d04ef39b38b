#!/usr/bin/env bash
# The Windows build: the libraries from Debian's sources (deps.sh, cached), the tool and its
# tests cross-compiled with mingw-w64, the portable zips and the installer, then the tests
# under wine (the zip's and the installer's among them):
#   tools/windows/build.sh            everything
#   PADEX_WINDOWS_SKIP_TESTS=1 ...    build and pack only
# Output: build-windows/ (the build), build-windows/padex-config-windows.zip,
# padex-config-demo-windows.zip and padex-config-setup.exe.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cache=${PADEX_WINDOWS_CACHE:-$HOME/.cache/padex-windows}
prefix=$cache/prefix
build=${PADEX_WINDOWS_BUILD:-$root/build-windows}
export PADEX_WINDOWS_PREFIX=$prefix

start=$(date +%s)
"$here/deps.sh"
echo "== libraries ready after $(( $(date +%s) - start )) s"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$here/mingw-toolchain.cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$here/wine-run.sh" -DPADEX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${PADEX_JOBS:-3}"
echo "== built after $(( $(date +%s) - start )) s"

# Packed before the tests, which try the zip and the installer as a user would.
"$here/pack.sh" "$build" "$prefix"
"$here/installer.sh" "$build"

if [ -z "${PADEX_WINDOWS_SKIP_TESTS:-}" ]; then
  # Qt's DLLs from the prefix; the plugins Qt finds beside its DLLs.
  export PADEX_WINEPATH="Z:$prefix/bin"
  (cd "$build" && ctest --output-on-failure -j "${PADEX_TEST_JOBS:-4}" --timeout 600)
  echo "== tested after $(( $(date +%s) - start )) s"
fi

echo "== done after $(( $(date +%s) - start )) s: $build/padex-config-windows.zip," \
  "padex-config-demo-windows.zip, padex-config-setup.exe"
