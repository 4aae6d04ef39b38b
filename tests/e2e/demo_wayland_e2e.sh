#!/usr/bin/env bash
# PC operations on a Wayland desktop, with no X server anywhere: the demo build runs as a native
# Wayland client of a headless compositor, the board reports pin 3, and the run's keys and
# clicks go through the remote-desktop portal to a native window that fills the screen.
#   demo_wayland_e2e.sh [kde|gnome] [bench]   KDE's kwin (the default) or GNOME's mutter;
#   bench: instead of the checks after the first run, times keys from the board's report to
#   the window (bench/wayland_latency.sh)
#   bench-call: instead of any run, times keys from the portal backend's call to the window
#   with bench_portal_call (CALL_BIN): a first process, whose consent GNOME asks, then a
#   second, whose grant is remembered from the portal's version 2
#   layout-de, layout-fr (KDE): the compositor types with that keyboard layout; the key lines
#   "-", "z", "y", "1", "0", "[" must type what those keys type there; nothing else is checked
#   two-screens: two monitors of 1280x800 side by side; clicks on either, and below both, must
#   land where aimed or be logged as not performed (GNOME's dialog shares one of them)
# On GNOME the owner's consent is given through the dialog's accessibility interface.
# Exit 77 (skipped) where the compositor or its portal is not installed.
set -euo pipefail
DEMO_BIN=${DEMO_BIN:?path of padex-config-demo}
PROBE_BIN=${PROBE_BIN:?path of wayland_probe}
RIG=${1:-kde}
MODE=${2:-test}
HERE=$(cd "$(dirname "$0")" && pwd)
PORTAL=/usr/libexec/xdg-desktop-portal
if [ "$RIG" = gnome ]; then
  COMPOSITOR=$(command -v mutter || true)
  PORTAL_IMPL=/usr/libexec/xdg-desktop-portal-gnome
  NEEDS=(pipewire wireplumber /usr/bin/python3)
else
  COMPOSITOR=$(command -v kwin_wayland || true)
  PORTAL_IMPL=/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde
  NEEDS=()
fi
for need in "$COMPOSITOR" "$PORTAL" "$PORTAL_IMPL" dbus-run-session "${NEEDS[@]}"; do
  command -v "$need" >/dev/null 2>&1 || { echo "skipped: the $RIG Wayland rig is not installed"; exit 77; }
done
if [ "$RIG" = gnome ] && ! /usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null; then
  echo "skipped: the $RIG Wayland rig is not installed"; exit 77
fi
# One private session bus for the compositor, the portals and the clients.
[ -n "${PADEX_IN_RIG:-}" ] || PADEX_IN_RIG=1 exec dbus-run-session -- bash "$0" "$@"

export LC_ALL=C.UTF-8
WORK=$(mktemp -d)
export XDG_RUNTIME_DIR=$WORK/xdg
PIDS=()
cleanup() {
  local pid
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  # A headless mutter does not always end on TERM.
  for _ in $(seq 30); do
    alive=0
    for pid in "${PIDS[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
    [ $alive = 0 ] && break
    sleep 0.1
  done
  for pid in "${PIDS[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  # The document portal, started by the bus, mounts its folder in the runtime folder.
  fusermount -u "$XDG_RUNTIME_DIR/doc" 2>/dev/null || fusermount3 -u "$XDG_RUNTIME_DIR/doc" 2>/dev/null || true
  rm -rf "$WORK" 2>/dev/null || true
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in log.txt probe.txt demo.txt compositor.txt portal.txt portal-impl.txt consent.txt; do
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
# A configuration of the rig's own: what the desktop keeps there (KDE's global shortcuts, the
# portal's grants, the program's own settings) is neither read from nor left for other runs,
# several of which may run at once.
mkdir -p "$WORK/config"
export XDG_CONFIG_HOME=$WORK/config
unset DISPLAY XAUTHORITY WAYLAND_DISPLAY
export XDG_SESSION_TYPE=wayland
# The portal's RemoteDesktop version: from 2 it remembers the owner's grant.
rd_version() {
  dbus-send --session --print-reply --dest=org.freedesktop.portal.Desktop \
    /org/freedesktop/portal/desktop org.freedesktop.DBus.Properties.Get \
    string:org.freedesktop.portal.RemoteDesktop string:version 2>/dev/null |
    awk '/uint32/ { v = $3 } END { print v + 0 }'
}
owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q "boolean true"
}

# ScreenCast streams need PipeWire (and on GNOME its session manager).
if command -v pipewire >/dev/null; then pipewire >"$WORK/pipewire.txt" 2>&1 & PIDS+=($!); fi
if [ "$RIG" = gnome ]; then
  export XDG_CURRENT_DESKTOP=GNOME
  wait_for 10 test -S "$XDG_RUNTIME_DIR/pipewire-0" || fail "PipeWire did not start"
  wireplumber >"$WORK/wireplumber.txt" 2>&1 &
  PIDS+=($!)
  MONITORS=(--virtual-monitor 1280x800)
  [ "$MODE" = two-screens ] && MONITORS+=(--virtual-monitor 1280x800)
  mutter --headless --wayland --no-x11 "${MONITORS[@]}" --wayland-display padex-rig \
    >"$WORK/compositor.txt" 2>&1 &
  PIDS+=($!)
else
  export XDG_CURRENT_DESKTOP=KDE
  # KDE 6 hands its screen-cast and remote-input protocols only to clients it knows, unless
  # told otherwise; 5.27 ignores the variable.
  export KWIN_WAYLAND_NO_PERMISSION_CHECKS=1
  # Windows repeat a key held for 2 s rather than 0.6 s: on a machine under heavy load the
  # release of a key pressed at once after its press can reach the window later than 0.6 s.
  # A key held for good by a stalled or restarted portal still repeats.
  printf '[Keyboard]\nRepeatDelay=2000\n' >"$WORK/config/kcminputrc"
  if [[ "$MODE" == layout-* ]]; then  # the owner's keyboard layout, as System Settings keeps it
    printf '[Layout]\nUse=true\nLayoutList=%s\n' "${MODE#layout-}" >"$WORK/config/kxkbrc"
  fi
  # The installed compositor carries a file capability this kind of container cannot exec; a
  # copy without it runs, and it must keep its name.
  mkdir -p "$WORK/kwin"
  cp "$COMPOSITOR" "$WORK/kwin/kwin_wayland"
  OUTPUTS=1
  [ "$MODE" = two-screens ] && OUTPUTS=2
  # Its scripts' print() reaches its output (the rig's scripts report there).
  QT_LOGGING_RULES=js.debug=true "$WORK/kwin/kwin_wayland" --virtual --no-lockscreen \
    --width 1280 --height 800 --output-count $OUTPUTS --socket padex-rig \
    >"$WORK/compositor.txt" 2>&1 &
  PIDS+=($!)
fi
wait_for 30 test -S "$XDG_RUNTIME_DIR/padex-rig" || fail "the compositor did not start"
export WAYLAND_DISPLAY=padex-rig QT_QPA_PLATFORM=wayland
# Services the bus starts on demand see the compositor too.
dbus-update-activation-environment WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_CURRENT_DESKTOP \
  XDG_SESSION_TYPE XDG_RUNTIME_DIR XDG_CONFIG_HOME >/dev/null 2>&1 || true
[ "$RIG" = gnome ] && { wait_for 30 owned org.gnome.Mutter.RemoteDesktop || fail "mutter has no remote desktop"; }

"$PORTAL_IMPL" >"$WORK/portal-impl.txt" 2>&1 &
PIDS+=($!)
IMPL_NAME=org.freedesktop.impl.portal.desktop.$RIG
wait_for 30 owned "$IMPL_NAME" || fail "the $RIG portal did not start"
# KDE 6's kwin asks the bus for the portal as it starts, before the backend runs and before
# the bus knows the desktop: that portal has no remote desktop. The rig's own replaces it, and
# is waited for by its process, not by the name.
portal_is_ours() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.portal.Desktop \
    2>/dev/null | awk '/uint32/ { print $2 }' | grep -qx "$PORTAL_PID"
}
"$PORTAL" -r >"$WORK/portal.txt" 2>&1 &
PORTAL_PID=$!
PIDS+=($!)
wait_for 30 portal_is_ours || fail "the portal did not start"
[ "$(rd_version)" -ge 1 ] || fail "the portal offers no remote desktop"
# KDE 6's portal asks the owner through a dialog module a headless rig lacks: the owner's
# grant is set beforehand where it keeps it, as its "allow" would. KDE 5.27 asks nobody.
if [ "$RIG" = kde ]; then
  dbus-send --session --print-reply --dest=org.freedesktop.impl.portal.PermissionStore \
    /org/freedesktop/impl/portal/PermissionStore \
    org.freedesktop.impl.portal.PermissionStore.SetPermission string:kde-authorized \
    boolean:true string:remote-desktop string: array:string:yes >/dev/null 2>&1 || true
fi

# Pin 3's list: the letter a, the capital B (its key, Shift not pressed by the runner), Enter,
# and clicks at a point inside and at the last pixel of the screen.
mkdir -p "$WORK/app"
cp "$DEMO_BIN" "$WORK/app/padex-config-demo"
printf '按下键盘 |a|0\r\n按下键盘 |B|0\r\n按下键盘 |[ENTER]|0\r\n鼠标点击坐标 |100,200|0\r\n鼠标点击坐标 |1279,799|0\r\n' |
  iconv -f UTF-8 -t GBK >"$WORK/app/3.txt"
# Pin 11 types "-", "z", "y", "1", "0" as key lines: on a German layout the "-" key (not the
# "ß" key at the US "-" place) and z and y where they lie there; on AZERTY the "-" is the 6
# key, and the digits need Shift, so their keys alone type "&" and "à", as on Windows. "["
# needs AltGr on both (on the 8 and the 5 key), which the runner does not press: it tells
# either layout from the US one.
printf '按下键盘 |-|0\r\n按下键盘 |z|0\r\n按下键盘 |y|0\r\n按下键盘 |1|0\r\n按下键盘 |0|0\r\n按下键盘 |[|0\r\n' |
  iconv -f UTF-8 -t GBK >"$WORK/app/11.txt"
# Pins 5 and 6 click twenty times each, along two rows: run together, every click must land
# where its own run aimed it.
for i in $(seq 0 19); do printf '鼠标点击坐标 |%d,300|0\r\n' $((20 + i * 60)); done |
  iconv -f UTF-8 -t GBK >"$WORK/app/5.txt"
for i in $(seq 0 19); do printf '鼠标点击坐标 |%d,600|0\r\n' $((40 + i * 60)); done |
  iconv -f UTF-8 -t GBK >"$WORK/app/6.txt"
# Pin 8 clicks where the picker is to pick.
printf '鼠标点击坐标 |640,360|0\r\n' | iconv -f UTF-8 -t GBK >"$WORK/app/8.txt"
# Pin 4 presses F9, which the desktop takes as the program's global shortcut.
printf '按下键盘 |[F9]|0\r\n' | iconv -f UTF-8 -t GBK >"$WORK/app/4.txt"
# Pin 9 types x, waits (the portal restarts meanwhile) and types y; pin 10 types s.
printf '按下键盘 |x|3\r\n按下键盘 |y|0\r\n' | iconv -f UTF-8 -t GBK >"$WORK/app/9.txt"
printf '按下键盘 |s|0\r\n' | iconv -f UTF-8 -t GBK >"$WORK/app/10.txt"
: >"$WORK/log.txt"
mkfifo "$WORK/control"
PADEX_LOG_MIRROR=$WORK/log.txt PADEX_DEMO_CONTROL=$WORK/control \
  "$WORK/app/padex-config-demo" >"$WORK/demo.txt" 2>&1 &
DEMO1=$!
PIDS+=($!)
exec 9<>"$WORK/control"
wait_for 30 has_line log.txt "检测到设备已连接" || fail "the demo did not start"
has_line log.txt "电脑操作：Wayland 远程桌面门户" || fail "the log does not name the portal backend"

# The probe comes up last, so it is the window with the keyboard. The demo's window reaches
# the screen a little after its log says the board is there, and would then take the keyboard
# from the probe: the rig waits until kwin shows it (kwin's scripting prints to the
# compositor's output), on GNOME until the demo says its window is exposed.
if [ "$RIG" = kde ]; then
  cat >"$WORK/demo-window.js" <<JS
function seen(w) {
  if (w && w.pid == $DEMO1) print("padex-rig: demo window");
}
const all = workspace.windowList ? workspace.windowList() : workspace.clientList();
for (const w of all) seen(w);
(workspace.windowAdded || workspace.clientAdded).connect(seen);
JS
  dbus-send --session --print-reply --dest=org.kde.KWin /Scripting \
    org.kde.kwin.Scripting.loadScript "string:$WORK/demo-window.js" string:padex-rig >/dev/null &&
    dbus-send --session --print-reply --dest=org.kde.KWin /Scripting \
      org.kde.kwin.Scripting.start >/dev/null || fail "kwin took no script"
  wait_for 30 has_line compositor.txt "padex-rig: demo window" || fail "the demo's window did not come up"
else
  # mutter tells no other client of windows: the demo says when its window is exposed, and
  # the buffer that maps it follows within a frame or two.
  wait_for 30 has_line demo.txt "demo: window up" || fail "the demo's window did not come up"
  sleep 0.5
fi
[[ "$MODE" == bench* ]] && export PROBE_TIMES=1
"$PROBE_BIN" >"$WORK/probe.txt" 2>&1 &
PIDS+=($!)
wait_for 30 has_line probe.txt "ready" || fail "the probe window got no keyboard"

if [ "$MODE" = bench-call ]; then
  CALL_BIN=${CALL_BIN:?path of bench_portal_call}
  if [ "$RIG" = gnome ]; then
    /usr/bin/python3 "$HERE/answer_gnome_consent.py" 60 >"$WORK/consent.txt" 2>&1 &
    PIDS+=($!)
  fi
  PROBE_OUT=$WORK/probe.txt "$CALL_BIN" 0 >"$WORK/call1.txt" 2>&1 ||
    fail "bench: the first process's key did not arrive"$'\n'"$(cat "$WORK/call1.txt")"
  sed -n 's/^first_call_us /consent_first_call_us /p' "$WORK/call1.txt"
  PROBE_OUT=$WORK/probe.txt "$CALL_BIN" "${BENCH_ROUNDS:-50}" >"$WORK/call2.txt" 2>&1 ||
    fail "bench: the second process's keys did not arrive"$'\n'"$(cat "$WORK/call2.txt")"
  grep -E '^(first_call|call)_us ' "$WORK/call2.txt"
  exit 0
fi

# The owner's consent on GNOME, given once for the life of the program.
if [ "$RIG" = gnome ]; then
  /usr/bin/python3 "$HERE/answer_gnome_consent.py" 60 >"$WORK/consent.txt" 2>&1 &
  PIDS+=($!)
fi
if [[ "$MODE" == layout-* ]]; then
  case $MODE in
    layout-de) want=$'- z y 1 0 8' ;;
    layout-fr) want=$'- z y & à (' ;;
    *) fail "no layout case $MODE" ;;
  esac
  echo "reply 00 24 0b" >&9
  wait_for 60 has_line log.txt "运行结束" || fail "the layout run did not end"
  typed() { grep -E '^key ' "$WORK/probe.txt" | grep -v '^key unknown ' | awk '{print $3}' | tr '\n' ' ' | sed 's/ $//'; }
  five() { [ "$(typed | wc -w)" -ge 6 ]; }
  wait_for 10 five || true
  [ "$(typed)" = "$want" ] || fail "on ${MODE#layout-} the key lines typed '$(typed)' instead of '$want'"
  grep -q "未执行" "$WORK/log.txt" && fail "a key was not performed"
  echo "demo wayland e2e ($RIG, $MODE): 1 passed, 0 failed"
  exit 0
fi
runs() { grep -cF "运行结束" "$WORK/$1"; }
got() { grep -E '^(key|click) ' "$WORK/probe.txt" | grep -v '^key unknown ' | sed 's/ @[0-9]*$//' || true; }
if [ "$MODE" = two-screens ]; then
  # Pin 7 clicks on the first monitor, on the second, and below both.
  printf '鼠标点击坐标 |100,200|0\r\n鼠标点击坐标 |1380,100|0\r\n鼠标点击坐标 |100,900|0\r\n' |
    iconv -f UTF-8 -t GBK >"$WORK/app/7.txt"
  echo "reply 00 24 07" >&9
  wait_for 60 has_line log.txt "运行结束" || fail "the clicking run did not end"
  if [ "$RIG" = gnome ] && has_line log.txt "100,200 未执行：远程桌面许可对话框尚未应答"; then
    wait_for 60 has_line log.txt "远程桌面会话已开始" || fail "the consent dialog was not answered"
    echo "reply 00 24 07" >&9
    again7() { [ "$(runs log.txt)" -ge 2 ]; }
    wait_for 60 again7 || fail "the run after the consent did not end"
  fi
  grep -q "Invalid position" "$WORK/log.txt" && fail "the portal refused a move"
  if [ "$RIG" = kde ] && has_line log.txt "按键和点击经 EIS 连接发送"; then
    # Over the portal's EIS connection (KDE 6) each screen comes as a region of the desktop:
    # a click lands on either monitor, and only the one below both is not made.
    want=$'click 100 200\nclick 1380 100'
    has_line log.txt "100,900 未执行：坐标不在任何屏幕上" || fail "not logged: 100,900 未执行"
    has_line log.txt "未说明各屏幕的位置" && fail "over EIS a click was refused for want of positions"
  elif [ "$RIG" = kde ]; then
    # KDE 5.27 shares both without their positions and places a point of either stream
    # relative to the second monitor: no click can be placed for sure, and none is made.
    want=""
    for line in "远程桌面共享了多个屏幕" "100,200 未执行：远程桌面未说明各屏幕的位置" "1380,100 未执行" "100,900 未执行"; do
      has_line log.txt "$line" || fail "not logged: $line"
    done
  else  # the dialog's default: the first monitor alone
    want=$'click 100 200'
    for line in "1380,100 未执行：坐标不在任何屏幕上" "100,900 未执行"; do
      has_line log.txt "$line" || fail "not logged: $line"
    done
  fi
  clicks() { [ "$(got | wc -l)" -ge "$(echo -n "$want" | grep -c '')" ]; }
  wait_for 10 clicks || true
  sleep 0.5  # a click that should not come
  [ "$(got)" = "$want" ] || fail "on two monitors the window received"$'\n'"$(got)"$'\n'"instead of"$'\n'"$want"
  echo "demo wayland e2e ($RIG, $MODE): 1 passed, 0 failed"
  exit 0
fi
now_us() { echo $(($(date +%s%N) / 1000)); }
sent_first=$(now_us)
echo "reply 00 24 03" >&9
wait_for 60 has_line log.txt "运行结束" || fail "the run did not end"
# GNOME: an owner slower than the program's wait for the dialog has this run's lines logged as
# not performed; once the answer is in, the run is made again.
if [ "$RIG" = gnome ] && has_line log.txt "键盘按下。。65 未执行"; then
  wait_for 60 has_line log.txt "远程桌面会话已开始" || fail "the consent dialog was not answered"
  echo "reply 00 24 03" >&9
  again3() { [ "$(runs log.txt)" -ge 2 ]; }
  wait_for 60 again3 || fail "the run after the consent did not end"
fi
for line in "执行电脑操作3" "键盘按下。。65" "键盘按下。。322" "键盘按下。。13" "100,200" "1279,799"; do
  has_line log.txt "$line" || fail "log line missing: $line"
done
want=$'key A a\nkey B b\nkey Return -\nclick 100 200\nclick 1279 799'
# The session's settle wakes the keyboard with a key that has no symbol ("key unknown",
# typing nothing): no application or input method acts on it. Any other key, and any modifier (a
# Shift tap switches the language of common input methods), is a stray key.
has_all() { [ "$(got | wc -l)" -ge 5 ]; }
wait_for 10 has_all || true
[ "$(got)" = "$want" ] || fail "the probe received"$'\n'"$(got)"$'\n'"instead of"$'\n'"$want"
if grep -q '^modifier ' "$WORK/probe.txt"; then
  fail "a modifier reached the window: $(grep '^modifier ' "$WORK/probe.txt" | head -1)"
fi

if [ "$MODE" = bench ]; then
  # The first operation of the process opens the portal session (and settles it).
  first=$(grep -m1 '^key A a @' "$WORK/probe.txt" | sed 's/.*@//')
  echo "first_key_us $((first - sent_first))"
  # Later keys: pin 7 presses x, one run at a time.
  printf '按下键盘 |x|0\r\n' | iconv -f UTF-8 -t GBK >"$WORK/app/7.txt"
  for i in $(seq "${BENCH_ROUNDS:-50}"); do
    n=$(grep -c '^key X x @' "$WORK/probe.txt" || true)
    t0=$(now_us)
    echo "reply 00 24 07" >&9
    arrived() { [ "$(grep -c '^key X x @' "$WORK/probe.txt" || true)" -gt "$n" ]; }
    wait_for 10 arrived || fail "bench: key $i did not arrive"
    t1=$(grep '^key X x @' "$WORK/probe.txt" | tail -1 | sed 's/.*@//')
    echo "key_us $((t1 - t0))"
    sleep 0.05
  done
  exit 0
fi

# Two runs clicking at once.
before=$(got | wc -l)
runs_before=$(runs log.txt)
printf 'reply 00 24 05\nreply 00 24 06\n' >&9
wait_for 60 has_line log.txt "开始运行：共20 条指令" || fail "the clicking runs did not start"
ended_twice() { [ "$(runs log.txt)" -ge $((runs_before + 2)) ]; }
wait_for 60 ended_twice || fail "the clicking runs did not end"
want_clicks=$( (for i in $(seq 0 19); do echo "click $((20 + i * 60)) 300"; done
               for i in $(seq 0 19); do echo "click $((40 + i * 60)) 600"; done) | sort)
has_clicks() { [ "$(got | tail -n +$((before + 1)) | wc -l)" -ge 40 ]; }
wait_for 10 has_clicks || true
got_clicks=$(got | tail -n +$((before + 1)) | sort)
[ "$got_clicks" = "$want_clicks" ] ||
  fail "two runs at once: the clicks landed at"$'\n'"$(diff <(echo "$want_clicks") <(echo "$got_clicks"))"

# F9 through the desktop's global shortcut: it reads the device ID once, and the board's
# answer is logged.
reads_are() { [ "$(grep -c '78 56 34 12' "$WORK/log.txt")" = "$1" ]; }
reads_are 0 || fail "a device-ID read before F9"
expected=0
if [ "$RIG" = kde ]; then  # GNOME 43 has no global shortcuts
  echo "reply 00 24 04" >&9
  expected=1
  wait_for 15 reads_are 1 || fail "F9 through the global shortcut read no device ID"
fi

# The portal restarts in the middle of a run (a crash, an update): the log says so and the
# run's next key goes through a new session.
runs=$(runs log.txt)
echo "reply 00 24 09" >&9
wait_for 30 has_line log.txt "键盘按下。。88" || fail "pin 9's first key was not pressed"
kill "$PORTAL_PID"
wait "$PORTAL_PID" 2>/dev/null || true
wait_for 10 has_line log.txt "桌面门户已退出" || fail "the portal's end was not said"
"$PORTAL" -r >>"$WORK/portal.txt" 2>&1 &
PORTAL_PID=$!
PIDS+=($!)
wait_for 30 portal_is_ours || fail "the portal did not start again"
# Version 1 asks again for the new session; from version 2 the kept token opens it unasked.
if [ "$RIG" = gnome ] && [ "$(rd_version)" -lt 2 ]; then
  /usr/bin/python3 "$HERE/answer_gnome_consent.py" 60 >"$WORK/consent3.txt" 2>&1 &
  PIDS+=($!)
fi
wait_for 60 has_line probe.txt "key Y y" || fail "after the portal's restart the run's key did not arrive"
wait_for 5 has_line log.txt "键盘按下。。89" || fail "pin 9's second key was not logged"
# F9 again: the new portal's shortcut session took the key over from the one the old portal
# left behind in KDE. The run ends (F9 released) before the portal is stopped below.
if [ "$RIG" = kde ]; then
  echo "reply 00 24 04" >&9
  expected=$((expected + 1))
  wait_for 15 reads_are $expected || fail "F9 after the portal's restart read no device ID"
  ended() { [ "$(runs log.txt)" -ge $((runs + 2)) ]; }  # pin 9's and F9's
  wait_for 15 ended || fail "the F9 run after the portal's restart did not end"
  # The portal answers a key before it passes the key on: one more key reaching the window
  # shows that F9's release is through, so stopping the portal below holds no key down.
  printf '按下键盘 |x|0\r\n' | iconv -f UTF-8 -t GBK >"$WORK/app/7.txt"
  xs=$(grep -c '^key X x' "$WORK/probe.txt" || true)
  echo "reply 00 24 07" >&9
  more_x() { [ "$(grep -c '^key X x' "$WORK/probe.txt" || true)" -gt "$xs" ]; }
  wait_for 15 more_x || fail "a key after F9 did not arrive"
fi

# A stopped portal (SIGSTOP): the key is logged as not performed at once, nothing is typed
# late or repeated when the portal goes on, and the next run's key arrives once. Keys over the
# portal's EIS connection (Debian 13) do not pass through the portal's process: there the key
# arrives at once, and once.
over_eis() {
  [ "$(grep -oE 'EIS 连接(发送|已结束|不可用)' "$WORK/log.txt" | tail -1)" = "EIS 连接发送" ]
}
kill -STOP "$PORTAL_PID"
echo "reply 00 24 0a" >&9
if over_eis; then
  once() { [ "$(grep -c '^key S s' "$WORK/probe.txt" || true)" = 1 ]; }
  wait_for 10 once || { kill -CONT "$PORTAL_PID"; fail "over EIS the key did not arrive while the portal was stopped"; }
  kill -CONT "$PORTAL_PID"
  sleep 1
  once || fail "over EIS the key repeated once the portal went on"
else
  not_done() { grep -q '键盘按下。。83 未执行' "$WORK/log.txt"; }
  wait_for 10 not_done || { kill -CONT "$PORTAL_PID"; fail "a key to the stopped portal was not logged as not performed"; }
  kill -CONT "$PORTAL_PID"
  sleep 1.5
  [ "$(grep -c '^key S s' "$WORK/probe.txt" || true)" = 0 ] || fail "a key reached the window late from the stopped portal"
  again() { [ "$(grep -c '^key S s' "$WORK/probe.txt" || true)" = 1 ]; }
  for _ in 1 2 3; do  # the portal answers the probe that found it stopped, then keys go on
    echo "reply 00 24 0a" >&9
    wait_for 5 again && break
  done
  again || fail "after the portal went on, the key did not arrive once"
  sleep 1
  [ "$(grep -c '^key S s' "$WORK/probe.txt" || true)" = 1 ] || fail "the key repeated"
fi

# The coordinate picker: with no picture of the screen to be had, it is a veil over the desktop,
# full screen; a click through the portal at a desktop position picks that very position.
echo "pick" >&9
wait_for 15 has_line demo.txt "demo: picker up" || fail "the picker did not come up"
sleep 1  # shown is not yet on the screen
echo "reply 00 24 08" >&9
wait_for 30 has_line demo.txt "demo: edtpara " || fail "the click did not close the picker"
has_line demo.txt "demo: edtpara 640,360" ||
  fail "the picker picked $(grep -F "demo: edtpara " "$WORK/demo.txt"), not 640,360"
got | grep -q "^click 640 360$" && fail "the click went through the picker to the window under it"

# F9 through `--read-id` (and through the global shortcut above): each reads the device ID
# once, and the board's answer is logged.
"$WORK/app/padex-config-demo" --read-id || fail "--read-id did not reach the running instance"
wait_for 15 reads_are $((expected + 1)) || fail "--read-id read no device ID"

# GNOME's consent dialog left open: the first key waits for it a while, a run meanwhile is
# refused at once, and every line of the waiting run ends up logged as not performed. Then
# the owner answers with "Allow remote interaction" left off: the session starts without
# keyboard and pointer, the log says so, and nothing reaches the window.
# From the portal's version 2 (Debian 13) the owner's grant is remembered: a second start of
# the program opens its session with no dialog (nobody answers one here), its keys arrive in
# order, and a restore token is kept for the next start. The first start above asked and was
# answered. Then the token is deleted, as the owner would to be asked again.
TOKEN_FILE=$XDG_CONFIG_HOME/padex/remote-desktop.ini
if [ "$RIG" = gnome ] && [ "$(rd_version)" -ge 2 ]; then
  exec 9>&-
  kill "$DEMO1" 2>/dev/null || true
  wait "$DEMO1" 2>/dev/null || true
  [ -s "$TOKEN_FILE" ] || fail "no restore token was kept after the first start"
  mkdir -p "$WORK/app-again"
  cp "$DEMO_BIN" "$WORK/app-again/padex-config-demo"
  cp "$WORK/app/3.txt" "$WORK/app-again/"
  # Pin 7 clicks the probe in its corner: the program's new window took the keyboard, and the
  # owner's click gives it back to the window under test.
  printf '鼠标点击坐标 |1279,799|0\r\n' | iconv -f UTF-8 -t GBK >"$WORK/app-again/7.txt"
  : >"$WORK/log-again.txt"
  mkfifo "$WORK/control-again"
  PADEX_LOG_MIRROR=$WORK/log-again.txt PADEX_DEMO_CONTROL=$WORK/control-again \
    "$WORK/app-again/padex-config-demo" >"$WORK/demo-again.txt" 2>&1 &
  DEMO1=$!
  PIDS+=($!)
  exec 9<>"$WORK/control-again"
  wait_for 30 has_line log-again.txt "检测到设备已连接" || fail "the program did not start again"
  readies=$(grep -c '^ready' "$WORK/probe.txt")
  echo "reply 00 24 07" >&9
  wait_for 30 has_line log-again.txt "运行结束" ||
    fail "the second start's click did not end"$'\n'"$(cat "$WORK/log-again.txt")"
  refocused() { [ "$(grep -c '^ready' "$WORK/probe.txt")" -gt "$readies" ]; }
  wait_for 5 refocused || true
  before=$(got | wc -l)
  echo "reply 00 24 03" >&9
  second_ended() { [ "$(grep -cF "运行结束" "$WORK/log-again.txt")" -ge 2 ]; }
  wait_for 30 second_ended ||
    fail "the second start's run did not end"$'\n'"$(cat "$WORK/log-again.txt")"
  again_all() { [ "$(got | tail -n +$((before + 1)) | wc -l)" -ge 5 ]; }
  wait_for 10 again_all || true
  [ "$(got | tail -n +$((before + 1)))" = "$want" ] ||
    fail "at the second start the probe received"$'\n'"$(got | tail -n +$((before + 1)))"$'\n'"$(cat "$WORK/log-again.txt")"
  grep -q "未执行" "$WORK/log-again.txt" && fail "a key of the second start was not performed"
  # The token the second Start returned is kept for the next start (GNOME 48 may hand back
  # the same one).
  [ -s "$TOKEN_FILE" ] || fail "no restore token was kept after the second start"
  rm -f "$TOKEN_FILE"
fi

if [ "$RIG" = gnome ]; then
  exec 9>&-
  # One instance per user: the first ends before the second starts.
  kill "$DEMO1" 2>/dev/null || true
  wait "$DEMO1" 2>/dev/null || true
  mkdir -p "$WORK/app2"
  cp "$DEMO_BIN" "$WORK/app2/padex-config-demo"
  cp "$WORK/app/3.txt" "$WORK/app/10.txt" "$WORK/app2/"
  : >"$WORK/log2.txt"
  mkfifo "$WORK/control2"
  PADEX_LOG_MIRROR=$WORK/log2.txt PADEX_DEMO_CONTROL=$WORK/control2 \
    "$WORK/app2/padex-config-demo" >"$WORK/demo2.txt" 2>&1 &
  PIDS+=($!)
  exec 8<>"$WORK/control2"
  wait_for 30 has_line log2.txt "检测到设备已连接" || fail "the second demo did not start"
  before=$(got | wc -l)
  echo "reply 00 24 03" >&8
  wait_for 30 has_line log2.txt "按下键盘 |a|0" || fail "the run did not start"
  echo "reply 00 24 0a" >&8
  # Whichever of the two runs opens the session waits for the owner; the other is refused at
  # once, long before that wait ends with its notice.
  waiting="未执行：远程桌面许可对话框尚未应答"
  wait_for 10 has_line log2.txt "$waiting" ||
    fail "a run during the open dialog was not refused"$'\n'"$(cat "$WORK/log2.txt")"
  has_line log2.txt "远程桌面许可对话框尚未应答：" && fail "the other run waited for the dialog"
  both_ended() { [ "$(runs log2.txt)" -ge 2 ]; }
  wait_for 60 both_ended || fail "the run behind the open dialog did not end"
  has_line log2.txt "远程桌面许可对话框尚未应答：" || fail "the wait for the dialog's answer was not said"
  for line in "键盘按下。。65 未执行" "键盘按下。。322 未执行" "100,200 未执行" "1279,799 未执行" "键盘按下。。83 未执行"; do
    has_line log2.txt "$line" || fail "not logged: $line"$'\n'"$(cat "$WORK/log2.txt")"
  done
  /usr/bin/python3 "$HERE/answer_gnome_consent.py" 60 --leave-off >"$WORK/consent2.txt" 2>&1 ||
    fail "the open dialog was not there to answer"
  for line in "远程桌面未授予键盘，按键不会执行" "远程桌面未授予鼠标，点击不会执行"; do
    wait_for 10 has_line log2.txt "$line" || fail "no refusal line: $line"$'\n'"$(cat "$WORK/log2.txt")"
  done
  echo "reply 00 24 03" >&8
  three_ended() { [ "$(runs log2.txt)" -ge 3 ]; }
  wait_for 60 three_ended || fail "the run without consent did not end"
  has_line log2.txt "键盘按下。。65 未执行：远程桌面未授予键盘" ||
    fail "the key without consent was not logged as not performed"
  sleep 0.5
  [ "$(got | wc -l)" = "$before" ] || fail "keys or clicks arrived without consent"
fi
echo "demo wayland e2e ($RIG): 1 passed, 0 failed"
