#!/usr/bin/env bash
# Packs the portable zip: the executables, the Qt DLLs and plugins they load, the compiler's
# runtime DLLs, all in one folder that is also where the side files go (RUNSC, .key, the pin
# lists 1.txt ... 11.txt are made there when used; none is shipped, as they switch modes).
#   tools/windows/pack.sh <build dir> <prefix>
set -euo pipefail
build=$1
prefix=$2
out=$build/padex-config
rm -rf "$out" && mkdir -p "$out/platforms" "$out/styles"
cp "$build/bin/padex-config.exe" "$build/bin/padex-config-demo.exe" "$out/"
for m in Core Gui Widgets Network PrintSupport; do cp "$prefix/bin/Qt6$m.dll" "$out/"; done
cp "$prefix/plugins/platforms/qwindows.dll" "$out/platforms/"
cp "$prefix"/plugins/styles/*.dll "$out/styles/" 2>/dev/null || true
gcc_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
for dll in "$gcc_dir/libstdc++-6.dll" "$gcc_dir/libgcc_s_seh-1.dll" \
           /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll; do
  cp "$dll" "$out/"
done
x86_64-w64-mingw32-strip --strip-unneeded "$out"/*.exe "$out"/*.dll "$out"/*/*.dll
(cd "$build" && rm -f padex-config-windows.zip && zip -qr padex-config-windows.zip padex-config)
