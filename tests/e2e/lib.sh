# Helpers for driving the demo build under a private X server.
# Usage: source lib.sh; start_x; start_demo [markers...]; ...; the EXIT trap cleans up.
set -euo pipefail

DEMO_BIN=${DEMO_BIN:?path of padex-config-demo}
# Chinese window titles and log lines: the tools must read them as UTF-8 whatever the
# machine's locale (a fresh system may have none set).
export LC_ALL=C.UTF-8
# The build's language (auto, zh or en): a build with English fixed shows its English texts
# whatever the locale; the others show Chinese under the C locale.
PADEX_BUILD_LANGUAGE=${PADEX_BUILD_LANGUAGE:-auto}
# shown <Chinese> <English>: the text as this build shows it.
shown() { if [ "$PADEX_BUILD_LANGUAGE" = en ]; then printf '%s' "$2"; else printf '%s' "$1"; fi; }
english() { [ "$PADEX_BUILD_LANGUAGE" = en ]; }
# The main window's title and the line of a board connected.
TITLE=$(shown "PADEX配置软件" "PADEX Config")
CONNECTED=$(shown "检测到设备已连接" "Device Connected...")
WORK=$(mktemp -d)
export XDG_RUNTIME_DIR=$WORK/xdg
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
# The setup record goes to the user's data folder: a private one.
export XDG_DATA_HOME=$WORK/data
unset QT_QPA_PLATFORM
XVFB_PID=
DEMO_PID=

cleanup() {
  [ -n "$DEMO_PID" ] && kill "$DEMO_PID" 2>/dev/null && wait "$DEMO_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; echo "--- log:" >&2; cat "$WORK/log.txt" >&2 || true;
         echo "--- traffic:" >&2; cat "$WORK/traffic.txt" >&2 || true; exit 1; }

start_x() {  # start_x [<width>x<height>], 1280x1024 unless given
  # The server picks a free display itself and names it: tests running side by side never
  # share one.
  Xvfb -displayfd 3 -noreset -screen 0 "${1:-1280x1024}x24" 3>"$WORK/display" >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 100); do
    if [ -s "$WORK/display" ]; then
      export DISPLAY=:$(head -1 "$WORK/display")
      for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
    fi
    sleep 0.1
  done
  fail "no X server"
}

# start_demo [marker files...]: copies the demo build into its own folder so its side files
# (markers, pin files) stay there, and starts it with the control FIFO and mirror files.
start_demo() {
  mkdir -p "$WORK/app"
  cp "$DEMO_BIN" "$WORK/app/padex-config-demo"
  for m in "$@"; do : > "$WORK/app/$m"; done
  : > "$WORK/log.txt"; : > "$WORK/traffic.txt"
  mkfifo "$WORK/control"
  PADEX_DEMO_TRAFFIC=$WORK/traffic.txt PADEX_LOG_MIRROR=$WORK/log.txt \
    PADEX_DEMO_CONTROL=$WORK/control "$WORK/app/padex-config-demo" >"$WORK/stdout.txt" 2>&1 &
  DEMO_PID=$!
  exec 9<>"$WORK/control"
  WIN=$(timeout 30 xdotool search --sync --onlyvisible --pid "$DEMO_PID" --name "$TITLE" |
        head -1) ||
    fail "window not shown"
  wait_log "$CONNECTED"
  # Mapped is not yet ready for input on a loaded machine: wait until the window is viewable
  # and has handled a first round of events.
  for _ in $(seq 50); do
    xwininfo -id "$WIN" 2>/dev/null | grep -q "IsViewable" && break
    sleep 0.1
  done
  sleep 0.5
}

control() { echo "$*" >&9; }

# lua_tab: shows the script page. It lies beyond the tab bar's edge: the tabs are scrolled
# with the bar's arrow first. The English window hides three pages: its tab is the fourth,
# in sight.
lua_tab() {
  if english; then
    click_at 330 140
  else
    for _ in 1 2 3; do click_at 504 140; done
    click_at 430 140
  fi
}

# chinese_pages_only <what>: a test of the pages only the Chinese window offers (the string,
# PC-operation and support pages) ends as skipped in a build with English fixed.
chinese_pages_only() {
  if english; then echo "skipped: the English window offers no $1"; exit 77; fi
}

# wait_log <fixed text> [count]: until the log holds the text (count times), 15 s at most.
wait_log() {
  local want=${2:-1}
  for _ in $(seq 150); do
    [ "$(grep -cF -- "$1" "$WORK/log.txt" || true)" -ge "$want" ] && return 0
    sleep 0.1
  done
  fail "log line not seen: $1 (x$want)"
}

sent() { grep -qF -- "$1" "$WORK/traffic.txt"; }

wait_traffic() {
  for _ in $(seq 150); do
    sent "$1" && return 0
    sleep 0.1
  done
  fail "report not sent: $1"
}

# click_for <x> <y> <report>: clicks until the board receives the report; a click that a
# busy X server or window dropped is given again (at most three times, 5 s apart).
click_for() {
  local try
  for try in 1 2 3; do
    click_at "$1" "$2"
    for _ in $(seq 50); do sent "$3" && return 0; sleep 0.1; done
  done
  fail "report not sent after three clicks: $3"
}

# click_at <x> <y>: a left click at window client coordinates.
click_at() {
  xdotool mousemove --window "$WIN" "$1" "$2" click 1
  sleep 0.2
}

# Log lines without time stamps ("<date> <time>: text" -> "text").
messages() { sed -E 's/^[^:]*:[0-9]{2}:[0-9]{2}: //; s/^[0-9\/.-]+: //' "$WORK/log.txt"; }

zeros() { local n=$1 s=""; for _ in $(seq "$n"); do s+=" 00"; done; echo "$s"; }

# launch_demo [marker files...]: starts the demo build as start_demo does, but waits only for
# its first log lines, not for a visible window (run-script mode shows none).
launch_demo() {
  mkdir -p "$WORK/app"
  cp "$DEMO_BIN" "$WORK/app/padex-config-demo"
  for m in "$@"; do : > "$WORK/app/$m"; done
  : > "$WORK/log.txt"; : > "$WORK/traffic.txt"
  PADEX_DEMO_TRAFFIC=$WORK/traffic.txt PADEX_LOG_MIRROR=$WORK/log.txt \
    "$WORK/app/padex-config-demo" >"$WORK/stdout.txt" 2>&1 &
  DEMO_PID=$!
  wait_log "VID=5131 PID=2019, OutputReportByteLength:65,"
}

# start_tray_host: trayer as the notification area, once it owns the tray selection.
TRAYER_PID=
start_tray_host() {
  trayer --edge bottom --align right --widthtype request --height 32 >/dev/null 2>&1 &
  TRAYER_PID=$!
  for _ in $(seq 100); do
    xdotool search --onlyvisible --pid "$TRAYER_PID" >/dev/null 2>&1 && { sleep 0.3; return 0; }
    sleep 0.1
  done
  fail "trayer did not start"
}

# demo_window <title>: the demo's visible window of this title, or nothing.
demo_window() { xdotool search --all --onlyvisible --pid "$DEMO_PID" --name "$1" 2>/dev/null | head -1 || true; }

# wait_window <title>: until the demo shows a window of this title (10 s at most); prints it.
wait_window() {
  local w
  for _ in $(seq 100); do
    w=$(demo_window "$1")
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  fail "no window: $1"
}

# tray_icon: the demo's window embedded in the notification area (its parent is not the root).
tray_icon() {
  local w root
  root=$(xwininfo -root | awk '/Window id:/ {print $4}')
  for w in $(xdotool search --onlyvisible --pid "$DEMO_PID" 2>/dev/null); do
    xwininfo -id "$w" -tree | grep -q "Parent window id: $root " || { echo "$w"; return 0; }
  done
  return 1
}

# type_into <window> <text> [key]: focuses the window, types the text, presses the key.
type_into() {
  xdotool windowfocus --sync "$1"
  [ -n "$2" ] && xdotool type --delay 20 -- "$2"
  xdotool key "${3:-Return}"
}

# close_and_time <case>: the window manager's close (WM_DELETE_WINDOW through the wm_close
# tool, for a server without a window manager); the window must leave the screen soon after,
# and the process end.
close_and_time() {
  local start now took gone= limit=1500 exit_limit=1500
  # Under LeakSanitizer the process's end includes the leak scan of its whole memory, which
  # takes a loaded machine a second or more after the program itself is done: the window's
  # leaving the screen is held to the close's limit, the process's end is given that time.
  # (The sanitizer runs set ASAN_OPTIONS; the scan is on unless it says detect_leaks=0.)
  if [ -n "${ASAN_OPTIONS:-}" ]; then
    case ":$ASAN_OPTIONS:" in
      *:detect_leaks=0:*) ;;
      *) exit_limit=6000 ;;
    esac
  fi
  start=$(date +%s%N)
  "${WM_CLOSE:?path of wm_close}" "$WIN"
  while kill -0 "$DEMO_PID" 2>/dev/null; do
    now=$(( ($(date +%s%N) - start) / 1000000 ))
    if [ -z "$gone" ] && ! xwininfo -id "$WIN" 2>/dev/null | grep -q "IsViewable"; then
      gone=$now
    fi
    [ "$now" -gt $((exit_limit + 1500)) ] && break
    sleep 0.002
  done
  took=$(( ($(date +%s%N) - start) / 1000000 ))
  [ -n "$gone" ] || kill -0 "$DEMO_PID" 2>/dev/null || gone=$took
  kill -0 "$DEMO_PID" 2>/dev/null && fail "$1: the process lives on after the close"
  wait "$DEMO_PID" 2>/dev/null || true
  DEMO_PID=
  echo "$1: window gone $gone ms, process gone $took ms after the window manager's close"
  # Generous for a loaded machine: a close that is not taken shows as many seconds.
  [ -n "$gone" ] && [ "$gone" -lt "$limit" ] || fail "$1: the window left the screen after ${gone:-more than $took} ms"
  [ "$took" -lt "$exit_limit" ] || fail "$1: the close took $took ms"
}
