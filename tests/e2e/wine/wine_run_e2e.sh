#!/usr/bin/env bash
# The Windows demo build under wine on a private X server: the run button plays the four
# initial lines, which start notepad, type "a" and Enter into it (it has the focus) and
# click at 333,290. Then a line appended to the control file, which the demo follows as it
# grows, presses pin 3 on the simulated board; last, F9 reads the ID while the file dialog is
# open. Needs DEMO_EXE, WINDOW_TEXT_EXE and WINE_RUN (tools/windows/wine-run.sh);
# SCREENSHOT=<file.png> keeps pictures of the screen before and after the run (taken with
# SHOT=<program file.png>, a screen grabber).
set -euo pipefail
: "${DEMO_EXE:?}" "${WINDOW_TEXT_EXE:?}" "${WINE_RUN:?}"
export LC_ALL=C.UTF-8
# A prefix of its own: the shared one's desktop may have been started without a display.
export PADEX_WINEPREFIX=${PADEX_E2E_WINEPREFIX:-${PADEX_WINDOWS_CACHE:-$HOME/.cache/padex-windows}/wine-x11}
# One run at a time per prefix, from whatever build tree of this user: a run ends the
# prefix's wine server, which would end another run's programs.
if [ -z "${PADEX_PREFIX_HELD:-}" ]; then
  mkdir -p "$(dirname "$PADEX_WINEPREFIX")"
  PADEX_PREFIX_HELD=1 exec flock -o "$PADEX_WINEPREFIX.in-use" bash "$0" "$@"
fi
WORK=$(mktemp -d)
XVFB_PID= DEMO_PID= PAD_PID=
cleanup() {
  for p in $DEMO_PID $PAD_PID; do kill "$p" 2>/dev/null || true; done
  WINEPREFIX=$PADEX_WINEPREFIX wineserver -k 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; cat "$WORK/log.txt" >&2 || true; exit 1; }

Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 3>"$WORK/display" >/dev/null 2>&1 &
XVFB_PID=$!
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -1 "$WORK/display")

wait_log() {
  for _ in $(seq 300); do grep -qF -- "$1" "$WORK/log.txt" 2>/dev/null && return 0; sleep 0.1; done
  fail "log line not seen: $1"
}
window_of() {  # window_of <pid> <name>: the X window of a wine process, 60 s at most
  timeout 60 xdotool search --sync --onlyvisible --pid "$1" --name "$2" | head -1
}

"$WINE_RUN" notepad >/dev/null 2>&1 &
PAD_PID=$!
PAD=$(window_of "$PAD_PID" "Notepad") || fail "notepad not shown"

: > "$WORK/log.txt"
: > "$WORK/control"
PADEX_LOG_MIRROR="Z:$WORK/log.txt" PADEX_DEMO_CONTROL="Z:$WORK/control" "$WINE_RUN" "$DEMO_EXE" --language zh >"$WORK/stdout.txt" 2>&1 &
DEMO_PID=$!
WIN=$(window_of "$DEMO_PID" "PADEX配置软件") || fail "window not shown"
wait_log "检测到设备已连接"
sleep 1
xdotool windowmove "$WIN" 400 100
sleep 1
shot() { if [ -n "${SCREENSHOT:-}" ] && [ -n "${SHOT:-}" ]; then "$SHOT" "$1" || true; fi; }
shot "${SCREENSHOT:-}"

click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.3; }
click "$WIN" "${TAB_X:-421}" "${TAB_Y:-140}"    # the PC-operation page
click "$WIN" "${RUN_X:-458}" "${RUN_Y:-414}"    # btnRun
wait_log "3秒后开始演示运行"
click "$PAD" 100 100                            # notepad takes the keyboard
for line in "键盘按下。。65" "键盘按下。。13" "333,290" "运行结束"; do wait_log "$line"; done
sleep 0.5
shot "${SCREENSHOT:+${SCREENSHOT%.png}-after.png}"
text=$("$WINE_RUN" "$WINDOW_TEXT_EXE" Notepad Edit | od -An -tx1 | tr -d ' \n')
[ "$text" = 610d0a ] || fail "notepad holds bytes '$text', not a and Enter (61 0d 0a)"
eval "$(xdotool getmouselocation --shell)"
[ "$X,$Y" = "333,290" ] || fail "pointer at $X,$Y"
echo "press 3" >> "$WORK/control"
wait_log "按键3按下"

# F9 while the file dialog's modal loop runs: the key is the main window's, whose messages
# that loop dispatches, and the ID is read.
reads() { grep -cF "78 56 34 12" "$WORK/log.txt" || true; }
before=$(reads)
windows() { xdotool search --onlyvisible --pid "$DEMO_PID" 2>/dev/null | sort; }
windows > "$WORK/windows-before"
xdotool windowraise "$WIN"                       # above notepad again
sleep 0.5
click "$WIN" "${LOAD_X:-458}" "${LOAD_Y:-278}"  # btnLoad: the file dialog
DLG=
for _ in $(seq 100); do
  DLG=$(windows | comm -13 "$WORK/windows-before" - | head -1)
  [ -n "$DLG" ] && break
  sleep 0.1
done
[ -n "$DLG" ] || { shot "${SCREENSHOT:+${SCREENSHOT%.png}-nodialog.png}"; fail "no file dialog"; }
sleep 0.5
shot "${SCREENSHOT:+${SCREENSHOT%.png}-dialog.png}"
xdotool key F9
for _ in $(seq 100); do [ "$(reads)" -gt "$before" ] && break; sleep 0.1; done
[ "$(reads)" -gt "$before" ] || fail "F9 read no ID while the file dialog was open"
xdotool windowfocus "$DLG" 2>/dev/null || true
xdotool key Escape
echo "wine run e2e: 1 passed, 0 failed"
