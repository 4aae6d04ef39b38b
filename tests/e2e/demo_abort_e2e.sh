#!/usr/bin/env bash
# The owner's abort on a real X server: with a run waiting in a long delay and the GUI thread
# inside a script that never ends, holding Esc stops both, and the window works again.
source "$(dirname "$0")/lib.sh"
start_x
start_demo
printf '%s\r\n' "按下键盘 |a|100" | iconv -f UTF-8 -t GBK > "$WORK/app/5.txt"
control "reply 00 24 05"
wait_log "延时100000毫秒"

# Page 6, a script that never ends, run.
for _ in 1 2 3; do click_at 504 140; done
click_at 430 140
click_at 200 300
xdotool key ctrl+a
xdotool type 'while true do end'
click_at 460 170
sleep 0.5
xdotool keydown Escape
sleep 1
xdotool keyup Escape
wait_log "按住Esc：已停止脚本和所有运行"
messages | grep -qx "运行结束" && fail "the run went on to its end"
# The window serves the board again: a new run starts and ends.
printf '%s\r\n' "按下键盘 |b|0" | iconv -f UTF-8 -t GBK > "$WORK/app/6.txt"
control "reply 00 24 06"
wait_log "运行结束"
echo "demo abort e2e: 1 passed, 0 failed"
