#!/usr/bin/env bash
# The owner keeps control on a real X server: with a run waiting in a long delay and a script
# that never ends (a plain loop, a loop in an xpcall's handler, a C call the hook never sees,
# a script that takes memory without end), holding Esc stops both and the window works again,
# and the window manager's close ends the process within a moment.
source "$(dirname "$0")/lib.sh"
start_x

LOOP='while true do end'
HANDLER='while true do xpcall(function() while true do end end, function(m) while true do end end) end'
CCALL='local s=string.rep("a",2500) myprint(tostring(string.find(s,".-.-.-b")))'
HOG='local t={} local i=0 while true do i=i+1 t[i]=string.rep("x",4096)..i end'
SCRIPTS=("$LOOP" "$HANDLER" "$CCALL" "$HOG")

# A fresh demo for each case (the first is started below).
restart_demo() {
  [ -n "$DEMO_PID" ] && { kill "$DEMO_PID" 2>/dev/null; wait "$DEMO_PID" 2>/dev/null || true; }
  DEMO_PID=
  exec 9>&-
  rm -rf "$WORK/app" "$WORK/control"
  start_demo
}

rss_mb() { awk '/^VmRSS:/ {printf "%d", $2 / 1024}' "/proc/$DEMO_PID/status"; }

# run_script <text>: the script page, the editor's text replaced, run.
run_script() {
  lua_tab
  click_at 200 300
  xdotool key ctrl+a
  xdotool type --delay 2 -- "$1"
  click_at 460 170
}

start_long_run() {
  printf '%s\r\n' "按下键盘 |a|100" | iconv -f UTF-8 -t GBK > "$WORK/app/5.txt"
  control "reply 00 24 05"
  wait_log "延时100000毫秒"
}

# The window serves the board again: a new run starts and ends.
check_window_works() {
  printf '%s\r\n' "按下键盘 |b|0" | iconv -f UTF-8 -t GBK > "$WORK/app/6.txt"
  local before
  before=$(grep -cF "运行结束" "$WORK/log.txt" || true)
  control "reply 00 24 06"
  wait_log "运行结束" $((before + 1))
}

passed=0
start_demo
for i in "${!SCRIPTS[@]}"; do
  script=${SCRIPTS[$i]}
  [ "$i" -gt 0 ] && restart_demo
  start_long_run
  idle=$(rss_mb)
  run_script "$script"
  sleep 0.5
  if [ "$script" = "$HOG" ]; then
    # It meets its bound by itself: the memory error's box, the line, and the memory back.
    hwm() { awk '/^VmHWM:/ {printf "%d", $2 / 1024}' "/proc/$DEMO_PID/status"; }
    for _ in $(seq 300); do [ "$(hwm)" -gt $((idle + 200)) ] && break; sleep 0.1; done
    # The box with Lua's "not enough memory", answered; the line follows. Under
    # AddressSanitizer on a loaded machine the last megabytes take the collector a minute
    # or more: the box is waited for, not tried for a fixed time.
    start=$(date +%s%N)
    box=
    for _ in $(seq 1800); do
      box=$(demo_window "^USB按键配置软件$")
      [ -n "$box" ] && break
      sleep 0.1
    done
    [ -n "$box" ] || fail "no box for the script's memory error after 3 minutes"
    echo "case $i: the box after $(( ($(date +%s%N) - start) / 1000000 )) ms"
    for _ in $(seq 20); do
      grep -qF "$(shown "脚本内存不足" "script out of memory")" "$WORK/log.txt" && break
      [ -n "$(demo_window "^USB按键配置软件$")" ] &&
        { xdotool windowfocus --sync "$box" key Return 2>/dev/null || true; }
      sleep 0.5
    done
    wait_log "$(shown "脚本内存不足（上限 256 MB）" "script out of memory (limit 256 MB)")"
    peak=$(hwm)
    echo "case $i: memory idle ${idle} MB, peak ${peak} MB, after the script $(rss_mb) MB"
    # Under AddressSanitizer freed memory is kept in quarantine and every block is padded:
    # the figures tell nothing there.
    if [ -z "${ASAN_OPTIONS:-}" ]; then
      [ "$peak" -lt $((idle + 400)) ] || fail "the script's memory is not bounded: peak $peak MB"
      [ "$(rss_mb)" -lt $((idle + 64)) ] || fail "the script's memory was not handed back"
    fi
    messages | grep -qx "运行结束" && fail "the run went on to its end"
  else
    start=$(date +%s%N)
    xdotool keydown Escape
    sleep 1
    xdotool keyup Escape
    wait_log "$(shown "按住Esc：已停止脚本和所有运行" "Esc held: the script and every run stopped")"
    echo "case $i: stopped by Esc held 1 s, line after $(( ($(date +%s%N) - start) / 1000000 )) ms"
    messages | grep -qx "运行结束" && fail "case $i: the run went on to its end"
  fi
  check_window_works
  passed=$((passed + 1))

  # The window manager's close during the same script: the process is gone at once.
  restart_demo
  start_long_run
  run_script "$script"
  sleep 0.5
  close_and_time "case $i"
  passed=$((passed + 1))
done
echo "demo abort e2e: $passed passed, 0 failed"
