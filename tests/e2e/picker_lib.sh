# Helpers for driving the coordinate picker of the demo build; source after lib.sh.
TOOL=${SCREEN_TOOL:?path of screen_tool}
# The caption of the picker's question.
INFO=$(shown "信息" "Information")
DESKTOP_SIZE=1280x1024  # the picker covers all of it

# Window coordinates of the controls, at scale 1.
S=1
at() { echo $(($1 * S)) $(($2 * S)); }
PC_TAB=(421 140) EDTPARA=(326 213) CBBOP=(171 213) ADD=(453 243) CLEAR=(458 339) RUN=(458 414)
click() { click_at $(at "$1" "$2"); }

# find_window <name pattern>: a visible window of any client whose name matches, 10 s at most.
# A search may fail when a window goes away while it looks: it is simply made again.
find_window() {
  local w
  for _ in $(seq 100); do
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) || true
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  return 1
}
# window_named <name> [tries]: the demo's visible window with exactly this name, looking
# every 0.1 s (100 times unless said).
window_named() {
  local w
  for _ in $(seq "${2:-100}"); do
    for w in $(xdotool search --onlyvisible --pid "$DEMO_PID" 2>/dev/null); do
      [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && { echo "$w"; return 0; }
    done
    sleep 0.1
  done
  return 1
}
# The picker: the demo's window over the whole desktop.
picker() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$DEMO_PID" 2>/dev/null); do
    xdotool getwindowgeometry "$w" 2>/dev/null | grep -q "Geometry: $DESKTOP_SIZE" &&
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
  local try box=
  for try in 1 2 3; do  # a click a busy server dropped is given again
    click "${EDTPARA[@]}"
    box=$(window_named "USB按键配置软件") && break
  done
  [ -n "$box" ] || fail "no message before the picker"
  xdotool windowfocus --sync "$box" key Return  # "请点击屏幕选择坐标"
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
# pick_and_run <x> <y>: picks the point, makes it the only operation and runs it; the pointer
# must stand there afterwards.
pick_and_run() {
  click "${PC_TAB[@]}"
  click "${CLEAR[@]}"
  open_picker
  xdotool mousemove "$1" "$2" click 1
  closed_picker "pick $1,$2"
  window_named "$INFO" 1 >/dev/null && fail "a pick asked a question"
  click "${ADD[@]}"
  local runs try
  runs=$(grep -c "3秒后开始演示运行" "$WORK/log.txt" || true)
  for try in 1 2 3; do
    click "${RUN[@]}"  # the pointer leaves the point
    for _ in $(seq 30); do
      [ "$(grep -c "3秒后开始演示运行" "$WORK/log.txt" || true)" -gt "$runs" ] && break 2
      sleep 0.1
    done
  done
  wait_log "鼠标点击坐标 |$1,$2|1"
  wait_log "运行结束"
  eval "$(xdotool getmouselocation --shell)"
  [ "$X,$Y" = "$1,$2" ] || fail "pointer at $X,$Y after running the pick $1,$2"
}

# restart_demo [environment assignments...]: the demo again, from its first window on.
restart_demo() {
  kill "$DEMO_PID"; wait "$DEMO_PID" 2>/dev/null || true
  exec 9>&-
  rm -f "$WORK/control"
  local a
  for a in "$@"; do export "${a?}"; done
  start_pc_demo
  for a in "$@"; do unset "${a%%=*}"; done
}
# region_equals <x> <y> <x2> <y2>: a drag between the points answered Yes saves a picture
# equal to that region of the screen before the picker came.
region_equals() {
  rm -f capimg.jpg
  "$TOOL" grab "$WORK/before.ppm" || fail "no screenshot"
  open_picker
  xdotool mousemove "$1" "$2" mousedown 1 mousemove $((($1 + $3) / 2)) $((($2 + $4) / 2)) \
    mousemove "$3" "$4"
  sleep 0.3
  [ -n "${PICKER_SHOT:-}" ] && "$TOOL" grab "$PICKER_SHOT"
  xdotool mouseup 1
  answer "$INFO" Return  # Yes, the default
  closed_picker "Yes"
  for _ in $(seq 50); do [ -s capimg.jpg ] && break; sleep 0.1; done
  [ "$(head -c 2 capimg.jpg)" = "BM" ] || fail "capimg.jpg is not a bitmap"
  local size=$((${3} - ${1}))x$((${4} - ${2}))
  [ "$("$TOOL" size capimg.jpg)" = "$size bmp" ] ||
    fail "capimg.jpg is $("$TOOL" size capimg.jpg), not $size"
  "$TOOL" compare capimg.jpg "$WORK/before.ppm" "$1" "$2" || fail "capimg.jpg is not that region"
}
# show_pattern <x> <y> <w> <h>: a window of known pixels (PATTERN_PID).
show_pattern() {
  "$TOOL" pattern "$@" &
  PATTERN_PID=$!
  trap 'kill $PATTERN_PID 2>/dev/null || true; cleanup' EXIT
  find_window "^pattern$" >/dev/null || fail "no pattern"
  sleep 0.5
}
