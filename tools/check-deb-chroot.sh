#!/usr/bin/env bash
# Installs the .deb into a fresh chroot of the Debian release it was built for (its version
# ends in ~deb12 or ~deb13) with apt, as a user would, and starts the installed program there
# under Xvfb:
# - apt pulls a CJK font with it (and Qt's translations);
# - as an ordinary user, with LANG=zh_CN.UTF-8 the Chinese window, whose file dialog is
#   Chinese too, and with LANG=en_US.UTF-8 the English one; screenshots of each go to
#   build-chroot/shots/ to be looked at;
# - as the user and as root, assigning the PC operation to pin 3 writes the pin list into
#   that user's data folder, and nothing is written into the system's folders;
# - purge leaves nothing of the package in the system's folders.
# Needs root (debootstrap, chroot).
#   tools/check-deb-chroot.sh build-package/padex-config_<version>_<arch>.deb
# The release's bare system is made by debootstrap once (build-chroot/<release>-base, or
# PADEX_CHROOT_CACHE/<release>-base) and copied afresh for every check; PADEX_MIRROR names
# the Debian mirror debootstrap uses.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/chroot-lib.sh
DEB=$(readlink -f "${1:?path of the .deb}")
export LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive

version=$(dpkg-deb -f "$DEB" Version)
case "$version" in
  *~deb12) RELEASE=bookworm ;;
  *~deb13) RELEASE=trixie ;;
  *) echo "FAIL: $DEB ($version) names no Debian release it was built for" >&2; exit 1 ;;
esac
CACHE=${PADEX_CHROOT_CACHE:-$PWD/build-chroot}
make_chroot "$RELEASE" "$CACHE/$RELEASE-base"
ROOT=$CACHE/$RELEASE
remove_chroot "$ROOT"
cp -a "$CACHE/$RELEASE-base" "$ROOT"
trap 'umount_chroot "$ROOT"' EXIT
mount_chroot "$ROOT"
echo "== $(basename "$DEB") into a fresh Debian $(cat "$ROOT/etc/debian_version") chroot"
in_root() { chroot "$ROOT" "$@"; }

cp "$DEB" "$ROOT/tmp/"
deb=/tmp/$(basename "$DEB")
SHOTS=$PWD/build-chroot/shots
rm -rf "$SHOTS" && mkdir -p "$SHOTS"
fail() { echo "FAIL: $*" >&2; exit 1; }
in_root apt-get update -qq
in_root apt-get install -y -qq --no-install-recommends xvfb xauth xdotool x11-utils
in_root apt-get install -y -qq "$deb"
in_root dpkg -s padex-config | grep -E '^(Status|Version|Depends|Recommends):'
for f in /usr/bin/padex-config /usr/lib/udev/rules.d/60-padex-board.rules \
         /usr/share/applications/org.padex.config.desktop; do
  [ -e "$ROOT$f" ] || fail "$f not installed"
done
fonts=$(in_root dpkg-query -W -f='${Package} ${Status}\n' fonts-wqy-microhei fonts-noto-cjk 2>/dev/null |
        grep "install ok installed" || true)
[ -n "$fonts" ] || fail "no CJK font came with the package"
echo "font pulled: $fonts"
in_root fc-list :lang=zh family | grep -q . || fail "fontconfig knows no Chinese font"
id_line=$(in_root id -u tester 2>/dev/null || true)
[ -n "$id_line" ] || in_root useradd -m tester
in_root rm -rf /home/tester/.local/share/padex-config /root/.local/share/padex-config

cat > "$ROOT/tmp/run-window.sh" <<'INNER'
#!/bin/bash
# Runs inside the chroot as the user given: starts the installed program under Xvfb in the
# language of $LANG, assigns the PC operation to pin 3 and leaves screenshots in $SHOT.*.xwd.
set -euo pipefail
unset LC_ALL LC_MESSAGES
export XDG_RUNTIME_DIR=/tmp/xdg-$(id -u)
rm -rf "$XDG_RUNTIME_DIR" && mkdir -m 700 -p "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
padex-config --version
padex-config --help | grep -A1 "Side files" | tail -1
fb=$XDG_RUNTIME_DIR/fb && mkdir -p "$fb"
Xvfb -displayfd 3 -noreset -fbdir "$fb" -screen 0 1024x768x24 3>"$XDG_RUNTIME_DIR/display" \
  >/dev/null 2>&1 &
XVFB=$!
for _ in $(seq 100); do [ -s "$XDG_RUNTIME_DIR/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -1 "$XDG_RUNTIME_DIR/display")
padex-config >"$XDG_RUNTIME_DIR/out.txt" 2>&1 &
APP=$!
trap 'kill $APP $XVFB 2>/dev/null || true' EXIT
shot() { sleep 1; cp "$fb/Xvfb_screen0" "$SHOT.$1.xwd"; }
WIN=$(timeout 30 xdotool search --sync --onlyvisible --pid "$APP" --name "$TITLE" | head -1) ||
  fail "window \"$TITLE\" not shown"
xdotool windowmove "$WIN" 0 0
shot window
if [ "$TITLE" = "PADEX配置软件" ]; then
  list=$HOME/.local/share/padex-config/3.txt
  for try in 1 2 3; do
    xdotool mousemove --window "$WIN" 421 140 click 1   # the PC-operation page
    sleep 0.3
    xdotool mousemove --window "$WIN" 292 100 click 1   # Button1, "设置键值"
    for _ in $(seq 30); do [ -s "$list" ] && break 2; sleep 0.1; done
  done
  [ -s "$list" ] || { cat "$XDG_RUNTIME_DIR/out.txt"; fail "no pin list in the data folder"; }
  ls -l "$list"
  echo "pin list written to $list"
  # Qt's own texts are Chinese too: the open dialog of "文件加载" is titled 打开.
  xdotool mousemove --window "$WIN" 458 279 click 1
  DLG=$(timeout 10 xdotool search --sync --onlyvisible --pid "$APP" --name "^打开$" | head -1) ||
    fail "no Chinese file dialog"
  xdotool windowmove "$DLG" 0 0
  shot filedialog
  xdotool key --window "$DLG" Escape
fi
INNER
chmod 755 "$ROOT/tmp/run-window.sh"
in_root touch /tmp/before-runs
sleep 1
run_as() {  # run_as <user> <LANG> <title> <shot name>
  in_root runuser -u "$1" -- env HOME="$(in_root getent passwd "$1" | cut -d: -f6)" \
    LANG="$2" TITLE="$3" SHOT="/tmp/shot-$4" /tmp/run-window.sh
}
run_as tester zh_CN.UTF-8 "PADEX配置软件" zh
run_as tester en_US.UTF-8 "PADEX Config" en
# Root too keeps its files in its own data folder: nothing beside /usr/bin/padex-config.
in_root env HOME=/root LANG=zh_CN.UTF-8 padex-config --help | grep -qxF "  /root/.local/share/padex-config/" ||
  fail "--help as root names another folder"
run_as root zh_CN.UTF-8 "PADEX配置软件" root
[ -s "$ROOT/root/.local/share/padex-config/3.txt" ] || fail "root's pin list not in its data folder"
written=$(in_root find /usr /etc /opt /var /srv -xdev -newer /tmp/before-runs -not -type d \
          -not -path '/var/cache/fontconfig/*' -not -path '/var/lib/dpkg/*' -not -path '/var/lib/apt/*' -not -path '/var/log/*' \
          2>/dev/null || true)
[ -z "$written" ] || fail "written into the system's folders: $written"
echo "runs as the user and as root: nothing written outside their own folders"
for s in "$ROOT"/tmp/shot-*.xwd; do
  name=$(basename "$s" .xwd)
  python3 tools/xwd-to-png.py "$s" "$SHOTS/${name#shot-}.png" 0 0 800 650
done
echo "screenshots: $(ls "$SHOTS")"

in_root apt-get purge -y -qq padex-config
left=$(in_root find /usr /etc /opt /var -xdev -iname '*padex*' -not -path '/var/lib/dpkg/*' 2>/dev/null || true)
[ -z "$left" ] || fail "left after purge: $left"
echo "purge: nothing of the package left in the system's folders"
echo "package check: 1 passed, 0 failed"
