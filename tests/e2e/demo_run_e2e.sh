#!/usr/bin/env bash
# The run button plays the four initial lines on the real X desktop: "a" and Enter reach the
# window that has the keyboard, and the left click lands at 333,290.
source "$(dirname "$0")/lib.sh"
chinese_pages_only "PC-operation page"
start_x
start_demo

# A receiving window under 333,290 (the demo's window is centred, away from it).
xev -geometry 360x360+0+0 -name receiver > "$WORK/xev.txt" 2>&1 &
XEV_PID=$!
trap 'kill $XEV_PID 2>/dev/null || true; cleanup' EXIT
RECEIVER=$(timeout 10 xdotool search --sync --onlyvisible --name "^receiver$" | head -1) ||
  fail "no receiving window"

click_at 421 140   # the PC-operation page
sleep 0.5
"$SCREEN_TOOL" grab "$WORK/before.ppm" || fail "no screenshot"
click_at 458 414   # btnRun, "演示执行"
wait_log "3秒后开始演示运行"
# The notice is on the screen during the wait, not only after it: the log memo (client
# 20,464, 493 x 89) has changed while the window does not answer.
sleep 0.5
"$SCREEN_TOOL" grab "$WORK/waiting.ppm" || fail "no screenshot"
eval "$(xdotool getwindowgeometry --shell "$WIN")"
python3 - "$WORK/before.ppm" "$WORK/waiting.ppm" $((X + 20)) $((Y + 464)) <<'PY' ||
import sys
def load(path):
    data = open(path, "rb").read()
    parts = data.split(maxsplit=4)
    w, h = int(parts[1]), int(parts[2])
    return w, data[len(data) - w * h * 3:]
(w, a), (_, b) = load(sys.argv[1]), load(sys.argv[2])
x0, y0 = int(sys.argv[3]), int(sys.argv[4])
rows = [slice(((y0 + y) * w + x0) * 3, ((y0 + y) * w + x0 + 493) * 3) for y in range(89)]
sys.exit(0 if any(a[r] != b[r] for r in rows) else 1)
PY
  fail "the log showed nothing during the three seconds"
# During the three seconds the keyboard goes to the receiving window.
xdotool windowfocus --sync "$RECEIVER"
for line in "脚本线程启动..." "开始运行：共4 条指令" "键盘按下。。65" "键盘按下。。13" "333,290" \
            "运行结束"; do
  wait_log "$line"
done
sleep 0.3
grep -q "keysym 0x61, a)" "$WORK/xev.txt" || fail "the receiving window got no a"
grep -q "keysym 0xff0d, Return)" "$WORK/xev.txt" || fail "the receiving window got no Enter"
grep -A2 "^ButtonPress" "$WORK/xev.txt" | grep -q "button 1," || fail "no left click arrived"
eval "$(xdotool getmouselocation --shell)"
[ "$X,$Y" = "333,290" ] || fail "pointer at $X,$Y"
echo "demo run e2e: 1 passed, 0 failed"
