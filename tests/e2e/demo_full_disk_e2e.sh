#!/usr/bin/env bash
# The picker's region saved over an earlier capimg.jpg on a full disk, by an ordinary user, in
# a folder where only that file may be written: the save is refused with an error box and the
# earlier picture stays whole. Mounting the small file system needs root (skipped otherwise).
source "$(dirname "$0")/lib.sh"
chinese_pages_only "PC-operation page (the picker opens from it)"
source "$(dirname "$0")/picker_lib.sh"
[ "$(id -u)" -eq 0 ] || { echo "skipped: mounting a file system needs root"; exit 77; }
USER_ID=65534
start_x

FS=$WORK/fs
mkdir -p "$FS"
mount -t tmpfs -o size=256k,mode=0755 tmpfs "$FS" || { echo "skipped: no tmpfs"; exit 77; }
trap 'umount -l "$FS" 2>/dev/null || true; cleanup' EXIT
mkdir "$FS/ro"
head -c 950 /dev/urandom > "$FS/ro/capimg.jpg"
cp "$FS/ro/capimg.jpg" "$WORK/old.jpg"
chmod 0666 "$FS/ro/capimg.jpg"
chmod 0555 "$FS/ro"
dd if=/dev/zero of="$FS/filler" bs=4k 2>/dev/null || true  # fills what is left

# The demo as the ordinary user, started in that folder.
chmod 0755 "$WORK"
mkdir -p "$WORK/app" "$WORK/home" "$WORK/xdg-user"
cp "$DEMO_BIN" "$WORK/app/padex-config-demo"
chown "$USER_ID:$USER_ID" "$WORK/home" "$WORK/xdg-user" "$WORK/app"
chmod 0700 "$WORK/xdg-user"
: > "$WORK/log.txt"; : > "$WORK/traffic.txt"
chmod 0666 "$WORK/log.txt" "$WORK/traffic.txt"
mkfifo -m 0666 "$WORK/control"
(cd "$FS/ro" && exec setpriv --reuid="$USER_ID" --regid="$USER_ID" --clear-groups \
  env HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/xdg-user" PADEX_DEMO_TRAFFIC="$WORK/traffic.txt" \
  PADEX_LOG_MIRROR="$WORK/log.txt" PADEX_DEMO_CONTROL="$WORK/control" \
  "$WORK/app/padex-config-demo") >"$WORK/stdout.txt" 2>&1 &
DEMO_PID=$!
exec 9<>"$WORK/control"
WIN=$(timeout 30 xdotool search --sync --onlyvisible --pid "$DEMO_PID" --name "$TITLE" |
      head -1) || fail "window not shown"
wait_log "$CONNECTED"
sleep 1

click "${PC_TAB[@]}"
open_picker
xdotool mousemove 100 100 mousedown 1 mousemove 200 180 mousemove 300 250 sleep 0.2 mouseup 1
answer "信息" Return  # Yes
box=$(window_named "USB按键配置软件") || fail "no error box after the refused save"
picker >/dev/null || fail "the picker did not stay after the refused save"
cmp -s "$FS/ro/capimg.jpg" "$WORK/old.jpg" || fail "the earlier capimg.jpg was changed"
ls -A "$FS/ro" | grep -qvx "capimg.jpg" && fail "a file was left beside capimg.jpg"
xdotool windowfocus --sync "$box" key Return
echo "demo full disk e2e: 1 passed, 0 failed"
