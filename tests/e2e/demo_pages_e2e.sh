#!/usr/bin/env bash
# The assignment pages with their initial contents, the PC-operation list stored as pin 3's
# file, and the board reporting pin 3: the list runs on the real X desktop.
source "$(dirname "$0")/lib.sh"
start_x
start_demo
tab() { click_at $((61 + 90 * $1)) 140; }
# assign_on <page> <report>: opens the page, presses "设置键值" (Button1) until the board has
# the report.
assign_on() {
  local try
  for try in 1 2 3; do
    tab "$1"
    click_at 292 100
    for _ in $(seq 50); do sent "$2" && return 0; sleep 0.1; done
  done
  fail "report not sent: $2"
}

assign_on 1 "00 10 03 08 08 01 E2 00 00$(zeros 56)"
wait_log "设置多媒体值..."

four_lines() {
  printf '运行程序 |notepad|2\r\n按下键盘 |a|1\r\n按下键盘 |[ENTER]|1\r\n鼠标点击坐标 |333,290|1\r\n' |
    iconv -f UTF-8 -t CP936
}
if english; then
  # The English window offers no string and no PC-operation page; pin 3's list is the file
  # the latter would store.
  four_lines > "$WORK/app/3.txt"
else
  assign_on 3 "00 10 03 04 08 1E 1F 9F 04 05 2C AE 33$(zeros 52)"
  wait_log "设置字符串(多键)类型：12@ab +;"
  [ "$(messages | grep -c '^字符:')" -eq 8 ] || fail "not eight 字符: lines"

  assign_on 4 "00 10 03 05 08 00 00 40 00$(zeros 56)"
  wait_log "设置电脑操作类型"
  for _ in $(seq 50); do [ -f "$WORK/app/3.txt" ] && break; sleep 0.1; done
  [ "$(stat -c %s "$WORK/app/3.txt")" -eq 82 ] || fail "3.txt is not 82 bytes"
  four_lines | cmp -s - "$WORK/app/3.txt" || fail "3.txt does not hold the four lines"
fi

if english; then
  control "reply 00 24 03"  # the board asks for pin 3's PC operation, as a pin set so would
else
  control "press 3"
fi
wait_log "执行电脑操作3"
for line in "脚本线程启动..." "开始运行：共4 条指令" "运行程序 |notepad|2" "延时2000毫秒" \
            "按下键盘 |a|1" "键盘按下。。65" "按下键盘 |[ENTER]|1" "键盘按下。。13" \
            "鼠标点击坐标 |333,290|1" "333,290" "延时1000毫秒" "运行结束"; do
  wait_log "$line"
done
messages | grep -q "3秒后开始演示运行" && fail "a board-started run waited"
eval "$(xdotool getmouselocation --shell)"
[ "$X,$Y" = "333,290" ] || fail "pointer at $X,$Y"
echo "demo pages e2e: 1 passed, 0 failed"
