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
# one) sends the side files to %APPDATA%, where a save then writes 3.txt; the uninstaller
# keeps side files and settings unless given /REMOVEDATA. Needs ZIP or INSTALLER, and PROBE_EXE (ExeProbe.c).
# The program runs with --language zh: its captions are those the checks look for.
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
# One run at a time per prefix, from whatever build tree of this user: a run resets the
# prefix's settings and ends its wine server, which would pull them from under another run.
if [ -z "${PADEX_PREFIX_HELD:-}" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  PADEX_PREFIX_HELD=1 exec flock -o "$WINEPREFIX.in-use" bash "$0" "$@"
fi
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

# The built-in access code, as a new user has it.
wine reg delete 'HKCU\Software\padex' /f >/dev/null 2>&1 || true

trayer --edge bottom --align right --widthtype request --height 32 >/dev/null 2>&1 &
TRAYER_PID=$!
for _ in $(seq 100); do
  xdotool search --onlyvisible --pid "$TRAYER_PID" >/dev/null 2>&1 && break
  sleep 0.1
done

probe() { wine "$PROBE_EXE" "$@" 2>/dev/null | tr -d '\r'; }
# A Windows path of a Unix one. Right after a wine server was ended the next one may not yet
# answer: the call is tried again.
winpath() {
  local p _
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    p=$(winepath -w "$1" 2>/dev/null) && [ -n "$p" ] && { echo "$p"; return 0; }
    sleep 0.5
  done
  echo "FAIL ($mode): no Windows path for $1" >&2
  return 1
}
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
# A tray icon that trayer has taken in: wine's notification area is explorer.exe's, which
# embeds a window of its own for every icon a program adds (this prefix has no other).
tray_icon() {
  local w root
  root=$(xwininfo -root | awk '/Window id:/ {print $4}')
  for w in $(xdotool search --onlyvisible --classname '^explorer.exe$' 2>/dev/null); do
    xwininfo -id "$w" -tree | grep -q "Parent window id: $root " || { echo "$w"; return 0; }
  done
  return 1
}
wait_tray_icon() {
  for _ in $(seq 150); do ICON=$(tray_icon) && return 0; sleep 0.2; done
  fail "no tray icon embedded in the notification area"
}
double_click_icon() { xdotool mousemove --window "$ICON" 8 8 click --repeat 2 --delay 80 1; }
# restore_by_icon <title>: double-clicks the icon until the window is shown (a double-click
# the loaded X server split into two clicks is given again).
restore_by_icon() {
  for _ in 1 2 3; do
    double_click_icon
    for _ in $(seq 30); do [ "$(window_state "$1")" = shown ] && return 0; sleep 0.1; done
  done
  fail "window '$1' not shown after a double-click on the icon"
}

start_app() {
  wine "$APP_DIR/padex-config.exe" --language zh >"$WORK/app.out" 2>&1 &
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
  tray_icon >/dev/null && fail "a tray icon before the program started"
  start_app
  wait_state "$TITLE" shown 60
  check_modules
  wait_tray_icon
  say "tray icon embedded: X window $ICON"
  shot shown
  probe minimise "$TITLE" >/dev/null
  wait_state "$TITLE" hidden  # not only minimised: its taskbar entry is gone too
  tray_icon >/dev/null || fail "the tray icon went with the window"
  restore_by_icon "$TITLE"
  say "minimised to the tray and restored by a double-click"
  # The icon is this program's: it goes when the program ends, the notification area stays.
  kill "$APP_PID" 2>/dev/null || true
  wait "$APP_PID" 2>/dev/null || true
  local gone=
  for _ in $(seq 100); do tray_icon >/dev/null || { gone=1; break; }; sleep 0.1; done
  [ -n "$gone" ] || fail "the tray icon outlived the program"
  stop_app

  touch "$SIDE_DIR/RUNSC"
  start_app
  wait_tray_icon
  sleep 1
  [ "$(window_state "$TITLE")" = shown ] && fail "window shown at start in run-script mode"
  shot runsc-tray
  restore_by_icon "Password Dialog"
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

# The options typed into a console (cmd.exe on a terminal): the help names the side-file
# folder; --set-access-code asks in Chinese (UTF-16 to the console, no code page between),
# shows nothing of what is typed and stores the code.
check_console() {
  local folder
  folder=$(winpath "$APP_DIR" | sed 's|\\|/|g')
  (cd "$APP_DIR" && timeout 120 script -qec "wine cmd /c padex-config.exe --help" "$WORK/help.tty" \
    >/dev/null 2>&1) || fail "--help in a console failed"
  sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' "$WORK/help.tty" | tr -d '\r' > "$WORK/help.txt"
  grep -q "Usage: padex-config.exe" "$WORK/help.txt" || { cat "$WORK/help.txt" >&2; fail "no help in the console"; }
  grep -qiF "  $folder/" "$WORK/help.txt" || { cat "$WORK/help.txt" >&2; fail "help names another side-file folder than $folder"; }
  # Each entry is typed once its prompt is on the terminal: typed earlier, before the echo
  # is off (a loaded machine starts wine slowly), the console would show it.
  : > "$WORK/code.tty"
  prompted() {
    local _
    for _ in $(seq 600); do
      sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' "$WORK/code.tty" | tr -d '\r' | grep -q "$1" && return 0
      sleep 0.1
    done
    return 1
  }
  (prompted "新的访问码：" && printf '55 66\r' && prompted "再输入一次：" && printf '55 66\r' &&
     prompted "访问码已保存"; sleep 1) |
    (cd "$APP_DIR" && timeout 120 script -qfec "wine cmd /c padex-config.exe --language zh --set-access-code" \
      "$WORK/code.tty" >/dev/null 2>&1) || fail "--set-access-code in a console failed"
  sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' "$WORK/code.tty" | tr -d '\r' > "$WORK/code.txt"
  grep -q "新的访问码：" "$WORK/code.txt" && grep -q "再输入一次：" "$WORK/code.txt" &&
    grep -q "访问码已保存" "$WORK/code.txt" || { cat "$WORK/code.txt" >&2; fail "no Chinese prompts in the console"; }
  grep -q "55 66" "$WORK/code.txt" && fail "the typed code was echoed"
  wine reg query 'HKCU\Software\padex\padex-config' /v AccessCode 2>/dev/null | grep -q pbkdf2 ||
    fail "no code stored"
  wine reg delete 'HKCU\Software\padex\padex-config' /v AccessCode /f >/dev/null 2>&1
  say "console: help with the side-file folder, Chinese prompts without echo, code stored"
}

# The program's folder read-only (a read-only bind mount in a mount namespace of this test's
# own, with a wine server started inside it): the side files go to %APPDATA%\padex-config,
# where RUNSC then switches run-script mode on. Skipped where no namespace can be made.
check_read_only_folder() {
  if ! unshare -m true 2>/dev/null; then
    say "read-only folder not checked: no mount namespace for this user"
    return 0
  fi
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  local data
  data=$(winpath "$DATA_DIR" | sed 's|\\|/|g')
  mkdir -p "$DATA_DIR" && rm -f "$DATA_DIR/3.txt" && touch "$DATA_DIR/RUNSC"
  export -f shot
  APP_DIR=$APP_DIR DATA_DIR=$DATA_DIR WORK=$WORK mode=$mode unshare -m bash -c '
    set -e
    mount --bind "$APP_DIR" "$APP_DIR"
    mount -o remount,bind,ro "$APP_DIR"
    touch "$APP_DIR/probe" 2>/dev/null && exit 3
    # The wine server opens the files: it must be one started here, inside the namespace.
    for _ in $(seq 50); do wineserver -p10 2>/dev/null && break; wineserver -k; sleep 0.2; done
    wine "$APP_DIR/padex-config.exe" --help > "$WORK/help-ro.txt" 2>&1
    wine "$APP_DIR/padex-config.exe" --language zh > /dev/null 2>&1 &
    state() { wine "$PROBE_EXE" state "PADEX配置软件" 2>/dev/null | tr -d "\r"; }
    for _ in $(seq 300); do [ "$(state)" != none ] && break; sleep 0.1; done
    sleep 3  # past the start, when a normal start has shown the window
    state > "$WORK/ro-state"
    wineserver -k
    wineserver -w
    # A save: "设置键值" on the PC-operation page writes the list of pin 3 (the pin shown)
    # before the board is told (there is none: the send then fails).
    rm -f "$DATA_DIR/RUNSC"
    for _ in $(seq 50); do wineserver -p10 2>/dev/null && break; wineserver -k; sleep 0.2; done
    wine "$APP_DIR/padex-config.exe" --language zh > /dev/null 2>&1 &
    for _ in $(seq 300); do [ "$(state)" = shown ] && break; sleep 0.1; done
    win=$(timeout 60 xdotool search --sync --onlyvisible --name "^PADEX配置软件$" | head -1)
    xdotool mousemove --window "$win" 421 140 click 1  # the PC-operation page
    sleep 0.5
    xdotool mousemove --window "$win" 292 100 click 1  # Button1, "设置键值"
    for _ in $(seq 100); do [ -s "$DATA_DIR/3.txt" ] && break; sleep 0.1; done
    shot read-only-saved
    wineserver -k' || fail "the read-only mount could not be set up"
  rm -f "$DATA_DIR/RUNSC"
  grep -qiF "  $data/" "$WORK/help-ro.txt" || { cat "$WORK/help-ro.txt" >&2; fail "read-only folder: side files not in $data"; }
  [ "$(cat "$WORK/ro-state" 2>/dev/null)" = hidden ] || fail "read-only folder: RUNSC in %APPDATA% did not start run-script mode"
  [ -s "$DATA_DIR/3.txt" ] || fail "read-only folder: no 3.txt saved in $data"
  [ -e "$APP_DIR/3.txt" ] && fail "read-only folder: 3.txt in the program's folder"
  say "read-only program folder: side files in $data, its RUNSC obeyed, 3.txt saved there"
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
    check_console
    ;;
  installed)
    : "${INSTALLER:?}"
    [ -f "$INSTALLER" ] || { echo "no $INSTALLER (tools/windows/installer.sh): skipped"; exit 77; }
    user_dir=$(winepath -u 'C:\users' 2>/dev/null)/$(whoami)
    APP_DIR=$user_dir/AppData/Local/Programs/padex-config
    DATA_DIR=$user_dir/AppData/Roaming/padex-config
    SIDE_DIR=$APP_DIR
    rm -rf "$APP_DIR" "$DATA_DIR"
    wine "$INSTALLER" /S /LOGON
    wineserver -w
    [ -f "$APP_DIR/padex-config.exe" ] || fail "nothing installed in $APP_DIR"
    [ -f "$APP_DIR/uninstall.exe" ] || fail "no uninstaller"
    wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\padex-config' \
      2>/dev/null | tr -d '\r' > "$WORK/entry"
    grep -q 'UninstallString' "$WORK/entry" || fail "no uninstall entry"
    [ -f "$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/padex-config.lnk" ] ||
      fail "no Start-menu shortcut"
    # Started at logon by the same entry that the program's --autostart writes.
    wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v padex-config.exe \
      2>/dev/null | grep -qi 'Programs\\padex-config\\padex-config.exe' || fail "no start at logon"
    say "installed into $APP_DIR with its uninstall entry, shortcut and start at logon"
    check_executable
    check_tray
    check_read_only_folder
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
    wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v padex-config.exe \
      >/dev/null 2>&1 && fail "the start at logon is still there"
    [ -e "$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/padex-config.lnk" ] &&
      fail "the Start-menu shortcut is still there"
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
