#!/usr/bin/env bash
# Records wine's keyboard mapping on X keyboard layouts, as a reference for the keys our
# layout tables name (tests/platform/WineKeymapTest.cpp compares them):
#   tools/windows/wine-keymap.sh [output folder]   (default tests/platform/wine-keymap)
#   tools/windows/wine-keymap.sh --check           records afresh and says what differs from
#                                                  the recorded files (exit 1 when anything does)
# For each layout a private Xvfb server is set to it with setxkbmap and
# tests/win32/KeymapProbe.cpp, built with mingw-w64, prints under wine every virtual key's
# scan code and character and every probed character's key (<layout>.txt). Wine reads the X
# map at start and guesses the Windows layout by matching the keysyms against tables of its
# own; the name it settled on heads the file. It needs a locale of the layout's character set
# to read the keysyms (in UTF-8 it matches nothing but ASCII): one is made with localedef in a
# scratch folder. Wine 8 reads the first group only (two layouts with the second active get
# the first one's answers), so no second group is recorded. About 5 s a layout once the private wine prefix is made (30 s, the first time).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
recorded=$root/tests/platform/wine-keymap
check=
if [ "${1:-}" = --check ]; then check=1; shift; fi
out=${1:-$recorded}
cache=${PADEX_WINDOWS_CACHE:-$HOME/.cache/padex-windows}
export WINEPREFIX=$cache/wine-keymap
export WINEDLLOVERRIDES=mscoree,mshtml=
for tool in x86_64-w64-mingw32-g++ wine Xvfb setxkbmap localedef cc; do
  command -v "$tool" >/dev/null || { echo "wine-keymap: $tool is not installed" >&2; exit 1; }
done
scratch=$(mktemp -d)
xvfb=
cleanup() {
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
[ -z "$check" ] || out=$scratch/recorded

x86_64-w64-mingw32-g++ -O1 -static -finput-charset=UTF-8 -o "$scratch/probe.exe" \
  "$root/tests/win32/KeymapProbe.cpp"
# Locks the X keyboard group (a layout switch), as the desktop's switcher does.
cc -x c -o "$scratch/lock-group" - -lX11 <<'C'
#include <X11/XKBlib.h>
#include <stdlib.h>
int main(int argc, char** argv) {
    Display* d = XOpenDisplay(NULL);
    if (!d || argc < 2) return 1;
    XkbLockGroup(d, XkbUseCoreKbd, (unsigned)atoi(argv[1]));
    XSync(d, False);
    return 0;
}
C
mkdir -p "$scratch/locale"
localedef -i en_US -f ISO-8859-1 "$scratch/locale/en_US.ISO-8859-1" 2>/dev/null || true
localedef -i ru_RU -f KOI8-R "$scratch/locale/ru_RU.KOI8-R" 2>/dev/null || true
export LOCPATH=$scratch/locale

exec 8>"$scratch/display"
Xvfb -displayfd 8 -noreset -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$scratch/display")
mkdir -p "$out"
if [ ! -f "$WINEPREFIX/.padex-ready" ]; then
  WINEDEBUG=-all wineboot -i >/dev/null 2>&1 || true
  wineserver -w
  touch "$WINEPREFIX/.padex-ready"
fi
# layout, active group (0-based), locale
while read -r layout group locale; do
  setxkbmap -layout "$layout"
  "$scratch/lock-group" "$group"
  # A fresh wine process tree for each layout: the map is read when wine's X driver starts.
  wineserver -k 2>/dev/null || true
  LC_ALL=$locale WINEDEBUG=trace+keyboard wine "$scratch/probe.exe" >"$scratch/facts" \
    2>"$scratch/trace" || { echo "wine-keymap: the probe failed on $layout" >&2; exit 1; }
  detected=$(grep -o 'detected layout is "[^"]*"' "$scratch/trace" | tail -1 | cut -d'"' -f2)
  file=$out/${layout/,/-}$([ "$group" = 0 ] || echo "-group$((group + 1))").txt
  {
    echo "# wine $(wine --version 2>/dev/null | sed 's/^wine-//'), setxkbmap -layout $layout, group $((group + 1)), $locale"
    echo "# wine's guess: ${detected:-none}"
    tr -d '\r' <"$scratch/facts"
  } >"$file"
  echo "$file: ${detected:-no guess}"
done <<'LAYOUTS'
us 0 en_US.ISO-8859-1
gb 0 en_US.ISO-8859-1
de 0 en_US.ISO-8859-1
fr 0 en_US.ISO-8859-1
se 0 en_US.ISO-8859-1
ch 0 en_US.ISO-8859-1
ru 0 ru_RU.KOI8-R
jp 0 en_US.ISO-8859-1
cn 0 en_US.ISO-8859-1
LAYOUTS
if [ -n "$check" ]; then
  # The first line names wine's version and may differ alone.
  status=0
  for file in "$recorded"/*.txt; do
    diff <(tail -n +2 "$file") <(tail -n +2 "$out/$(basename "$file")") >"$scratch/diff" || {
      echo "wine-keymap: $(basename "$file") differs from the recording (< recorded, > now):"
      cat "$scratch/diff"
      status=1
    }
  done
  exit $status
fi
