#!/usr/bin/env bash
# The coordinate picker and the key echo of edtpara on the real X desktop: a pick that a run
# then clicks, a region saved equal to the screen, No, a right click, the key names; then the
# same pick with Qt scaling everything by 2, which must still give the physical pixel.
source "$(dirname "$0")/lib.sh"
TOOL=${SCREEN_TOOL:?path of screen_tool}
start_x
# "capimg.jpg" goes to the current directory.
mkdir -p "$WORK/app"
cd "$WORK/app"
start_demo

# Window coordinates of the controls, at scale 1.
S=1
at() { echo $(($1 * S)) $(($2 * S)); }
PC_TAB=(421 140) EDTPARA=(326 213) CBBOP=(171 213) ADD=(453 243) CLEAR=(458 339) RUN=(458 414)
click() { click_at $(at "$1" "$2"); }

# The demo's visible window with exactly this name.
window_named() {
  local w
  for _ in $(seq 100); do
    for w in $(xdotool search --onlyvisible --pid "$DEMO_PID" 2>/dev/null); do
      [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && { echo "$w"; return 0; }
    done
    sleep 0.1
  done
  return 1
}
# The picker: the demo's window over the whole 1280 x 1024 screen.
picker() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$DEMO_PID" 2>/dev/null); do
    xdotool getwindowgeometry "$w" 2>/dev/null | grep -q "Geometry: 1280x1024" &&
      { echo "$w"; return 0; }
  done
  return 1
}
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
answer() {  # answer <box caption> <key>
  local box
  box=$(window_named "$1") || fail "no box \"$1\""
  xdotool windowfocus --sync "$box" key "$2"
}
open_picker() {
  click "${EDTPARA[@]}"
  answer "USB按键配置软件" Return  # "请点击屏幕选择坐标"
  for _ in $(seq 100); do picker >/dev/null && break; sleep 0.1; done
  picker >/dev/null || fail "no picker"
  viewable "$WIN" && fail "the main window is still on the screen under the picker"
  sleep 0.5  # mapped is not yet ready for input
}
closed_picker() {
  for _ in $(seq 50); do
    if ! picker >/dev/null && viewable "$WIN"; then return 0; fi
    sleep 0.1
  done
  fail "$1: the picker did not close or the main window did not come back"
}
drag() { xdotool mousemove 100 100 mousedown 1 mousemove 200 180 mousemove 300 250 sleep 0.2 mouseup 1; }
# pick_and_run <x> <y>: picks the point, makes it the only operation and runs it; the pointer
# must stand there afterwards.
pick_and_run() {
  click "${PC_TAB[@]}"
  click "${CLEAR[@]}"
  open_picker
  xdotool mousemove "$1" "$2" click 1
  closed_picker "pick $1,$2"
  window_named "信息" >/dev/null 2>&1 && fail "a pick asked a question"
  click "${ADD[@]}"
  click "${RUN[@]}"  # the pointer leaves the point
  wait_log "鼠标点击坐标 |$1,$2|1"
  wait_log "运行结束"
  eval "$(xdotool getmouselocation --shell)"
  [ "$X,$Y" = "$1,$2" ] || fail "pointer at $X,$Y after running the pick $1,$2"
}

# ---- a pick, run ----
pick_and_run 640 360
echo "pick: ok"

# ---- a region, Yes: the picture equals the screen before the drag ----
click "${PC_TAB[@]}"  # the run's click may have changed the page
"$TOOL" pattern 50 50 400 300 &
PATTERN_PID=$!
trap 'kill $PATTERN_PID 2>/dev/null || true; cleanup' EXIT
timeout 10 xdotool search --sync --onlyvisible --name "^pattern$" >/dev/null || fail "no pattern"
sleep 0.5
"$TOOL" grab "$WORK/before.ppm" || fail "no screenshot"
open_picker
xdotool mousemove 100 100 mousedown 1 mousemove 200 180 mousemove 300 250
sleep 0.3
[ -n "${PICKER_SHOT:-}" ] && "$TOOL" grab "$PICKER_SHOT"
xdotool mouseup 1
answer "信息" Return  # Yes, the default
closed_picker "Yes"
for _ in $(seq 50); do [ -s capimg.jpg ] && break; sleep 0.1; done
[ "$(head -c 2 capimg.jpg)" = "BM" ] || fail "capimg.jpg is not a bitmap"
[ "$("$TOOL" size capimg.jpg)" = "200x150 bmp" ] || fail "capimg.jpg is $("$TOOL" size capimg.jpg)"
"$TOOL" compare capimg.jpg "$WORK/before.ppm" 100 100 || fail "capimg.jpg is not that region"
echo "region, Yes: ok"

# ---- the same drag, No: no file ----
rm capimg.jpg
open_picker
drag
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
window_named "信息" >/dev/null 2>&1 && fail "a right click asked a question"
xdotool click 1  # a pick ends it
closed_picker "pick after the right click"
echo "right click: ok"
kill $PATTERN_PID

# ---- the key echo ----
xev -geometry 300x200+0+0 -name receiver >/dev/null 2>&1 &
XEV_PID=$!
trap 'kill $XEV_PID 2>/dev/null || true; cleanup' EXIT
RECEIVER=$(timeout 10 xdotool search --sync --onlyvisible --name "^receiver$" | head -1) ||
  fail "no receiving window"
click "${PC_TAB[@]}"
click "${CBBOP[@]}"
xdotool key Up  # "按下键盘": a click into edtpara only places the caret
wait_log "特殊按键 参数请用中括号括起来如[F10]  [ENTER]"
# Typed into another window before the box has the focus: never logged.
xdotool windowfocus --sync "$RECEIVER" type "zq"
xdotool windowfocus --sync "$WIN"
click "${EDTPARA[@]}"
sleep 0.3
window_named "USB按键配置软件" >/dev/null 2>&1 && fail "the picker opened for a key operation"
mark=$(wc -l < "$WORK/log.txt")
typed() {  # typed <xdotool key args...>: keys into the box, then the log lines they gave
  local from
  from=$(wc -l < "$WORK/log.txt")
  xdotool key --delay 50 "$@"
  sleep 0.5
  tail -n +"$((from + 1))" "$WORK/log.txt" | sed -E 's/^[^:]*:[0-9]{2}:[0-9]{2}: //'
}
expect() {  # expect <what> <lines...> < actual
  local got want
  got=$(cat)
  want=$(printf '%s\n' "${@:2}")
  [ "$got" = "$want" ] || fail "$1: logged [$got], not [$want]"
}
typed a | expect "a" "a"
typed Caps_Lock a | expect "a with Caps Lock" "[Caps Lock]" "A"
typed Caps_Lock shift+1 | expect "Shift+1" "" "[Caps Lock]" "!" ""
typed Return | expect "Enter" "[Enter]" ""
# xdotool holds the left Alt while it presses the right one: [Alt] comes with it.
typed Alt_R b | expect "right Alt" "" "b" "[Alt]" "[ALT]"
tail -n +"$((mark + 1))" "$WORK/log.txt" | grep -qE ": [zq]$" && fail "a key of another window was logged"
kill $XEV_PID
echo "key echo: ok"

# ---- scaled by 2: the pick is still the physical pixel the run clicks ----
kill "$DEMO_PID"; wait "$DEMO_PID" 2>/dev/null || true
exec 9>&-
rm -f "$WORK/control"
S=2
QT_SCALE_FACTOR=2 start_demo
pick_and_run 641 361
echo "pick at scale 2: ok"
echo "demo picker e2e: 1 passed, 0 failed"
