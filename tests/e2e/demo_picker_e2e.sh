#!/usr/bin/env bash
# The coordinate picker and the key echo of edtpara on the real X desktop: a pick that a run
# then clicks, a region saved equal to the screen, No, a right click, the key names; then the
# same pick with Qt scaling everything by 2, which must still give the physical pixel.
source "$(dirname "$0")/lib.sh"
chinese_pages_only "PC-operation page (the picker opens from it)"
source "$(dirname "$0")/picker_lib.sh"
start_x
# "capimg.jpg" goes to the current directory.
mkdir -p "$WORK/app"
cd "$WORK/app"
start_demo

# ---- a pick, run ----
pick_and_run 640 360
echo "pick: ok"

# ---- a region, Yes: the picture equals the screen before the drag ----
click "${PC_TAB[@]}"  # the run's click may have changed the page
show_pattern 50 50 400 300
region_equals 100 100 300 250
echo "region, Yes: ok"

# ---- the same drag, No: no file ----
rm capimg.jpg
open_picker
xdotool mousemove 100 100 mousedown 1 mousemove 200 180 mousemove 300 250 sleep 0.2 mouseup 1
answer "信息" Escape  # No
closed_picker "No"
sleep 0.3
[ -e capimg.jpg ] && fail "No saved a file"
echo "region, No: ok"

# ---- a right click does nothing ----
open_picker
xdotool mousemove 500 500 click 3
sleep 0.5
picker >/dev/null || fail "a right click closed the picker"
viewable "$WIN" && fail "a right click brought the main window back"
window_named "信息" 1 >/dev/null && fail "a right click asked a question"
xdotool click 1  # a pick ends it
closed_picker "pick after the right click"
echo "right click: ok"
kill $PATTERN_PID; wait $PATTERN_PID 2>/dev/null || true

# ---- the key echo ----
xev -geometry 300x200+0+0 -name receiver >/dev/null 2>&1 &
XEV_PID=$!
trap 'kill $XEV_PID 2>/dev/null || true; cleanup' EXIT
RECEIVER=$(find_window "^receiver$") || fail "no receiving window"
click "${PC_TAB[@]}"
hint="特殊按键 参数请用中括号括起来如[F10]  [ENTER]"
for try in 1 2 3; do  # a click a busy server dropped is given again
  click "${CBBOP[@]}"
  xdotool key Up  # "按下键盘": a click into edtpara only places the caret
  for _ in $(seq 30); do grep -qF "$hint" "$WORK/log.txt" && break 2; sleep 0.1; done
done
wait_log "$hint"
# Typed into another window before the box has the focus: never logged.
xdotool windowfocus --sync "$RECEIVER" type "zq"
xdotool windowfocus --sync "$WIN"
click "${EDTPARA[@]}"
sleep 0.3
window_named "USB按键配置软件" 1 >/dev/null && fail "the picker opened for a key operation"
mark=$(wc -l < "$WORK/log.txt")
# echoes <what> "<xdotool keys>" <lines...>: the keys typed into the box log these lines.
echoes() {
  local from got want n=$(($# - 2))
  from=$(wc -l < "$WORK/log.txt")
  # shellcheck disable=SC2086  # the keys are words
  xdotool key --delay 50 $2
  for _ in $(seq 100); do
    [ "$(($(wc -l < "$WORK/log.txt") - from))" -ge "$n" ] && break
    sleep 0.1
  done
  sleep 0.3  # nothing more may come
  got=$(tail -n +"$((from + 1))" "$WORK/log.txt" | sed -E 's/^[^:]*:[0-9]{2}:[0-9]{2}: //')
  want=$(printf '%s\n' "${@:3}")
  [ "$got" = "$want" ] || fail "$1: logged [$got], not [$want]"
}
echoes "a" "a" "a"
echoes "a with Caps Lock" "Caps_Lock a" "[Caps Lock]" "A"
echoes "Shift+1" "Caps_Lock shift+1" "" "[Caps Lock]" "!" ""
echoes "Enter" "Return" "[Enter]" ""
# xdotool holds the left Alt while it presses the right one: [Alt] comes with it.
echoes "right Alt" "Alt_R b" "" "b" "[Alt]" "[ALT]"
tail -n +"$((mark + 1))" "$WORK/log.txt" | grep -qE ": [zq]$" && fail "a key of another window was logged"
kill $XEV_PID
echo "key echo: ok"

# ---- scaled by 2: the pick is still the physical pixel the run clicks ----
S=2
restart_demo QT_SCALE_FACTOR=2
pick_and_run 641 361
echo "pick at scale 2: ok"
echo "demo picker e2e: 1 passed, 0 failed"
