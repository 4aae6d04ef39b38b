#!/usr/bin/env bash
# The board link against a kernel USB device: boots the cached Debian 12 guest (tools/vm/
# image.sh builds it when missing) under QEMU's software emulation and runs guest.sh there
# with the program, the board stand-in and the helpers passed in over a 9p share. Prints each
# check's line, the boot and total times; the exit status is that of the checks.
# Needs root. PADEX_BIN, STANDIN_BIN, KEY_SINK_BIN and OPEN_WATCH_BIN name the executables
# (ctest's vm label sets them); PADEX_VM_CACHE the image folder (~/.cache/padex-vm);
# PADEX_VM_CYCLES the unplug/replug cycles (100); PADEX_VM_KEEP a folder that gets the
# guest's files (the log as shown, what each board saw, the program's output).
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
SRC=$(cd "$HERE/../.." && pwd)
CACHE=${PADEX_VM_CACHE:-$HOME/.cache/padex-vm}
export PADEX_VM_CACHE=$CACHE
: "${PADEX_BIN:?path of padex-config}" "${STANDIN_BIN:?path of board_standin}"
: "${KEY_SINK_BIN:?path of key_sink}" "${OPEN_WATCH_BIN:?path of open_watch}"
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }

t0=$(now)
stamp=$(bash "$HERE/image.sh" | tail -1)
echo "image: $CACHE/guest-$stamp.img ($(since "$t0") s)"
IMG=$CACHE/guest-$stamp.img

SHARE=$(mktemp -d /tmp/padex-vm.XXXXXX)
trap 'rm -rf "$SHARE"' EXIT
chmod 755 "$SHARE"
cp "$PADEX_BIN" "$SHARE/padex-config"
cp "$STANDIN_BIN" "$SHARE/board_standin"
cp "$KEY_SINK_BIN" "$SHARE/key_sink"
cp "$OPEN_WATCH_BIN" "$SHARE/open_watch"
cp "$HERE/guest.sh" "$SRC/packaging/60-padex-board.rules" "$SHARE/"
echo "CYCLES=${PADEX_VM_CYCLES:-100}" >"$SHARE/env"

# The guest's init goes into the image at every run: a changed init needs no new image.
debugfs -w -R "rm /padex-vm-init" "$IMG" >/dev/null 2>&1 || true
debugfs -w -R "write $HERE/init.sh /padex-vm-init" "$IMG" >/dev/null 2>&1
debugfs -w -R "sif /padex-vm-init mode 0100755" "$IMG" >/dev/null 2>&1
debugfs -R "stat /padex-vm-init" "$IMG" 2>/dev/null | grep -q "Mode:  0755" ||
  { echo "FAIL: the guest's init could not be put into $IMG" >&2; exit 1; }

# boot <console file> <up test> [kernel parameters]: one run of the guest. Under software
# emulation on a busy host a guest's kernel now and then stalls for good while it boots (RCU
# stalls on one CPU, "timer wakeup didn't happen"); <up test> is a command that succeeds once
# the guest is up, and a guest not up within PADEX_VM_BOOT_LIMIT seconds (240) is stopped and
# booted again, three times at most. The run as a whole has PADEX_VM_TIMEOUT seconds (1800).
boot() {
  local console=$1 up=$2 attempt pid i
  shift 2
  for attempt in 1 2 3; do
    # KVM hangs stock kernels on this kind of host: software emulation, one thread per CPU.
    timeout "${PADEX_VM_TIMEOUT:-1800}" qemu-system-x86_64 -M pc -accel tcg,thread=multi -smp 4 \
      -m 2048 -nographic -no-reboot -snapshot -nic none \
      -drive "file=$IMG,format=raw,if=virtio" \
      -kernel "$CACHE/vmlinuz-$stamp" -initrd "$CACHE/initrd-$stamp" \
      -append "root=/dev/vda rw console=ttyS0 quiet init=/padex-vm-init $*" \
      -fsdev "local,id=share,path=$SHARE,security_model=none" \
      -device virtio-9p-pci,fsdev=share,mount_tag=share </dev/null >"$console" 2>&1 &
    pid=$!
    for ((i = 0; i < ${PADEX_VM_BOOT_LIMIT:-240} * 5; i++)); do
      $up && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.2
    done
    if $up || ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" || echo "qemu ended with $?"
      return 0
    fi
    echo "the guest was not up within ${PADEX_VM_BOOT_LIMIT:-240} s (boot $attempt): stopped"
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null || true
    cp "$console" "$console.boot$attempt"
  done
  echo "the guest did not come up in three boots"
}
main_up() { grep -q 'guest up after' "$SHARE/console.txt" 2>/dev/null; }
seat_up() { [ -e "$SHARE/seat-out.txt" ]; }

t1=$(now)
boot "$SHARE/console.txt" main_up
echo "guest: $(grep -m1 -o 'guest up after [0-9.]* s' "$SHARE/console.txt" || echo 'did not come up')"
echo "guest run: $(since "$t1") s"
# The second boot: systemd with a user logged in on a seat, for the udev rule.
t2=$(now)
if [ -z "${PADEX_VM_NO_SEAT:-}" ]; then
  boot "$SHARE/console-seat.txt" seat_up padex.seat
  echo "seat guest run: $(since "$t2") s"
fi
if [ -n "${PADEX_VM_KEEP:-}" ]; then mkdir -p "$PADEX_VM_KEEP" && cp -r "$SHARE"/. "$PADEX_VM_KEEP"/; fi
if [ ! -s "$SHARE/results.txt" ]; then
  echo "FAIL: no results from the guest" >&2
  tail -50 "$SHARE/console.txt" >&2
  cat "$SHARE/guest-out.txt" >&2 2>/dev/null || true
  exit 1
fi
cat "$SHARE/results.txt"
status=0
grep -q '^vm board link: .*, 0 failed' "$SHARE/results.txt" || status=1
if [ -z "${PADEX_VM_NO_SEAT:-}" ]; then
  if [ -s "$SHARE/results.txt.seat" ]; then
    cat "$SHARE/results.txt.seat"
    grep -q '^vm seat: .*, 0 failed' "$SHARE/results.txt.seat" || status=1
  else
    echo "FAIL: no results from the seat guest"
    tail -30 "$SHARE/console-seat.txt"
    status=1
  fi
fi
echo "total: $(since "$t0") s"
if [ $status -ne 0 ]; then
  echo "--- guest output:"
  tail -80 "$SHARE/guest-out.txt"
  [ -e "$SHARE/seat-out.txt" ] && tail -40 "$SHARE/seat-out.txt"
  # Last, where a log cut to its end still shows them: what failed, and the memo at the first
  # failure.
  first=$(ls "$SHARE"/memo-*.txt 2>/dev/null | head -1)
  [ -n "$first" ] && { echo "--- the log at ${first##*/}:"; tail -15 "$first"; }
  hang=$(ls "$SHARE"/hang-*.txt 2>/dev/null | head -1)
  [ -n "$hang" ] && echo "--- a check hung: ${hang##*/}"
  echo "--- failed:"
  cat "$SHARE"/results.txt* | grep -v '^PASS\|^SKIP\|^OPEN' || true
fi
exit $status
