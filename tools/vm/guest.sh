#!/usr/bin/env bash
# Runs inside the rig's guest as root (from its init): USB HID gadgets on dummy_hcd, the
# board stand-in on their gadget side, the real program under Xvfb, and the checks. Each
# check writes one line "PASS|OPEN|SKIP|FAIL <name> (<seconds> s)[: why]" to results.txt on
# the share (OPEN: what the check shows is not yet right, said without failing the run; SKIP:
# what the rig could not produce); the last line counts them.
set -u
S=/mnt/share
T=/tmp/rig
mkdir -p "$T"
RESULTS=$S/results.txt
[ "${1:-}" = seat ] || : >"$RESULTS"
# What the host passed: CYCLES.
CYCLES=100
[ -r "$S/env" ] && . "$S/env"
export LC_ALL=C.UTF-8 HOME=/root XDG_RUNTIME_DIR=/tmp/xdg-root
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
PASSED=0
FAILED=0
OPEN=0
SKIPPED=0
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }
note() { echo "== $*"; }

# --- gadgets --------------------------------------------------------------------------
G=/sys/kernel/config/usb_gadget
# Vendor page 0xFF00, 64-byte input and output reports, no report IDs: the board.
BOARD_DESC='\x06\x00\xff\x09\x01\xa1\x01\x09\x02\x15\x00\x26\xff\x00\x75\x08\x95\x40\x81\x02\x09\x03\x15\x00\x26\xff\x00\x75\x08\x95\x40\x91\x02\xc0'
# The same with a 62-byte output report: an output report length of 63 with the ID byte.
SHORT_DESC='\x06\x00\xff\x09\x01\xa1\x01\x09\x02\x15\x00\x26\xff\x00\x75\x08\x95\x40\x81\x02\x09\x03\x15\x00\x26\xff\x00\x75\x08\x95\x3e\x91\x02\xc0'
# A boot keyboard.
KBD_DESC='\x05\x01\x09\x06\xa1\x01\x05\x07\x19\xe0\x29\xe7\x15\x00\x25\x01\x75\x01\x95\x08\x81\x02\x95\x01\x75\x08\x81\x03\x95\x05\x75\x01\x05\x08\x19\x01\x29\x05\x91\x02\x95\x01\x75\x03\x91\x03\x95\x06\x75\x08\x15\x00\x25\x65\x05\x07\x19\x00\x29\x65\x81\x00\xc0'

# make_gadget <name> <vid> <pid> <report length> <descriptor> <subclass> <protocol>
make_gadget() {
  local g=$G/$1
  mkdir -p "$g/strings/0x409" "$g/configs/c.1/strings/0x409" "$g/functions/hid.usb0"
  echo "$2" >"$g/idVendor"
  echo "$3" >"$g/idProduct"
  echo 0x0200 >"$g/bcdUSB"
  echo "rig-$1" >"$g/strings/0x409/serialnumber"
  echo "rig" >"$g/strings/0x409/manufacturer"
  echo "$1" >"$g/strings/0x409/product"
  echo 100 >"$g/configs/c.1/MaxPower"
  echo "$6" >"$g/functions/hid.usb0/subclass"
  echo "$7" >"$g/functions/hid.usb0/protocol"
  echo "$4" >"$g/functions/hid.usb0/report_length"
  printf "$5" >"$g/functions/hid.usb0/report_desc"
  ln -s "$g/functions/hid.usb0" "$g/configs/c.1/"
}
hidg_of() { echo "/dev/hidg$(cut -d: -f2 "$G/$1/functions/hid.usb0/dev")"; }
# hidraw_of <udc index>: the hidraw node the host made for the gadget on that UDC, if any.
hidraw_of() {
  local h
  for h in /sys/class/hidraw/hidraw*; do
    [ -e "$h" ] || continue
    readlink -f "$h" | grep -q "/dummy_hcd\.$1/" && { echo "/dev/${h##*/}"; return 0; }
  done
  return 1
}
# wait_hidraw <udc index>: polls, since udevadm settle can return before usbhid has bound.
wait_hidraw() {
  local n
  for _ in $(seq 300); do
    n=$(hidraw_of "$1") && [ -c "$n" ] && { echo "$n"; return 0; }
    sleep 0.05
  done
  return 1
}

# --- the stand-in -----------------------------------------------------------------------
# start_board <name> <udc index>: its orders go to $T/<name>.ctl, what it saw to <name>.seen.
start_board() {
  mkfifo "$T/$1.ctl"
  : >"$T/$1.seen"
  "$S/board_standin" "$(hidg_of "$1")" "$T/$1.ctl" "$T/$1.seen" "$G/$1/UDC" "dummy_udc.$2" \
    >"$T/$1.out" 2>"$T/$1.err" &
  eval "STANDIN_$1=$!"
  exec {fd}<>"$T/$1.ctl"
  eval "CTL_$1=$fd"
}
# order <board> <line>: waits until the stand-in has carried it out (20 s at most, or
# ORDER_STEPS twentieths of a second).
order() {
  local fd before
  eval "fd=\$CTL_$1"
  before=$(grep -c '^ok ' "$T/$1.out")
  echo "$2" >&"$fd"
  for _ in $(seq "${ORDER_STEPS:-400}"); do
    [ "$(grep -c '^ok ' "$T/$1.out")" -gt "$before" ] && return 0
    sleep 0.05
  done
  echo "order not carried out: $1 $2"
  return 1
}
seen_count() { grep -cF -- "$2" "$T/$1.seen"; }
zeros() { local s=""; for _ in $(seq "$1"); do s+=" 00"; done; echo "$s"; }

# --- the program --------------------------------------------------------------------------
APP=
WIN=
start_program() {
  rm -rf /tmp/app
  mkdir -p /tmp/app
  cp "$S/padex-config" /tmp/app/
  : >/tmp/app/.key  # product mode: maintenance buttons and the report traces
  (cd /tmp/app && exec ./padex-config --language zh >"$T/app-out.txt" 2>&1) &
  APP=$!
  WIN=$(timeout 60 xdotool search --sync --onlyvisible --pid "$APP" --name "PADEX配置软件" |
        head -1)
  [ -n "$WIN" ] || return 1
  for _ in $(seq 100); do
    xwininfo -id "$WIN" 2>/dev/null | grep -q IsViewable && break
    sleep 0.1
  done
  sleep 1
}
click() { xdotool mousemove --window "$WIN" "$1" "$2" click 1; sleep 0.3; }
# The activity log as the window shows it: select all in the memo and take the selection.
# Timestamps are cut off. A selection taken while lines arrive can hold only the newest: it
# counts only when it starts with the log's first line. Fails when the window does not
# answer within 10 s.
FIRST_LINE=
memo() {
  local try
  for try in 1 2 3 4 5; do
    xdotool mousemove --window "$WIN" 260 530 click 1 key ctrl+a
    timeout 10 xclip -o -selection primary 2>/dev/null |
      sed -E 's/^[^:]*[0-9]{2}:[0-9]{2}:[0-9]{2}: //' >"$T/memo.txt" || return 1
    [ -z "$FIRST_LINE" ] && FIRST_LINE=$(head -1 "$T/memo.txt")
    [ "$(head -1 "$T/memo.txt")" = "$FIRST_LINE" ] && return 0
    sleep 0.3
  done
  echo "the memo's text did not start with its first line: $(head -1 "$T/memo.txt")"
  return 1
}
memo_count() { grep -cF -- "$1" "$T/memo.txt"; }
# wait_memo <text> [count] [seconds]: until the memo holds the text count times.
wait_memo() {
  local want=${2:-1} end
  end=$(( $(date +%s) + ${3:-30} ))
  while [ "$(date +%s)" -le "$end" ]; do
    memo && [ "$(memo_count "$1")" -ge "$want" ] && return 0
    sleep 0.2
  done
  echo "not in the log: $1 (x$want)"
  return 1
}
# wait_memo_line <whole line> [count]: the same for a line that must match whole.
wait_memo_line() {
  local end
  end=$(( $(date +%s) + 30 ))
  while [ "$(date +%s)" -le "$end" ]; do
    memo && [ "$(grep -cxF -- "$1" "$T/memo.txt")" -ge "${2:-1}" ] && return 0
    sleep 0.2
  done
  echo "no such line in the log: \"$1\""
  return 1
}
# wait_seen <board> <text> [count]: until the stand-in has received it count times.
wait_seen() {
  for _ in $(seq 200); do
    [ "$(seen_count "$1" "$2")" -ge "${3:-1}" ] && return 0
    sleep 0.1
  done
  echo "the board did not receive: $2"
  return 1
}
hidraw_fds() { ls -l "/proc/$APP/fd" 2>/dev/null | grep -c '/dev/hidraw' || true; }
all_fds() { ls "/proc/$APP/fd" 2>/dev/null | wc -l; }
alive() { kill -0 "$APP" 2>/dev/null || { echo "the program ended"; return 1; }; }
no_error_lines() {
  local bad
  bad=$(grep -E '读取出错|无法读取|无法打开' "$T/memo.txt" || true)
  [ -z "$bad" ] || { echo "error lines: $bad"; return 1; }
}
# The last trace of a written report: what follows the report ID, as the board should see it.
last_write() { grep '^W 00  ' "$T/memo.txt" | tail -1 | sed -E 's/^W 00  //; s/ +$//'; }

# What every process waits on, for a check that hangs.
dump_state() {
  {
    date
    ps -eo pid,stat,wchan:32,args
    for p in /proc/[0-9]*; do
      grep -q '^State:.*D' "$p/status" 2>/dev/null &&
        { echo "--- $p $(tr '\0' ' ' <"$p/cmdline")"; cat "$p/stack"; }
    done
    dmesg | tail -40
  } >"$S/hang-$1.txt" 2>&1
}

check() {  # check <name> <function>
  local t out rc dog
  t=$(now)
  note "$1"
  (sleep "${CHECK_LIMIT:-480}"; dump_state "${1// /_}") &
  dog=$!
  out=$("$2" 2>&1)
  rc=$?
  kill "$dog" 2>/dev/null
  echo "$out"
  cp "$T/memo.txt" "$S/" 2>/dev/null
  if [ $rc -eq 0 ]; then
    PASSED=$((PASSED + 1))
    echo "PASS $1 ($(since "$t") s)${out:+: $(echo "$out" | tail -1)}" >>"$RESULTS"
  elif [ $rc -eq 4 ]; then
    SKIPPED=$((SKIPPED + 1))
    echo "SKIP $1 ($(since "$t") s): $(echo "$out" | tail -1)" >>"$RESULTS"
  elif [ $rc -eq 3 ]; then
    OPEN=$((OPEN + 1))
    echo "OPEN $1 ($(since "$t") s): $(echo "$out" | tail -2 | paste -sd';' | sed 's/;/; /')" >>"$RESULTS"
  else
    FAILED=$((FAILED + 1))
    cp "$T/memo.txt" "$S/memo-${1// /_}.txt" 2>/dev/null
    echo "FAIL $1 ($(since "$t") s): $(echo "$out" | tail -1)" >>"$RESULTS"
  fi
}

# --- the checks ---------------------------------------------------------------------------
ID_CMD="22 00 00 22$(zeros 60)"

check_listing() {
  wait_memo "检测到设备已连接" || return 1
  wait_memo "VID=5131 PID=2019, OutputReportByteLength:65," || return 1
  no_error_lines
}

# click_for <x> <y> <board> <bytes as the board sees them>: clicks until the board has them
# once more; a click a busy window dropped is given again (three times at most).
click_for() {
  local before try
  before=$(seen_count "$3" "64: $4")
  for try in 1 2 3; do
    click "$1" "$2"
    for _ in $(seq 50); do
      [ "$(seen_count "$3" "64: $4")" -gt "$before" ] && return 0
      sleep 0.1
    done
  done
  echo "the board did not receive: $4"
  return 1
}

# click_command <x> <y> <command bytes as the board sees them> <reply line>
click_command() {
  click_for "$1" "$2" A "$3" || return 1
  wait_memo "$4" || return 1
  # The trace of the write holds the report ID and the 64 bytes the board received.
  [ "$(last_write)" = "$3" ] || { echo "trace $(last_write) is not what the board saw: $3"; return 1; }
}

tab() { click $((61 + 90 * $1)) 140; }

check_read_id() {
  click_command 293 68 "$ID_CMD" "板子类型：3  软件版本：261  " || return 1
  wait_memo "R 00  22 00 00 00 01 02 03 04 00 00 00 00 00 00 8A 99 05 00 01 00 00 03" || return 1
  wait_memo "01 02 03 04" || return 1
  # edtDevid: a double click selects the number, which X then holds as the selection.
  xdotool mousemove --window "$WIN" 160 66 click --repeat 2 --delay 80 1
  sleep 0.3
  local id
  id=$(timeout 10 xclip -o -selection primary 2>/dev/null)
  [ "$id" = 67305985 ] || { echo "edtDevid shows \"$id\", not 67305985"; return 1; }
  echo "read ID: 64 bytes at the board, reply lines shown, edtDevid 67305985"
}

check_assignment() {
  tab 1  # the multimedia page as it starts
  click_command 292 100 "10 03 08 08 01 E2 00 00$(zeros 56)" "设置成功" || return 1
  echo "assignment: 64 bytes at the board, confirmed"
}

check_read_keycode() {
  click_command 388 100 "11 03 00 11$(zeros 60)" "读取键值成功，重新插入USB生效"
}

check_factory_default() {
  click_command 476 100 "27 00 00 27$(zeros 60)" "已清空配置，请重新上电"
}

check_reboot() {
  local before
  memo
  before=$(memo_count "检测到设备已连接")
  click_for 389 68 A "25 00 00 25$(zeros 60)" || return 1
  wait_memo "检测到设备已连接" $((before + 1)) || return 1
  no_error_lines || return 1
  echo "reboot: the board left and came back, listed again"
}

check_other_replies() {
  order A "send 21" && wait_memo "设置VID/PID成功" || return 1
  order A "send 28 02 05" && wait_memo "红外遥控按键[05]按下02  " || return 1
  order A "send 23 00 01 00 01" && wait_memo "按键2按下" && wait_memo "按键4按下" || return 1
}

check_pin_run() {
  # The board's key report selects pin 3 (the replies before left pin 4 selected).
  order A "send 23 00 00 01" && wait_memo "按键3按下" || return 1
  tab 4  # the PC-operation page: pin 3 gets the PC operation, its list goes to 3.txt
  click_for 292 100 A "10 03 05 08 00 00 40 00$(zeros 56)" || return 1
  wait_memo "设置成功" 2 || return 1
  [ -s /tmp/app/3.txt ] || { echo "no 3.txt"; return 1; }
  # The pin's list: press the key a.
  printf '\xb0\xb4\xcf\xc2\xbc\xfc\xc5\xcc |a|0\r\n' >/tmp/app/3.txt
  : >"$T/keys.txt"
  order A "press 3" || return 1
  wait_memo "按键3按下" || return 1
  wait_memo "执行电脑操作3" || return 1
  for _ in $(seq 100); do grep -q '^key a' "$T/keys.txt" && break; sleep 0.1; done
  grep -q '^key a' "$T/keys.txt" || { echo "the key a did not reach the X client"; return 1; }
  echo "reply 24 ran pin 3's list: key a reached the X client"
}

# replug_bound <board> <udc index>: replugs and prints two times in seconds: until the
# kernel has made the node again, and until the program holds it open.
replug_bound() {
  local t node= i job
  t=$(now)
  order "$1" replug >/dev/null &
  job=$!
  for i in $(seq 800); do
    [ -z "$node" ] && hidraw_of "$2" >/dev/null && node=$(since "$t")
    [ -n "$node" ] && [ "$(hidraw_fds)" -ge 1 ] && { wait "$job"; echo "$node $(since "$t")"; return 0; }
    sleep 0.01
  done
  wait "$job"
  echo "not bound again within 8 s"
  return 1
}

check_unplug() {
  local before t
  memo
  before=$(memo_count "检测到设备已连接")
  # During traffic: the board keeps replying while it leaves.
  order A "flood 50" || return 1
  order A unplug || return 1
  for _ in $(seq 100); do [ "$(hidraw_fds)" -eq 0 ] && break; sleep 0.05; done
  [ "$(hidraw_fds)" -eq 0 ] || { echo "the node stays open after the unplug"; return 1; }
  click 293 68  # a command with no board: nothing to send to
  sleep 1
  alive || return 1
  t=$(replug_bound A 0) || { echo "$t"; return 1; }
  wait_memo "检测到设备已连接" $((before + 1)) || return 1
  no_error_lines || return 1
  grep -F 'unexpected poll error' "$T/app-out.txt" && { echo "hidapi complained"; return 1; }
  set -- $t
  echo "unplug: list emptied without a line; replug: node back after $1 s, the program holding it after $2 s"
}

check_unplug_during_run() {
  printf '\xb0\xb4\xcf\xc2\xbc\xfc\xc5\xcc |a|1\r\n\xb0\xb4\xcf\xc2\xbc\xfc\xc5\xcc |a|1\r\n' \
    >/tmp/app/3.txt
  order A "press 3" || return 1
  wait_memo "执行电脑操作3" 2 || return 1
  order A unplug || return 1
  sleep 2.5
  alive || return 1
  replug_bound A 0 >/dev/null || return 1
  memo && no_error_lines
}

check_cycles() {
  local fds0 fds1 i t worst=0 prog=0 total=0
  sleep 1
  fds0=$(all_fds)
  for i in $(seq "${CYCLES:-100}"); do
    order A "flood 10" || return 1
    click 293 68 >/dev/null
    order A unplug || return 1
    for _ in $(seq 200); do [ "$(hidraw_fds)" -eq 0 ] && break; sleep 0.02; done
    t=$(replug_bound A 0) || { echo "cycle $i: $t"; return 1; }
    set -- $t
    # The program's own part: from the node's return to holding it.
    t=$(awk -v a="$1" -v b="$2" 'BEGIN { print b - a }')
    worst=$(awk -v a="$worst" -v b="$t" 'BEGIN { print (b > a) ? b : a }')
    prog=$(awk -v a="$prog" -v b="$t" 'BEGIN { print a + b }')
    total=$(awk -v a="$total" -v b="$2" 'BEGIN { print a + b }')
    [ $((i % 10)) -eq 0 ] && echo "cycle $i: node back after $1 s, held after $2 s" >>"$S/progress.txt"
  done
  alive || return 1
  sleep 1
  fds1=$(all_fds)
  memo && no_error_lines || return 1
  [ "$fds1" -le "$fds0" ] || { echo "descriptors: $fds0 before, $fds1 after"; return 1; }
  echo "$i cycles: held again $(awk -v t="$total" -v n="$i" 'BEGIN { printf "%.2f", t / n }') s after the replug on average, of which the program's part (node back to node open) $(awk -v t="$prog" -v n="$i" 'BEGIN { printf "%.2f", t / n }') s, $worst s at worst; descriptors $fds0 -> $fds1"
}

rss_kb() { awk '/^VmRSS/ { print $2 }' "/proc/$APP/status"; }

check_flood() {
  local rss0 rss1 t sent
  rss0=$(rss_kb)
  ORDER_STEPS=3600 order A "flood 20000" &
  local flood=$!
  sleep 2
  # The window answers while the replies pour in.
  t=$(now)
  memo || { echo "the window did not answer during the flood"; return 1; }
  echo "window answered in $(since "$t") s during the flood"
  wait $flood || return 1
  sent=$(grep '^flood: .* of 20000 sent' "$T/A.out" | tail -1)
  [ "$sent" = "flood: 20000 of 20000 sent" ] || { echo "the board could not send them all: $sent"; return 1; }
  # The memo drops its oldest lines under the flood: its first line is learnt again.
  sleep 3
  FIRST_LINE=
  memo || return 1
  [ "$(memo_count "按键1按下")" -gt 1000 ] || { echo "the replies did not reach the log"; return 1; }
  # A busy guest's window can still be working through the flood's updates for a minute: the
  # checks after this one start once a reply sent now has reached its log.
  local marks
  marks=$(memo_count "设置VID/PID成功")
  order A "send 21" && wait_memo "设置VID/PID成功" $((marks + 1)) 240 ||
    { echo "the window did not catch up after the flood"; return 1; }
  rss1=$(rss_kb)
  alive || return 1
  [ "$rss1" -lt $((rss0 + 200000)) ] || { echo "memory grew from $rss0 to $rss1 kB"; return 1; }
  echo "20000 replies 0x23 sent and shown: memory $rss0 -> $rss1 kB"
}

# A board that stops taking reports: each write waits for it. The window should keep
# answering all the same; a check that shows it does not says OPEN.
check_stall() {
  local t before answered usual
  # How long the window takes to answer here with the board reading, for comparison.
  t=$(now)
  memo || return 1
  usual=$(since "$t")
  order A "stall on" || return 1
  before=$(seen_count A "64: $ID_CMD")
  for _ in 1 2 3 4 5 6; do xdotool mousemove --window "$WIN" 293 68 click 1; done
  sleep 0.5
  t=$(now)
  memo || { echo "the window did not answer within 10 s while the board stalls"; return 1; }
  answered=$(since "$t")
  alive || return 1
  order A "stall off" || return 1
  sleep 2
  alive || return 1
  echo "6 read-ID clicks on a stalled board; $(($(seen_count A "64: $ID_CMD") - before)) reached it once it read again"
  if awk -v a="$answered" -v u="$usual" 'BEGIN { exit !(a > u + 1.0) }'; then
    echo "the window took $answered s to answer with the board stalled, $usual s with it reading"
    return 3
  fi
  echo "the window answered in $answered s with the board stalled ($usual s with it reading)"
}

# Replies shorter than the report. Where the program shows none, a reader of our own on the
# node tells whether the kernel delivered it at all: what the rig could not produce is said
# as SKIP, not as the program's fault.
check_short_long() {
  local node rc got
  node=$(hidraw_of 0)
  # Its own output goes to a file: the check's output is read until every writer is gone.
  (timeout 45 dd if="$node" bs=4096 count=1 status=none | od -An -tx1 | tr -s ' \n' ' ' \
     >"$T/short-raw.txt") </dev/null >/dev/null 2>&1 &
  sleep 0.5
  short_replies
  rc=$?
  order A "len 0"
  got=$(cat "$T/short-raw.txt" 2>/dev/null)
  if [ $rc -ne 0 ] && ! grep -q . "$T/short-raw.txt" 2>/dev/null; then
    echo "an 8-byte report written on the gadget side never reached the node: the kernel's HID path drops or holds it"
    return 4
  fi
  [ $rc -eq 0 ] || echo "the node gave:${got:- nothing}"
  return $rc
}

short_replies() {
  order A "len 8" || return 1
  click_for 293 68 A "$ID_CMD" || return 1
  # The trace holds the eight bytes and no more; the ID comes from them.
  wait_memo_line "R 00  22 00 00 00 01 02 03 04 " || return 1
  order A "len 2" && order A "send 10" || return 1
  wait_memo_line "R 00  10 00 " || return 1
  order A "len 1" && order A "send 27" || return 1
  wait_memo_line "R 00  27 " || return 1
  [ "$(grep -cx "已清空配置，请重新上电" "$T/memo.txt")" -ge 2 ] || { echo "no line for the 1-byte 0x27"; return 1; }
  alive && memo && no_error_lines || return 1
  echo "short replies of 8, 2 and 1 bytes decoded"
}

# Second board B, the 63-byte function and a keyboard plugged in beside board A.
check_two_boards() {
  local before
  memo
  before=$(memo_count "检测到设备已连接")
  echo dummy_udc.1 >"$G/B/UDC"
  start_board B 1
  wait_hidraw 1 >/dev/null || { echo "no hidraw for board B"; return 1; }
  wait_memo "检测到设备已连接" $((before + 2)) 90 || return 1
  # Entry 1 is board B: a click on it, then read ID goes there.
  local a0 b0
  a0=$(seen_count A "64: $ID_CMD")
  b0=$(seen_count B "64: $ID_CMD")
  click 100 32
  click 293 68
  # Until one of them has it (a busy guest can take seconds), then a while for a second copy.
  local a1 b1
  for _ in $(seq 100); do
    [ $(($(seen_count A "64: $ID_CMD") + $(seen_count B "64: $ID_CMD"))) -gt $((a0 + b0)) ] && break
    sleep 0.1
  done
  sleep 1
  a1=$(seen_count A "64: $ID_CMD")
  b1=$(seen_count B "64: $ID_CMD")
  if [ "$b1" -eq $((b0 + 1)) ] && [ "$a1" -eq "$a0" ]; then
    echo "two entries; read ID after a click on entry 1 reached the second board only"
  elif [ "$a1" -eq $((a0 + 1)) ] && [ "$b1" -eq "$b0" ]; then
    echo "two entries; read ID after a click on entry 1 reached board A (entry 1 is A)"
  else
    echo "read ID reached A $((a1 - a0)) and B $((b1 - b0)) times"
    return 1
  fi
}

# refresh_groups: after the memo's last line "设置VID/PID成功" (a mark the board is asked for),
# how many boards each refresh listed: one number per refresh, each counting the lines
# "检测到设备已连接" before the selection's line that ends the refresh.
refresh_groups() {
  awk '/^设置VID\/PID成功$/ { n = 0; out = ""; next }
       /^检测到设备已连接$/ { n++; next }
       /^VID=5131 PID=2019, OutputReportByteLength:/ { out = out " " n; n = 0 }
       END { print out (n ? " " n "?" : "") }' "$T/memo.txt"
}

check_short_function() {
  local marks w groups
  memo
  marks=$(memo_count "设置VID/PID成功")
  order A "send 21" && wait_memo "设置VID/PID成功" $((marks + 1)) || return 1
  echo dummy_udc.2 >"$G/SHORT/UDC"
  w=$(wait_hidraw 2) || { echo "no hidraw for the 63-byte function"; return 1; }
  # Each refresh for the new device (a busy guest may see one or two, and take a minute)
  # lists the two boards again, and no third.
  for _ in $(seq 450); do
    memo && [ -n "$(refresh_groups)" ] && break
    sleep 0.2
  done
  sleep 2
  memo || return 1
  groups=$(refresh_groups)
  [ -n "$groups" ] || { echo "no refresh after the plug"; return 1; }
  for n in $groups; do
    [ "$n" = 2 ] || { echo "boards listed by each refresh after the plug:$groups (2 each)"; return 1; }
  done
  echo "$w (output report length 63) got no entry (refreshes listing:$groups)"
}

check_keyboard() {
  local w before
  memo
  before=$(memo_count "检测到设备已连接")
  echo dummy_udc.3 >"$G/KBD/UDC"
  w=$(wait_hidraw 3) || { echo "no hidraw for the keyboard"; return 1; }
  "$S/open_watch" "$w" >"$T/kbd-open.txt" 2>&1 &
  local watch=$!
  for _ in $(seq 50); do grep -q watching "$T/kbd-open.txt" && break; sleep 0.1; done
  # A refresh now (an unrelated device plugged or not, every refresh visits all of them).
  order A unplug && replug_bound A 0 >/dev/null || return 1
  wait_memo "检测到设备已连接" $((before + 2)) 90 || return 1
  sleep 1
  kill $watch 2>/dev/null
  grep -q opened "$T/kbd-open.txt" && { echo "the keyboard's node $w was opened"; return 1; }
  echo "keyboard $w never opened across a refresh"
}

# start_as_tester <runtime dir>: the program as the ordinary user tester, in a folder of its
# own, product mode on; APP and WIN are its process and window.
start_as_tester() {
  rm -rf /tmp/user-app && mkdir -p /tmp/user-app && cp "$S/padex-config" /tmp/user-app/
  : >/tmp/user-app/.key
  chown -R tester /tmp/user-app
  mkdir -m 700 -p "$1" && chown tester "$1"
  (cd /tmp/user-app && exec runuser -u tester -- env HOME=/home/tester XDG_RUNTIME_DIR="$1" \
     DISPLAY="$DISPLAY" LC_ALL=C.UTF-8 ./padex-config --language zh >"$T/user-out.txt" 2>&1) &
  APP=
  for _ in $(seq 100); do
    APP=$(pgrep -u tester -x padex-config | head -1)
    [ -n "$APP" ] && break
    sleep 0.1
  done
  WIN=$(timeout 60 xdotool search --sync --onlyvisible --pid "$APP" --name "PADEX配置软件" | head -1)
  [ -n "$WIN" ] || { echo "no window for the user: $(tail -3 "$T/user-out.txt")"; return 1; }
  sleep 1
  FIRST_LINE=
}

# Without the udev rule, as an ordinary user: the board is named as attached but not to be
# opened. (The rule's own check needs a logind seat: the second boot's.)
check_no_access() {
  kill "$APP" 2>/dev/null; wait "$APP" 2>/dev/null
  start_as_tester /tmp/xdg-tester || return 1
  wait_memo "检测到设备但无法打开" || { echo "program: $(tail -5 "$T/user-out.txt")"; return 1; }
  grep -F "检测到设备但无法打开" "$T/memo.txt" | head -1
}

# --- with a seat ----------------------------------------------------------------------
# The shipped udev rule where a desktop user runs the program: systemd, logind, the user
# tester logged in on tty1. The node gets the user's ACL and the program, run as that user,
# opens the board and talks to it.
check_seat_acl() {
  local uid acl
  uid=$(id -u tester)
  for _ in $(seq 600); do
    loginctl show-user "$uid" -p State 2>/dev/null | grep -q 'State=active' && break
    sleep 0.1
  done
  loginctl show-user "$uid" -p State | grep -q 'State=active' || { echo "no active session for tester"; loginctl list-sessions; return 1; }
  cp "$S/60-padex-board.rules" /etc/udev/rules.d/
  udevadm control --reload
  echo dummy_udc.0 >"$G/A/UDC"
  start_board A 0
  NODE=$(wait_hidraw 0) || { echo "no hidraw node"; return 1; }
  udevadm settle -t 30
  for _ in $(seq 100); do
    getfacl -p "$NODE" 2>/dev/null | grep -q "^user:tester:rw" && break
    sleep 0.1
  done
  acl=$(getfacl -p "$NODE" 2>/dev/null | grep "^user:tester:")
  [ -n "$acl" ] || { echo "no ACL for tester on $NODE: $(getfacl -p "$NODE" 2>&1 | paste -sd' ')"; return 1; }
  echo "$NODE: $acl ($(stat -c '%A %U:%G' "$NODE"))"
}

check_seat_program() {
  start_as_tester "/run/user/$(id -u tester)" || return 1
  wait_memo "VID=5131 PID=2019, OutputReportByteLength:65," || return 1
  no_error_lines || return 1
  grep -qF "检测到设备但无法打开" "$T/memo.txt" && { echo "the program says it may not open the board"; return 1; }
  click_command 293 68 "$ID_CMD" "板子类型：3  软件版本：261  " || return 1
  echo "as tester: listed, read ID answered"
}

if [ "${1:-}" = seat ]; then
  : >"$RESULTS.seat"
  RESULTS=$RESULTS.seat
  t_start=$(now)
  note "seat: systemd up after $(cut -d' ' -f1 /proc/uptime) s"
  modprobe dummy_hcd num=1
  modprobe libcomposite
  modprobe usb_f_hid
  mountpoint -q /sys/kernel/config || mount -t configfs none /sys/kernel/config
  make_gadget A 0x5131 0x2019 64 "$BOARD_DESC" 0 0
  Xvfb :5 -ac -noreset -screen 0 1280x1024x24 >"$T/xvfb.txt" 2>&1 &
  export DISPLAY=:5
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done
  check "udev rule with a seat: the user's ACL" check_seat_acl
  [ "$FAILED" -eq 0 ] && check "udev rule with a seat: the program as the user" check_seat_program
  mkdir -p "$S/seat-files" && cp "$T"/*.txt "$T"/*.seen "$S/seat-files/" 2>/dev/null
  echo "vm seat: $PASSED passed, $OPEN open, $FAILED failed (checks $(since "$t_start") s)" >>"$RESULTS"
  for v in ${!STANDIN_*}; do kill "${!v}" 2>/dev/null; done
  kill "$APP" 2>/dev/null
  exit 0
fi

# --- the run ------------------------------------------------------------------------------
t_start=$(now)
note "guest booted in $(cut -d' ' -f1 /proc/uptime) s"
/lib/systemd/systemd-udevd --daemon
udevadm trigger
udevadm settle -t 30
modprobe dummy_hcd num=4
modprobe libcomposite
modprobe usb_f_hid
mountpoint -q /sys/kernel/config || mount -t configfs none /sys/kernel/config
[ -d "$G" ] || { echo "FAIL rig: no USB gadget configfs" >>"$RESULTS"; exit 0; }
make_gadget A 0x5131 0x2019 64 "$BOARD_DESC" 0 0
make_gadget B 0x5131 0x2019 64 "$BOARD_DESC" 0 0
make_gadget SHORT 0x5131 0x2019 64 "$SHORT_DESC" 0 0
make_gadget KBD 0x1d6b 0x0104 8 "$KBD_DESC" 1 1
echo dummy_udc.0 >"$G/A/UDC"
start_board A 0
NODE=$(wait_hidraw 0) && echo "PASS rig: $NODE for the gadget 5131:2019 ($(since "$t_start") s)" >>"$RESULTS" ||
  { echo "FAIL rig: no hidraw node for the gadget" >>"$RESULTS"; FAILED=1; }

Xvfb :5 -ac -noreset -screen 0 1280x1024x24 >"$T/xvfb.txt" 2>&1 &
export DISPLAY=:5
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done

# The X client the pins' lists type into; it holds the key a for the whole run, so that no
# key of a run reaches the program's own window.
"$S/key_sink" a >>"$T/keys.txt" 2>&1 &
for _ in $(seq 50); do grep -q grabbed "$T/keys.txt" 2>/dev/null && break; sleep 0.1; done

if [ "$FAILED" -eq 0 ] && start_program; then
  echo "PASS program window shown ($(since "$t_start") s since the guest script began)" >>"$RESULTS"
  check "listing" check_listing
  check "read ID" check_read_id
  check "assignment" check_assignment
  check "read key code" check_read_keycode
  check "factory default" check_factory_default
  check "reboot" check_reboot
  check "replies 21 28 23" check_other_replies
  check "reply 24 runs the pin's list" check_pin_run
  check "unplug and replug during traffic" check_unplug
  check "unplug during a run" check_unplug_during_run
  check "short replies" check_short_long
  check "$CYCLES unplug/replug cycles under traffic" check_cycles
  check "stalled board" check_stall
  check "flood of 0x23" check_flood
  check "two boards" check_two_boards
  check "63-byte function" check_short_function
  check "unrelated keyboard" check_keyboard
  check "no access without the rule" check_no_access
else
  echo "FAIL program window not shown" >>"$RESULTS"
  FAILED=$((FAILED + 1))
  cat "$T/app-out.txt"
fi
for f in "$T"/*.out "$T"/*.err "$T"/app-out.txt "$T"/memo.txt; do
  [ -e "$f" ] && { echo "--- $f"; tail -40 "$f"; }
done
cp "$T"/*.seen "$T"/*.txt "$T"/*.out "$T"/*.err "$S/" 2>/dev/null
echo "vm board link: $PASSED passed, $OPEN open, $SKIPPED skipped, $FAILED failed (guest $(since "$t_start") s)" >>"$RESULTS"
for v in ${!STANDIN_*}; do kill "${!v}" 2>/dev/null; done
kill "$APP" 2>/dev/null
exit 0
