#!/usr/bin/env bash
# Packs the portable zips, each one folder that is also where the side files go (RUNSC, .key,
# the pin lists 1.txt ... 11.txt are made there when used; none is shipped, as they switch
# modes):
#   padex-config-windows.zip       padex-config.exe, the Qt DLLs and every plugin it loads, the
#                                  compiler's runtime DLLs, qt.conf and the licence notices
#   padex-config-demo-windows.zip  the same around the demo build (a simulated board)
#   tools/windows/pack.sh <build dir> <prefix>
# The folders stay unpacked beside the zips: build-windows/padex-config/ and
# build-windows/padex-config-demo/ (the installer takes the first).
set -euo pipefail
build=$1
prefix=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cache=${PADEX_WINDOWS_CACHE:-$HOME/.cache/padex-windows}
src=$cache/src

# The licence texts of what the folder holds, under licences/.
licences() {  # licences <folder>
  local dir=$1/licences
  mkdir -p "$dir"
  # The program links QScintilla (GPL-3), so it is GPL-3.0-or-later.
  if [ -f "$root/LICENSE" ]; then cp "$root/LICENSE" "$dir/padex-config-COPYING.txt"
  else cp /usr/share/common-licenses/GPL-3 "$dir/padex-config-COPYING.txt"; fi
  cp "$src/qtbase/LICENSES/LGPL-3.0-only.txt" "$dir/Qt-LGPL-3.0.txt"
  cp "$src/qtbase/LICENSES/GPL-3.0-only.txt" "$dir/Qt-GPL-3.0.txt"
  local qsci
  qsci=$(ls "$src/qscintilla"/LICENSE* 2>/dev/null | head -1)
  [ -n "$qsci" ] && cp "$qsci" "$dir/QScintilla-LICENSE.txt"
  # Lua's notice is the MIT text at the end of lua.h.
  sed -n '/^\* Copyright (C) 1994/,/^\*\*\*\*/p' "$src/lua/src/lua.h" > "$dir/Lua-MIT.txt"
  cp "$src/hidapi/LICENSE-bsd.txt" "$dir/hidapi-BSD-3.txt"
  # libstdc++ and libgcc (GPL-3 with the GCC runtime library exception), winpthreads.
  cp /usr/share/doc/gcc-mingw-w64-base/copyright "$dir/gcc-runtime-copyright.txt"
  cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$dir/mingw-w64-runtime-copyright.txt"
  cat > "$dir/README.txt" <<'EOF'
padex-config is free software under the GNU General Public License, version 3 or later
(padex-config-COPYING.txt). It ships with:
  Qt 6 (Qt6*.dll, platforms/, styles/, imageformats/)  GNU LGPL 3 (Qt-LGPL-3.0.txt)
  QScintilla (linked into the executable)               GNU GPL 3 (QScintilla-LICENSE.txt)
  Lua 5.4 (linked into the executable)                  MIT (Lua-MIT.txt)
  hidapi (linked into the executable)                   BSD 3-clause (hidapi-BSD-3.txt)
  libstdc++-6.dll, libgcc_s_seh-1.dll                   GPL 3 with the GCC runtime library
                                                        exception (gcc-runtime-copyright.txt)
  libwinpthread-1.dll                                   MIT and BSD (mingw-w64-runtime-copyright.txt)
The sources are Debian 12's source packages qt6-base, qscintilla2, lua5.4 and hidapi.
EOF
}

folder() {  # folder <exe name> <folder name>
  local out=$build/$2
  rm -rf "$out" && mkdir -p "$out/platforms" "$out/styles" "$out/imageformats"
  cp "$build/bin/$1.exe" "$out/"
  for m in Core Gui Widgets Network PrintSupport; do cp "$prefix/bin/Qt6$m.dll" "$out/"; done
  cp "$prefix/plugins/platforms/qwindows.dll" "$out/platforms/"
  cp "$prefix"/plugins/styles/*.dll "$out/styles/" 2>/dev/null || true
  # The window's and the tray's icon is an ICO image: without this plugin it is null, and a
  # tray icon without an image is never shown.
  cp "$prefix/plugins/imageformats/qico.dll" "$out/imageformats/"
  local gcc_dir
  gcc_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
  for dll in "$gcc_dir/libstdc++-6.dll" "$gcc_dir/libgcc_s_seh-1.dll" \
             /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll; do
    cp "$dll" "$out/"
  done
  # Qt looks for its plugins in the folder named here, and nowhere on the build machine.
  printf '[Paths]\nPrefix = .\nPlugins = .\n' > "$out/qt.conf"
  licences "$out"
  x86_64-w64-mingw32-strip --strip-unneeded "$out"/*.exe "$out"/*.dll "$out"/*/*.dll
  (cd "$build" && rm -f "$2-windows.zip" && zip -qr "$2-windows.zip" "$2")
}

folder padex-config padex-config
folder padex-config-demo padex-config-demo
