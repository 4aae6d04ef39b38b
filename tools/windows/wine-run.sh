#!/usr/bin/env bash
# Runs a Windows program under wine in this project's own wine prefix, headless and quiet:
#   tools/windows/wine-run.sh program.exe [arguments...]
# The prefix is made on first use (wineboot, about 30 s) with the ANSI code page set to 1252,
# a Western system, on which GBK text passed to the system's ANSI calls would go wrong.
# PADEX_WINEPATH adds folders where DLLs are looked up (';' between them).
set -euo pipefail
export WINEPREFIX=${PADEX_WINEPREFIX:-${PADEX_WINDOWS_CACHE:-$HOME/.cache/padex-windows}/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No prompts to install Mono or Gecko; nothing here needs them.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
mingw_dlls="Z:/usr/lib/gcc/x86_64-w64-mingw32/12-posix;Z:/usr/x86_64-w64-mingw32/lib"
export WINEPATH="${PADEX_WINEPATH:+$PADEX_WINEPATH;}$mingw_dlls"

mkdir -p "$(dirname "$WINEPREFIX")"
(
  # Several tests may start at once: one makes the prefix, the others wait for it.
  flock 9
  if [ ! -f "$WINEPREFIX/.padex-ready" ]; then
    wineboot -i >/dev/null 2>&1 || true
    wine reg add 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP /t REG_SZ \
      /d 1252 /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.padex-ready"
  fi
) 9>"$WINEPREFIX.lock"
exec wine "$@"
