#!/usr/bin/env bash
# The Lua page's sample script types a, b, c, a through the board; a datagram to the tool's
# UDP port is logged.
source "$(dirname "$0")/lib.sh"
start_x
start_demo

# The UDP socket listens at a port the system chose; find it by the process.
port=
for _ in $(seq 50); do
  port=$(ss -Hulpn 2>/dev/null | awk -v pid="pid=$DEMO_PID," '$0 ~ pid { n = split($4, a, ":"); print a[n]; exit }')
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || fail "no UDP socket found"
printf 'hello' > /dev/udp/127.0.0.1/"$port"
wait_log "UDP收到数据"
wait_log "hello"
messages | grep -A1 -x "UDP收到数据" | grep -qx "hello" || fail "datagram text not on the next line"

lua_tab
press() { echo "00 2E 0B 00 00 00 00 00 00 00 08 00 00 $1$(zeros 51)"; }
for try in 1 2 3; do
  click_at 460 170   # btnRunLua, "运行脚本"
  for _ in $(seq 100); do sent "$(press 04)" && break 2; sleep 0.1; done
done
wait_log "Hello World！Lua 5.4"
mapfile -t payloads < <(grep "^00 2E 0B" "$WORK/traffic.txt")
[ "${#payloads[@]}" -eq 8 ] || fail "${#payloads[@]} payloads, not 8"
i=0
for key in 04 00 05 00 06 00 04 00; do
  [ "${payloads[$i]}" = "$(press $key)" ] || fail "payload $i is ${payloads[$i]}"
  i=$((i + 1))
done
echo "demo script e2e: 1 passed, 0 failed"
