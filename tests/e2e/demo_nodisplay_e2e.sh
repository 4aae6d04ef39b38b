#!/usr/bin/env bash
# A Wayland session without Xwayland, so without any desktop backend: the window still runs
# (offscreen here), the log says what Wayland allows and names the missing display, and a
# pin's run starts its program but says that its key and click were not performed instead of
# claiming them.
source "$(dirname "$0")/lib.sh"

mkdir -p "$WORK/app"
cp "$DEMO_BIN" "$WORK/app/padex-config-demo"
printf '%s\r\n' "运行程序 |\"touch $WORK/started\"|0" "按下键盘 |a|0" "鼠标点击坐标 |333,290|0" |
  iconv -f UTF-8 -t GBK > "$WORK/app/3.txt"
: > "$WORK/log.txt"
mkfifo "$WORK/control"
env -u DISPLAY -u WAYLAND_DISPLAY XDG_SESSION_TYPE=wayland QT_QPA_PLATFORM=offscreen \
  PADEX_LOG_MIRROR=$WORK/log.txt PADEX_DEMO_CONTROL=$WORK/control \
  "$WORK/app/padex-config-demo" >"$WORK/stdout.txt" 2>&1 &
DEMO_PID=$!
exec 9<>"$WORK/control"

wait_log "$(shown "Wayland 会话：电脑操作的按键和鼠标点击只能送达 X11 程序" \
  "Wayland session: the keys and clicks of PC operations reach only X11 programs")"
wait_log "$(shown "无法打开X显示：未设置 DISPLAY" "Cannot open X display: DISPLAY is not set")"
wait_log "$CONNECTED"
control "reply 00 24 03"   # the board asks for pin 3's PC operation
wait_log "执行电脑操作3"
wait_log "运行结束"
not_done=$(shown "本次运行的按键和鼠标点击未执行：没有可用的桌面" \
  "Keys and clicks of this run were not performed: no desktop is available")
wait_log "$not_done"
for _ in $(seq 100); do [ -e "$WORK/started" ] && break; sleep 0.1; done
[ -e "$WORK/started" ] || fail "the program of the run did not start"
! messages | grep -qE "^(键盘按下。。|333,290$)" || fail "a key or click was claimed"
[ "$(messages | grep -cF "$not_done")" -eq 1 ] || fail "not-performed line not once"
echo "no-display run e2e: 1 passed, 0 failed"
