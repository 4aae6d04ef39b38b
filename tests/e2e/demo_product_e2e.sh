#!/usr/bin/env bash
# Product mode: the maintenance buttons and a trace of every report in both directions.
source "$(dirname "$0")/lib.sh"
start_x
start_demo .key
messages | grep -qx "Product mode" || fail "no product-mode line"
click_for 293 68 "00 22 00 00 22$(zeros 60)"   # btnReadDEVID
wait_log "W 00  22 00 00 22$(zeros 60) "
wait_log "R 00  22 00 00 00 78 56 34 12"
click_for 389 68 "00 25 00 00 25$(zeros 60)"   # btnReboot: the board leaves and comes back
wait_log "W 00  25 00 00 25$(zeros 60) "
wait_log "$CONNECTED" 2
control "reply 00 10"
wait_log "R 00  10$(zeros 63) "
wait_log "$(shown "设置成功" "Set OK")"
# The control stream shrugs off a line of 200 KB and a pin no report can name, and goes on.
head -c 200000 /dev/zero | tr '\0' f >&9
echo >&9
control "press 2147483647"
control "press 3"
wait_log "R 00  23 00 00 01"
grep -qF "line longer than 65536 bytes was dropped" "$WORK/stdout.txt" || fail "no note of the long line"
grep -qF 'press: no pin "2147483647"' "$WORK/stdout.txt" || fail "no note of the refused pin"
kill -0 "$DEMO_PID" || fail "the demo ended"
echo "demo product-mode e2e: 1 passed, 0 failed"
