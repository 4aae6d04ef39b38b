#!/usr/bin/env bash
# What a Windows user gets, tried under wine as they would try it, with trayer as the
# notification area and no Qt or mingw folder on any search path:
#   wine_copy_e2e.sh zip        the portable zip unpacked into an empty folder
#   wine_copy_e2e.sh installed  the installer run silently (/S), then its uninstaller
# Both: every Qt and runtime DLL and plugin the program loads comes from its own folder, the
# executable carries its manifest, 256 px icon and version texts, the tray icon is embedded,
# a minimise command leaves only the icon and a double-click on it restores the window, and
# with RUNSC the window stays hidden until the access code is typed into "Password Dialog".
# Installed: a read-only program folder (a read-only bind mount, where this user may make
# one) sends the side files to %APPDATA%; the uninstaller keeps side files and settings
# unless given /REMOVEDATA. Needs ZIP or INSTALLER, and PROBE_EXE (ExeProbe.c).
# SCREENSHOT_DIR=<folder> keeps pictures of the screen, taken with SHOT=<program> (called as
# "program file.png": the Linux build's screen_tool grab, for one).
set -euo pipefail
mode=${1:?zip or installed}
: "${PROBE_EXE:?}"
export LC_ALL=C.UTF-8
here=$(cd "$(dirname "$0")" && pwd)
cache=${PADEX_WINDOWS_CACHE:-$HOME/.cache/padex-windows}
# A prefix of each mode's own: this test ends its wine server, which must not end another's.
export WINEPREFIX=${PADEX_COPY_WINEPREFIX:-$cache/wine-$mode}
export WINEDEBUG=-all
# No Mono or Gecko prompts; no menu entries of the shortcuts in this machine's own desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WINEPATH QT_PLUGIN_PATH QT_QPA_PLATFORM_PLUGIN_PATH QT_QPA_PLATFORM QT_DEBUG_PLUGINS
WORK=$(mktemp -d)
XVFB_PID= TRAYER_PID= APP_PID=
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  [ -n "$TRAYER_PID" ] && kill "$TRAYER_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL ($mode): $*" >&2; exit 1; }
say() { echo "== $*"; }

Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 3>"$WORK/display" >/dev/null 2>&1 &
XVFB_PID=$!
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -1 "$WORK/display")

mkdir -p "$(dirname "$WINEPREFIX")"
(
  flock 9
  if [ ! -f "$WINEPREFIX/.padex-ready" ]; then
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
    touch "$WINEPREFIX/.padex-ready"
  fi
) 9>"$WINEPREFIX.lock"

trayer --edge bottom --align right --widthtype request --height 32 >/dev/null 2>&1 &
TRAYER_PID=$!
for _ in $(seq 100); do
  xdotool search --onlyvisible --pid "$TRAYER_PID" >/dev/null 2>&1 && break
  sleep 0.1
done

probe() { wine "$PROBE_EXE" "$@" 2>/dev/null | tr -d '\r'; }
winpath() { winepath -w "$1" 2>/dev/null; }
shot() {
  [ -n "${SCREENSHOT_DIR:-}" ] && [ -n "${SHOT:-}" ] || return 0
  mkdir -p "$SCREENSHOT_DIR"
  $SHOT "$SCREENSHOT_DIR/$mode-$1.png" || true
}
TITLE=PADEX配置软件
window_state() { probe state "$1"; }  # hidden, minimised, shown or none
wait_state() {  # wait_state <title> <state> [seconds]
  local s=
  for _ in $(seq $(( ${3:-30} * 10 ))); do
    s=$(window_state "$1") && [ "$s" = "$2" ] && return 0
    sleep 0.1
  done
  fail "window '$1' is '$s', not '$2'"
}
# The program's tray icon: a window of its process that trayer has taken in.
tray_icon() {
  local w root
  root=$(xwininfo -root | awk '/Window id:/ {print $4}')
  for w in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null); do
    xwininfo -id "$w" -tree | grep -q "Parent window id: $root " || { echo "$w"; return 0; }
  done
  return 1
}
wait_tray_icon() {
  for _ in $(seq 150); do ICON=$(tray_icon) && return 0; sleep 0.2; done
  fail "no tray icon embedded in the notification area"
}
double_click_icon() { xdotool mousemove --window "$ICON" 8 8 click --repeat 2 --delay 80 1; }

start_app() {
  wine "$APP_DIR/padex-config.exe" >"$WORK/app.out" 2>&1 &
  APP_PID=$!
}
stop_app() {
  kill "$APP_PID" 2>/dev/null || true
  wait "$APP_PID" 2>/dev/null || true
  APP_PID=
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}

check_executable() {
  local exe
  exe=$(winpath "$APP_DIR/padex-config.exe")
  probe version "$exe" > "$WORK/version"
  grep -q "^CompanyName=padex-config developers$" "$WORK/version" || fail "no CompanyName"
  grep -q "^LegalCopyright=.*GPL" "$WORK/version" || fail "no LegalCopyright"
  probe icon "$exe" | grep -qx 256 || fail "no 256 px image in the icon"
  probe manifest "$exe" > "$WORK/manifest"
  for want in asInvoker PerMonitorV2 longPathAware 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
    grep -q "$want" "$WORK/manifest" || fail "manifest without $want"
  done
}

# Every module the window's process loaded that is not the system's own is in APP_DIR.
check_modules() {
  local dir
  dir=$(winpath "$APP_DIR" | tr 'A-Z' 'a-z')
  probe modules "$TITLE" | tr 'A-Z' 'a-z' > "$WORK/modules"
  [ -s "$WORK/modules" ] || fail "no module list"
  for m in qt6core.dll qt6gui.dll qt6widgets.dll libstdc++-6.dll libwinpthread-1.dll \
           'platforms\qwindows.dll' 'imageformats\qico.dll'; do
    grep -qF "$dir\\$m" "$WORK/modules" || { cat "$WORK/modules" >&2; fail "$m not loaded from the program's folder"; }
  done
  if grep -v -F "$dir\\" "$WORK/modules" | grep -v '^c:\\windows\\' > "$WORK/foreign"; then
    cat "$WORK/foreign" >&2
    fail "modules loaded from outside the program's folder and the system"
  fi
}

# The program's start, the tray, a minimise and a restore, then run-script mode.
check_tray() {
  start_app
  wait_state "$TITLE" shown 60
  check_modules
  wait_tray_icon
  say "tray icon embedded: X window $ICON"
  shot shown
  probe minimise "$TITLE" >/dev/null
  wait_state "$TITLE" hidden  # not only minimised: its taskbar entry is gone too
  tray_icon >/dev/null || fail "the tray icon went with the window"
  double_click_icon
  wait_state "$TITLE" shown
  say "minimised to the tray and restored by a double-click"
  stop_app

  touch "$SIDE_DIR/RUNSC"
  start_app
  wait_tray_icon
  sleep 1
  [ "$(window_state "$TITLE")" = shown ] && fail "window shown at start in run-script mode"
  shot runsc-tray
  local tries
  for tries in 1 2 3; do
    double_click_icon
    for _ in $(seq 30); do [ "$(window_state "Password Dialog")" = shown ] && break 2; sleep 0.1; done
  done
  [ "$(window_state "Password Dialog")" = shown ] || fail "no Password Dialog after a double-click"
  [ "$(window_state "$TITLE")" = shown ] && fail "window shown before the code"
  shot password
  local dlg
  dlg=$(xdotool search --onlyvisible --pid "$APP_PID" --name "^Password Dialog$" | head -1)
  xdotool windowfocus --sync "$dlg" 2>/dev/null || xdotool windowfocus "$dlg"
  xdotool type --delay 30 "417293"
  xdotool key Return
  wait_state "$TITLE" shown
  shot unlocked
  say "run-script mode: hidden, the tray asks for the code, the code opens the window"
  stop_app
  rm -f "$SIDE_DIR/RUNSC"
}

case $mode in
  zip)
    : "${ZIP:?}"
    [ -f "$ZIP" ] || { echo "no $ZIP (tools/windows/pack.sh makes it): skipped"; exit 77; }
    mkdir "$WORK/empty"
    (cd "$WORK/empty" && unzip -q "$ZIP")
    APP_DIR=$WORK/empty/padex-config
    SIDE_DIR=$APP_DIR
    [ -e "$APP_DIR/padex-config-demo.exe" ] && fail "the zip ships the demo build"
    for f in qt.conf licences/README.txt licences/Qt-LGPL-3.0.txt licences/padex-config-COPYING.txt \
             licences/Lua-MIT.txt licences/hidapi-BSD-3.txt imageformats/qico.dll; do
      [ -s "$APP_DIR/$f" ] || fail "the zip lacks $f"
    done
    for f in RUNSC .key 1.txt; do [ -e "$APP_DIR/$f" ] && fail "the zip ships $f"; done
    check_executable
    check_tray
    ;;
  installed)
    : "${INSTALLER:?}"
    [ -f "$INSTALLER" ] || { echo "no $INSTALLER (tools/windows/installer.sh): skipped"; exit 77; }
    user_dir=$(winepath -u 'C:\users' 2>/dev/null)/$(whoami)
    APP_DIR=$user_dir/AppData/Local/Programs/padex-config
    DATA_DIR=$user_dir/AppData/Roaming/padex-config
    SIDE_DIR=$APP_DIR
    rm -rf "$APP_DIR" "$DATA_DIR"
    wine "$INSTALLER" /S
    wineserver -w
    [ -f "$APP_DIR/padex-config.exe" ] || fail "nothing installed in $APP_DIR"
    [ -f "$APP_DIR/uninstall.exe" ] || fail "no uninstaller"
    wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\padex-config' \
      2>/dev/null | tr -d '\r' > "$WORK/entry"
    grep -q 'UninstallString' "$WORK/entry" || fail "no uninstall entry"
    [ -f "$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/padex-config.lnk" ] ||
      fail "no Start-menu shortcut"
    say "installed into $APP_DIR with its uninstall entry and shortcut"
    check_executable
    check_tray
    # A side file and a setting of the user's, which the uninstaller must leave.
    echo "运行程序 |notepad|1" | iconv -f UTF-8 -t GBK > "$APP_DIR/3.txt"
    wine reg add 'HKCU\Software\padex\padex-config' /v Kept /d yes /f >/dev/null 2>&1
    wine "$APP_DIR/uninstall.exe" /S
    wineserver -w
    [ -e "$APP_DIR/padex-config.exe" ] && fail "the uninstaller left the program"
    [ -f "$APP_DIR/3.txt" ] || fail "the uninstaller removed the user's 3.txt"
    wine reg query 'HKCU\Software\padex\padex-config' /v Kept >/dev/null 2>&1 ||
      fail "the uninstaller removed the settings"
    wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\padex-config' \
      >/dev/null 2>&1 && fail "the uninstall entry is still there"
    say "uninstalled: program gone, 3.txt and the settings kept"
    wine "$INSTALLER" /S
    wineserver -w
    wine "$APP_DIR/uninstall.exe" /S /REMOVEDATA
    wineserver -w
    [ -e "$APP_DIR" ] && fail "/REMOVEDATA left $APP_DIR"
    wine reg query 'HKCU\Software\padex\padex-config' >/dev/null 2>&1 &&
      fail "/REMOVEDATA left the settings"
    say "uninstalled with /REMOVEDATA: folder and settings gone"
    ;;
  *) fail "unknown mode" ;;
esac
echo "wine $mode e2e: 1 passed, 0 failed"
