#!/usr/bin/env bash
# The setup commands of the command line: --list with no board (the product on this machine),
# with the demo board in a process of its own (no display), and through a running window that
# holds the board; a three-pin file applied through the window, pin by pin.
source "$(dirname "$0")/lib.sh"
PRODUCT_BIN=${PRODUCT_BIN:?path of padex-config}

# No board here (and no display): a clear line and status 1.
set +e
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$PRODUCT_BIN" --list 2>&1); rc=$?
set -e
[ "$rc" = 1 ] || fail "--list without a board: status $rc ($out)"
grep -qE "$(shown "没有连接板子|没有打开它的权限" "No board is attached|may not be opened")" <<<"$out" || fail "--list without a board said: $out"

# The demo board in the command's own process, headless.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$DEMO_BIN" --list) || fail "demo --list failed: $out"
grep -qF "sim:0  $(shown "设备ID 305419896  板子类型 3  软件版本 1.05" \
  "device ID 305419896  board type 3  firmware 1.05")" <<<"$out" || fail "demo --list said: $out"

start_x
start_demo
APP=$WORK/app/padex-config-demo

# With the window holding the board the command goes through it: its log shows the answer.
out=$(env -u DISPLAY "$APP" --list) || fail "--list through the window failed: $out"
listed="sim:0  $(shown "设备ID" "device ID") 305419896"
grep -qF "$listed" <<<"$out" || fail "--list through the window said: $out"
wait_log "$listed"

cat > "$WORK/three.json" <<'JSON'
{"format": "padex-setup", "version": 1, "pins": [
  {"pin": 1, "action": "key", "modifiers": ["ctrl"], "key": "s"},
  {"pin": 2, "action": "media", "usage": 205},
  {"pin": 4, "action": "pc-operation", "lines": ["运行程序 |notepad|2"]}]}
JSON
: > "$WORK/traffic.txt"
out=$(env -u DISPLAY "$APP" --apply "$WORK/three.json") || fail "--apply failed: $out"
wait_log "$(shown "设置完成：已设置引脚 1, 2, 4；未设置引脚 -" "Setup done: pins set 1, 2, 4; pins not set -")"
# The three commands in order (after the ID read), each one after the board confirmed the last.
grep "^00 10 " "$WORK/traffic.txt" | cut -c1-26 > "$WORK/sent.txt"
printf '%s\n' "00 10 01 80 08 01 00 16 00" "00 10 02 08 08 01 CD 00 00" \
  "00 10 04 05 08 00 00 40 00" | diff - "$WORK/sent.txt" || fail "the commands sent differ"
for pin in 1 2 4; do wait_log "$(shown "引脚${pin}已设置" "Pin ${pin} set")"; done
[ -f "$WORK/app/4.txt" ] || fail "pin 4's list was not written"

out=$(env -u DISPLAY "$APP" --show) || fail "--show failed"
grep -qF "2: media 205" <<<"$out" || fail "--show said: $out"

# A bad file: its fault named, nothing sent.
echo '{"format": "padex-setup", "version": 1, "pins": [{"pin": 12, "action": "key"}]}' > "$WORK/bad.json"
before=$(wc -l < "$WORK/traffic.txt")
set +e
out=$(env -u DISPLAY "$APP" --apply "$WORK/bad.json" 2>&1); rc=$?
set -e
[ "$rc" = 1 ] || fail "a bad file: status $rc"
grep -qF "$(shown "引脚12，pin" "pin 12, pin")" <<<"$out" || fail "a bad file said: $out"
[ "$(wc -l < "$WORK/traffic.txt")" = "$before" ] || fail "a bad file sent something"
echo "demo setup e2e: 1 passed, 0 failed"
