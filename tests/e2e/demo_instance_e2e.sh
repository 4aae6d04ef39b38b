#!/usr/bin/env bash
# One instance per user, behind a real notification area (trayer): a second start raises the
# window, says so on its terminal and ends with status 0 without opening the board; the
# icon's menu's quit ends the program.
source "$(dirname "$0")/lib.sh"
XEV_PID=
trap 'kill $XEV_PID $TRAYER_PID 2>/dev/null || true; cleanup' EXIT
start_x
start_tray_host
start_demo

ICON=
for _ in $(seq 100); do ICON=$(tray_icon) && break; sleep 0.1; done
[ -n "$ICON" ] || fail "no tray icon embedded"

# A second start, answered on its terminal with status 0; the first goes on.
second_start() {
  local rc=0 out
  out=$(timeout 20 "$WORK/app/padex-config-demo" 2>&1) || rc=$?
  [ "$rc" -eq 0 ] || fail "second start ended with $rc: $out"
  grep -qF "padex-config-demo$(shown "：已在运行，已将其窗口切换到前台" \
    ": already running; its window was brought to the front")" <<<"$out" || fail "second start said: $out"
  kill -0 "$DEMO_PID" || fail "the first instance ended"
}

# A window under another one comes to the top (xwininfo lists the top-most first).
xev -geometry 1280x1024+0+0 -name cover >/dev/null 2>&1 &
XEV_PID=$!
COVER=$(timeout 10 xdotool search --sync --onlyvisible --name "^cover$" | head -1) || fail "no cover"
# The window found by its title may be a child of the top-level one (Qt 6.8 on Debian 13):
# the top-most is that window or one of its ancestors.
top_is() {
  local top w=$1 parent
  top=$(xwininfo -root -children | grep -E "^ +0x" | head -1 | awk '{print $1}')
  for _ in 1 2 3 4 5 6 7 8; do
    [ $((top)) -eq $((w)) ] && return 0
    parent=$(xwininfo -id "$w" -children 2>/dev/null | sed -n 's/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    [ -n "$parent" ] && [ $((parent)) -ne 0 ] || return 1
    w=$parent
  done
  return 1
}
for _ in $(seq 150); do top_is "$COVER" && break; sleep 0.1; done
top_is "$COVER" || fail "the cover did not come to the top"
second_start
for _ in $(seq 150); do top_is "$WIN" && break; sleep 0.1; done
top_is "$WIN" || { xwininfo -root -children >&2; echo "WIN=$WIN" >&2; fail "the second start did not raise the window"; }
kill $XEV_PID

# The menu's last item, quit, ends the program.
[ "$(grep -c "$CONNECTED" "$WORK/log.txt")" -eq 1 ] || fail "a second board connection"
# The click goes to the menu once it is on the screen (keys sent meanwhile would go to
# the window that has the keyboard): a new window of the program's, not a tooltip. Quit is
# its last item.
visible_windows() { xdotool search --onlyvisible --pid "$DEMO_PID" 2>/dev/null | sort || true; }
new_menu() {  # new_menu <windows before>
  local w
  for w in $(comm -13 <(echo "$1") <(visible_windows)); do
    xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_TOOLTIP ||
      { echo "$w"; return 0; }
  done
  return 0
}
for try in 1 2 3; do   # a click a loaded server dropped is given again
  before=$(visible_windows)
  xdotool mousemove --window "$ICON" 8 8 click 3
  menu=
  for _ in $(seq 100); do
    menu=$(new_menu "$before")
    [ -n "$menu" ] && break
    sleep 0.1
  done
  [ -n "$menu" ] || continue
  eval "$(xdotool getwindowgeometry --shell "$menu")"
  xdotool mousemove --window "$menu" $((WIDTH / 2)) $((HEIGHT - 8)) sleep 0.2 click 1
  for _ in $(seq 100); do kill -0 "$DEMO_PID" 2>/dev/null || break 2; sleep 0.1; done
done
kill -0 "$DEMO_PID" 2>/dev/null && fail "the tray menu's quit did not end the program"
wait "$DEMO_PID" || true
DEMO_PID=
echo "demo instance e2e: 1 passed, 0 failed"
