#!/usr/bin/env bash
# The demo build under X: start-up lines, the read-ID round trip, unplug and plug.
source "$(dirname "$0")/lib.sh"
start_x
start_demo
wait_log "VID=5131 PID=2019, OutputReportByteLength:65,"
first=$(messages | head -1)
[[ "$first" =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]] || fail "first line is not the build date: $first"

click_for 293 68 "00 22 00 00 22$(zeros 60)"   # btnReadDEVID
wait_log "78 56 34 12"
if english; then  # the English window logs no board line
  sleep 0.5; messages | grep -q "3  " && fail "a board line in the English window"
else
  wait_log "板子类型：3  软件版本：261  "
fi
messages | grep -q "^W 00" && fail "traced without the product marker"

control unplug
sleep 0.5
control plug
wait_log "$CONNECTED" 2
echo "demo start-up e2e: 1 passed, 0 failed"
