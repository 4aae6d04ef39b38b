#!/usr/bin/env bash
# Run-script mode behind a real notification area (trayer): the window stays unmapped, the
# icon is embedded, F9 reads the ID from another client's focus, a double-click asks for the
# access code, a wrong one or Esc keeps the window hidden (and the program running),
# " 417293 " opens page 4, and the edit is empty when the dialog comes up again.
source "$(dirname "$0")/lib.sh"
XEV_PID=
trap 'kill $XEV_PID $TRAYER_PID 2>/dev/null || true; cleanup' EXIT
start_x
start_tray_host
launch_demo RUNSC
wait_log "run script mode"

ICON=
for _ in $(seq 100); do ICON=$(tray_icon) && break; sleep 0.1; done
[ -n "$ICON" ] || fail "no tray icon embedded"
W=$(demo_window "$TITLE"); [ -z "$W" ] || { xwininfo -id "$W" >&2; fail "window mapped at start"; }
messages | grep -qF "$(shown "未找到系统托盘" "No notification area")" && fail "no notification area reported under trayer"

# F9 while another client has the keyboard and the window is hidden.
xev -geometry 200x200+0+0 -name receiver >/dev/null 2>&1 &
XEV_PID=$!
RECEIVER=$(timeout 10 xdotool search --sync --onlyvisible --name "^receiver$" | head -1) ||
  fail "no receiving window"
xdotool windowfocus --sync "$RECEIVER"
xdotool key F9
wait_traffic "00 22 00 00 22$(zeros 60)"
wait_log "78 56 34 12"

double_click_icon() { xdotool mousemove --window "$ICON" 8 8 click --repeat 2 --delay 80 1; }
# ask <text>: double-clicks the icon until the dialog is up, then enters the text.
ask() {
  local try dlg=
  for try in 1 2 3; do
    double_click_icon
    for _ in $(seq 30); do dlg=$(demo_window "^Password Dialog$") && [ -n "$dlg" ] && break; sleep 0.1; done
    [ -n "$dlg" ] && break
  done
  [ -n "$dlg" ] || fail "no Password Dialog after a double-click"
  type_into "$dlg" "$1" "${2:-Return}"
}

ask "12345"
BOX=$(wait_window "^USB按键配置软件$")
type_into "$BOX" "" Return
sleep 0.5
[ -z "$(demo_window "$TITLE")" ] || fail "window shown after a wrong code"

# Esc closes the dialog; the program, with no window left on the screen, keeps running.
ask "417293" Escape
sleep 0.5
kill -0 "$DEMO_PID" 2>/dev/null || fail "the program ended with the dialog"
[ -z "$(demo_window "$TITLE")" ] || fail "window shown after Esc"

ask " 417293 "
WIN=$(wait_window "^$TITLE$")
sleep 0.5
# Page 4 is up: its buttons answer (the list emptied first, so the run does nothing).
click_at 458 339   # btnClr
for try in 1 2 3; do   # a click a loaded server dropped is given again
  click_at 458 414     # btnRun
  for _ in $(seq 50); do grep -qF "3秒后开始演示运行" "$WORK/log.txt" && break 2; sleep 0.1; done
done
wait_log "3秒后开始演示运行"

# The code typed last time is gone: OK alone is refused.
ask ""
BOX=$(wait_window "^USB按键配置软件$")
type_into "$BOX" "" Return
sleep 0.5
[ -z "$(demo_window "^$TITLE$")" ] || fail "window shown for an empty code"
[ "$(grep -c "TrayIcon1Restore" "$WORK/log.txt")" -eq 4 ] || fail "not four restores"
echo "demo tray e2e: 1 passed, 0 failed"
