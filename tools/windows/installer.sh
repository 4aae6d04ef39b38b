#!/usr/bin/env bash
# Builds the installer from the unpacked portable folder (tools/windows/pack.sh) with Debian's
# makensis: a 64-bit stub (the wine here runs no 32-bit program).
#   tools/windows/installer.sh <build dir>   -> <build dir>/padex-config-setup.exe
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
src=$build/padex-config
[ -f "$src/padex-config.exe" ] || { echo "no $src/padex-config.exe: run pack.sh first" >&2; exit 1; }
version=$(sed -n 's/^project(padex-config VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
# The uninstaller's list: every installed file, then the folders deepest first.
list=$build/installer-files.nsh
(
  cd "$src"
  find . -type f | sed 's|^\./||' | sort | while read -r f; do
    printf 'Delete "$INSTDIR\\%s"\n' "${f//\//\\}"
  done
  find . -mindepth 1 -type d | sed 's|^\./||' | sort -r | while read -r d; do
    printf 'RMDir "$INSTDIR\\%s"\n' "${d//\//\\}"
  done
) > "$list"
makensis -V2 -DVERSION="$version" -DSOURCE="$src" -DFILES="$list" \
  -DICON="$root/packaging/padex-config.ico" -DOUT="$build/padex-config-setup.exe" \
  "$root/packaging/windows/padex-config.nsi"
echo "installer: $build/padex-config-setup.exe"
