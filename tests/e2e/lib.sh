# Helpers for driving the demo build under a private X server.
# Usage: source lib.sh; start_x; start_demo [markers...]; ...; the EXIT trap cleans up.
set -euo pipefail

DEMO_BIN=${DEMO_BIN:?path of padex-config-demo}
WORK=$(mktemp -d)
export XDG_RUNTIME_DIR=$WORK/xdg
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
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

start_x() {
  local n
  for n in $(seq 100 199); do
    [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ] && continue
    Xvfb :$n -noreset -screen 0 1280x1024x24 >/dev/null 2>&1 &
    XVFB_PID=$!
    export DISPLAY=:$n
    for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
    kill $XVFB_PID 2>/dev/null || true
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
  WIN=$(timeout 30 xdotool search --sync --onlyvisible --name "PADEX配置软件" | head -1) ||
    fail "window not shown"
  wait_log "检测到设备已连接"
}

control() { echo "$*" >&9; }

# wait_log <fixed text> [count]: until the log holds the text (count times), 15 s at most.
wait_log() {
  local want=${2:-1}
  for _ in $(seq 150); do
    [ "$(grep -cF -- "$1" "$WORK/log.txt" || true)" -ge "$want" ] && return 0
    sleep 0.1
  done
  fail "log line not seen: $1 (x$want)"
}

wait_traffic() {
  for _ in $(seq 150); do
    grep -qF -- "$1" "$WORK/traffic.txt" && return 0
    sleep 0.1
  done
  fail "report not sent: $1"
}

# click_at <x> <y>: a left click at window client coordinates.
click_at() {
  xdotool mousemove --window "$WIN" "$1" "$2" click 1
  sleep 0.2
}

# Log lines without time stamps ("<date> <time>: text" -> "text").
messages() { sed -E 's/^[^:]*:[0-9]{2}:[0-9]{2}: //; s/^[0-9\/.-]+: //' "$WORK/log.txt"; }

zeros() { local n=$1 s=""; for _ in $(seq "$n"); do s+=" 00"; done; echo "$s"; }
