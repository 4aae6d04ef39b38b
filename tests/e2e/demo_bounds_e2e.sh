#!/usr/bin/env bash
# What a board's trigger reads and starts stays bounded on a real X server: a 2 GB pin list
# is refused at once without being read, a program that does not start is said and the run
# goes on, a run starting a program with a megabyte of words does not hold the window's
# close, and a close right after a flood of replies and device changes is taken at once.
source "$(dirname "$0")/lib.sh"
start_x
start_demo

rss_mb() { awk '/^VmRSS:/ {printf "%d", $2 / 1024}' "/proc/$DEMO_PID/status"; }
restart() {
  exec 9>&-
  rm -rf "$WORK/app" "$WORK/control"
  start_demo
}

# ---- a sparse 2 GB pin list ----
truncate -s 2G "$WORK/app/1.txt"
idle=$(rss_mb)
start=$(date +%s%N)
control "reply 00 24 01"
wait_log "is too large: 2147483648 bytes (at most 16 MB)"
echo "2 GB list: refused after $(( ($(date +%s%N) - start) / 1000000 )) ms, memory $idle MB before, $(rss_mb) MB after"
[ "$(rss_mb)" -lt $((idle + 32)) ] || fail "the list was read"
messages | grep -qF "脚本线程启动" && fail "a run started from the refused list"
# The window goes on.
printf '%s\r\n' "按下键盘 |b|0" | iconv -f UTF-8 -t GBK > "$WORK/app/6.txt"
control "reply 00 24 06"
wait_log "运行结束"

# ---- a program that does not start says why, and the run goes on ----
printf '%s\r\n' "运行程序 |no-such-prog|1" "按下键盘 |c|0" | iconv -f UTF-8 -t GBK > "$WORK/app/3.txt"
before=$(grep -cF "运行结束" "$WORK/log.txt" || true)
control "reply 00 24 03"
wait_log "运行结束" $((before + 1))
messages | grep -qxF "$(shown "程序未启动：找不到程序 no-such-prog" \
  "Program not started: program not found: no-such-prog")" || fail "the missing program was not said"
messages | grep -qx "键盘按下。。67" || fail "the run did not go on after the missing program"

# ---- a program start with a megabyte of words, the window closed meanwhile ----
{
  printf '运行程序 |"/bin/true'
  awk 'BEGIN { for (i = 0; i < 524288; i++) printf " a" }'
  printf '"|1\r\n'
} | iconv -f UTF-8 -t GBK > "$WORK/app/2.txt"
control "reply 00 24 02"
wait_log "脚本线程启动..."
sleep 0.2
close_and_time "start with 1 MB of words"

# ---- a flood of replies and device changes, then the close ----
restart
for _ in $(seq 20000); do echo "reply 00 23 01"; done >&9
for _ in $(seq 1000); do echo "unplug"; echo "plug"; done >&9
sleep 1
close_and_time "flood of replies and device changes"
echo "demo bounds e2e: 4 passed, 0 failed"
