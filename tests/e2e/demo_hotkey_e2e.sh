#!/usr/bin/env bash
# F9 held by another client: one "Hot key register fail!" and the rest works. Without a
# notification area, run-script mode leaves the window on the screen's taskbar side.
source "$(dirname "$0")/lib.sh"
GRAB_PID=
trap 'kill $GRAB_PID 2>/dev/null || true; cleanup' EXIT
start_x

"$GRAB_BIN" F9 > "$WORK/grab.txt" &
GRAB_PID=$!
for _ in $(seq 50); do grep -q grabbed "$WORK/grab.txt" && break; sleep 0.1; done
grep -q grabbed "$WORK/grab.txt" || fail "the other client could not grab F9"

launch_demo RUNSC
wait_log "Hot key register fail!"
[ "$(grep -c "Hot key register fail!" "$WORK/log.txt")" -eq 1 ] || fail "register failure not once"
first=$(messages | head -3 | tr '\n' '|')
# The refusal names the system's reason after the system's text.
[[ "$first" =~ ^run\ script\ mode\|[0-9]{4}-[0-9]{2}-[0-9]{2}\|Hot\ key\ register\ fail!\ \(.+\)\|$ ]] ||
  fail "start-up lines out of order: $first"
wait_log "$(shown "未找到系统托盘（通知区域）：窗口保留任务栏按钮" \
  "No notification area found: the window keeps its taskbar entry")"
xdotool key F9
sleep 0.5
sent "00 22 00 00 22" && fail "F9 read the ID though another client holds it"

# No tray host: the window was mapped (minimised, with its taskbar entry) so it can be reached.
WIN=$(xdotool search --all --pid "$DEMO_PID" --name "^$TITLE$" | head -1)
[ -n "$WIN" ] || fail "no main window"
for _ in $(seq 50); do
  xwininfo -id "$WIN" | grep -q "IsUnMapped" || break
  sleep 0.1
done
xwininfo -id "$WIN" | grep -q "IsUnMapped" && fail "window unreachable without a tray"
xprop -id "$WIN" WM_HINTS | grep -q "Iconic" || fail "window not started minimised"
xprop -id "$WIN" _NET_WM_STATE | grep -q "SKIP_TASKBAR" && fail "taskbar entry hidden"
echo "demo hotkey e2e: 1 passed, 0 failed"
