#!/usr/bin/env bash
# PC operations on a Wayland desktop, with no X server anywhere: the demo build runs as a native
# Wayland client of a headless KDE compositor, the board reports pin 3, and the run's keys and
# clicks go through the remote-desktop portal to a native window that fills the screen.
# Exit 77 (skipped) where the compositor or its portal is not installed.
set -euo pipefail
DEMO_BIN=${DEMO_BIN:?path of padex-config-demo}
PROBE_BIN=${PROBE_BIN:?path of wayland_probe}
KWIN=$(command -v kwin_wayland || true)
PORTAL=/usr/libexec/xdg-desktop-portal
PORTAL_KDE=/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde
for need in "$KWIN" "$PORTAL" "$PORTAL_KDE" "$(command -v dbus-run-session || true)"; do
  [ -n "$need" ] && [ -x "$need" ] || { echo "skipped: the Wayland rig is not installed"; exit 77; }
done
# One private session bus for the compositor, the portals and the clients.
[ -n "${PADEX_IN_RIG:-}" ] || PADEX_IN_RIG=1 exec dbus-run-session -- bash "$0" "$@"

export LC_ALL=C.UTF-8
WORK=$(mktemp -d)
export XDG_RUNTIME_DIR=$WORK/xdg
PIDS=()
cleanup() {
  local pid
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  # The document portal, started by the bus, mounts its folder in the runtime folder.
  fusermount -u "$XDG_RUNTIME_DIR/doc" 2>/dev/null || fusermount3 -u "$XDG_RUNTIME_DIR/doc" 2>/dev/null || true
  rm -rf "$WORK" 2>/dev/null || true
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in log.txt probe.txt demo.txt kwin.txt portal.txt portal-kde.txt; do
    echo "--- $f:" >&2; cat "$WORK/$f" >&2 2>/dev/null || true
  done
  exit 1
}
wait_for() {  # wait_for <seconds> <command...>
  local tries=$(($1 * 10)); shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
  return 1
}
has_line() { grep -qF -- "$2" "$WORK/$1" 2>/dev/null; }

mkdir -m 700 -p "$XDG_RUNTIME_DIR"
unset DISPLAY XAUTHORITY WAYLAND_DISPLAY
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=KDE

# The installed compositor carries a file capability this kind of container cannot exec; a
# copy without it runs, and it must keep its name.
mkdir -p "$WORK/kwin"
cp "$KWIN" "$WORK/kwin/kwin_wayland"
"$WORK/kwin/kwin_wayland" --virtual --no-lockscreen --width 1280 --height 800 \
  --socket padex-rig >"$WORK/kwin.txt" 2>&1 &
PIDS+=($!)
wait_for 30 test -S "$XDG_RUNTIME_DIR/padex-rig" || fail "the compositor did not start"
export WAYLAND_DISPLAY=padex-rig QT_QPA_PLATFORM=wayland

# Services the bus starts on demand see the compositor too.
dbus-update-activation-environment WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_CURRENT_DESKTOP \
  XDG_SESSION_TYPE XDG_RUNTIME_DIR >/dev/null 2>&1 || true
owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q "boolean true"
}
# ScreenCast streams need PipeWire where it is installed.
if command -v pipewire >/dev/null; then pipewire >"$WORK/pipewire.txt" 2>&1 & PIDS+=($!); fi
"$PORTAL_KDE" >"$WORK/portal-kde.txt" 2>&1 &
PIDS+=($!)
wait_for 30 owned org.freedesktop.impl.portal.desktop.kde || fail "the KDE portal did not start"
"$PORTAL" -r >"$WORK/portal.txt" 2>&1 &
PIDS+=($!)
wait_for 30 owned org.freedesktop.portal.Desktop || fail "the portal did not start"

# Pin 3's list: the letter a, the capital B (its key, Shift not pressed by the runner), Enter,
# and clicks at a point inside and at the last pixel of the screen.
mkdir -p "$WORK/app"
cp "$DEMO_BIN" "$WORK/app/padex-config-demo"
printf '按下键盘 |a|0\r\n按下键盘 |B|0\r\n按下键盘 |[ENTER]|0\r\n鼠标点击坐标 |100,200|0\r\n鼠标点击坐标 |1279,799|0\r\n' |
  iconv -f UTF-8 -t GBK >"$WORK/app/3.txt"
# Pins 5 and 6 click twenty times each, along two rows: run together, every click must land
# where its own run aimed it.
for i in $(seq 0 19); do printf '鼠标点击坐标 |%d,300|0\r\n' $((20 + i * 60)); done |
  iconv -f UTF-8 -t GBK >"$WORK/app/5.txt"
for i in $(seq 0 19); do printf '鼠标点击坐标 |%d,600|0\r\n' $((40 + i * 60)); done |
  iconv -f UTF-8 -t GBK >"$WORK/app/6.txt"
# Pin 4 presses F9, which the desktop takes as the program's global shortcut.
printf '按下键盘 |[F9]|0\r\n' | iconv -f UTF-8 -t GBK >"$WORK/app/4.txt"
: >"$WORK/log.txt"
mkfifo "$WORK/control"
PADEX_LOG_MIRROR=$WORK/log.txt PADEX_DEMO_CONTROL=$WORK/control \
  "$WORK/app/padex-config-demo" >"$WORK/demo.txt" 2>&1 &
PIDS+=($!)
exec 9<>"$WORK/control"
wait_for 30 has_line log.txt "检测到设备已连接" || fail "the demo did not start"
has_line log.txt "电脑操作：Wayland 远程桌面门户" || fail "the log does not name the portal backend"

# The probe comes up last, so it is the window with the keyboard.
"$PROBE_BIN" >"$WORK/probe.txt" 2>&1 &
PIDS+=($!)
wait_for 30 has_line probe.txt "ready" || fail "the probe window got no keyboard"

echo "reply 00 24 03" >&9
wait_for 60 has_line log.txt "运行结束" || fail "the run did not end"
for line in "执行电脑操作3" "键盘按下。。65" "键盘按下。。322" "键盘按下。。13" "100,200" "1279,799"; do
  has_line log.txt "$line" || fail "log line missing: $line"
done
want=$'key A a\nkey B b\nkey Return -\nclick 100 200\nclick 1279 799'
got() { grep -E '^(key|click) ' "$WORK/probe.txt" || true; }
has_all() { [ "$(got | wc -l)" -ge 5 ]; }
wait_for 10 has_all || true
[ "$(got)" = "$want" ] || fail "the probe received"$'\n'"$(got)"$'\n'"instead of"$'\n'"$want"

# Two runs clicking at once.
before=$(got | wc -l)
printf 'reply 00 24 05\nreply 00 24 06\n' >&9
wait_for 60 has_line log.txt "开始运行：共20 条指令" || fail "the clicking runs did not start"
ended_twice() { [ "$(grep -cF "运行结束" "$WORK/log.txt")" -ge 3 ]; }
wait_for 60 ended_twice || fail "the clicking runs did not end"
want_clicks=$( (for i in $(seq 0 19); do echo "click $((20 + i * 60)) 300"; done
               for i in $(seq 0 19); do echo "click $((40 + i * 60)) 600"; done) | sort)
has_clicks() { [ "$(got | tail -n +$((before + 1)) | wc -l)" -ge 40 ]; }
wait_for 10 has_clicks || true
got_clicks=$(got | tail -n +$((before + 1)) | sort)
[ "$got_clicks" = "$want_clicks" ] ||
  fail "two runs at once: the clicks landed at"$'\n'"$(diff <(echo "$want_clicks") <(echo "$got_clicks"))"

# F9 through the desktop's global shortcut, then through `--read-id`: each reads the device ID
# once, and the board's answer is logged.
reads_are() { [ "$(grep -c '78 56 34 12' "$WORK/log.txt")" = "$1" ]; }
reads_are 0 || fail "a device-ID read before F9"
echo "reply 00 24 04" >&9
wait_for 15 reads_are 1 || fail "F9 through the global shortcut read no device ID"
"$WORK/app/padex-config-demo" --read-id || fail "--read-id did not reach the running instance"
wait_for 15 reads_are 2 || fail "--read-id read no device ID"
echo "demo wayland e2e: 1 passed, 0 failed"
