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
wait_log "检测到设备已连接" 2
control "reply 00 10"
wait_log "R 00  10$(zeros 63) "
wait_log "设置成功"
echo "demo product-mode e2e: 1 passed, 0 failed"
