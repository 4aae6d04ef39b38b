#!/usr/bin/env bash
# The Windows code that needs no Qt (GBK conversion, desktop backend, hot keys, the board's
# device notices and overlapped I/O), built with mingw-w64 and tested under wine; CI runs it
# so that this code cannot rot unseen. About a minute on a cold cache (GoogleTest for mingw,
# the wine prefix), seconds after.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cache=${PADEX_WINDOWS_CACHE:-$HOME/.cache/padex-windows}
export PADEX_WINDOWS_PREFIX=$cache/prefix
"$here/deps.sh" gtest
build=${1:-$root/build-win32-core}
cmake -S "$root/tests/win32" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$here/mingw-toolchain.cmake" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$here/wine-run.sh" >/dev/null
cmake --build "$build"
(cd "$build" && ctest --output-on-failure -j 4 --timeout 300)
