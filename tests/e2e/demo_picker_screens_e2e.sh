#!/usr/bin/env bash
# Two screens side by side: the picker covers both, a pick on the right one is the pixel a run
# clicks, and a region across the two screens is saved as it stood on them, both also with Qt
# scaling everything by 2.
source "$(dirname "$0")/lib.sh"
chinese_pages_only "PC-operation page (the picker opens from it)"
source "$(dirname "$0")/picker_lib.sh"
start_x 2560x1024
DESKTOP_SIZE=2560x1024
xrandr --setmonitor LEFT 1280/338x1024/270+0+0 screen >/dev/null
xrandr --setmonitor RIGHT 1280/338x1024/270+1280+0 none >/dev/null
[ "$(xrandr --listmonitors | head -1)" = "Monitors: 2" ] || fail "not two screens"
mkdir -p "$WORK/app"
cd "$WORK/app"
start_demo

pick_and_run 1920 500
echo "pick on the right screen: ok"

click "${PC_TAB[@]}"
show_pattern 1100 50 400 300
region_equals 1180 100 1380 250
echo "region across the screens: ok"
kill $PATTERN_PID; wait $PATTERN_PID 2>/dev/null || true

S=2
restart_demo QT_SCALE_FACTOR=2
pick_and_run 2001 501
echo "pick on the right screen at scale 2: ok"
click "${PC_TAB[@]}"
show_pattern 1100 50 400 300
# Even pixels: at scale 2 a press between two Qt units is told by where the pointer stands
# when it is handled, and a drag has left it by then.
region_equals 1180 100 1380 250
echo "region across the screens at scale 2: ok"
echo "demo picker screens e2e: 1 passed, 0 failed"
