#!/usr/bin/env bash
# Installs the .deb into a fresh chroot of the Debian release it was built for (its version
# ends in ~deb12 or ~deb13) with apt, as a user would, and starts the installed program there
# as an ordinary user under Xvfb: assigning the PC operation to pin 3 must write the pin list
# into that user's data folder. Needs root (debootstrap, chroot).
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
in_root apt-get update -qq
in_root apt-get install -y -qq "$deb"
in_root apt-get install -y -qq --no-install-recommends xvfb xauth xdotool x11-utils
in_root dpkg -s padex-config | grep -E '^(Status|Version|Depends|Recommends):'
for f in /usr/bin/padex-config /usr/lib/udev/rules.d/60-padex-board.rules \
         /usr/share/applications/org.padex.config.desktop; do
  [ -e "$ROOT$f" ] || { echo "FAIL: $f not installed" >&2; exit 1; }
done
id_line=$(in_root id -u tester 2>/dev/null || true)
[ -n "$id_line" ] || in_root useradd -m tester
in_root rm -rf /home/tester/.local/share/padex-config

cat > "$ROOT/tmp/as-tester.sh" <<'INNER'
#!/bin/bash
# Runs inside the chroot as the ordinary user.
set -euo pipefail
export HOME=/home/tester XDG_RUNTIME_DIR=/tmp/xdg-tester LC_ALL=C.UTF-8
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
padex-config --version
padex-config --help | grep -A1 "Side files" | tail -1
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 3>/tmp/xdg-tester/display >/dev/null 2>&1 &
XVFB=$!
for _ in $(seq 100); do [ -s /tmp/xdg-tester/display ] && break; sleep 0.1; done
export DISPLAY=:$(head -1 /tmp/xdg-tester/display)
padex-config >/tmp/xdg-tester/out.txt 2>&1 &
APP=$!
trap 'kill $APP $XVFB 2>/dev/null || true' EXIT
WIN=$(timeout 30 xdotool search --sync --onlyvisible --pid "$APP" --name "PADEX配置软件" | head -1) ||
  fail "window not shown"
sleep 1
list=$HOME/.local/share/padex-config/3.txt
for try in 1 2 3; do
  xdotool mousemove --window "$WIN" 421 140 click 1   # the PC-operation page
  sleep 0.3
  xdotool mousemove --window "$WIN" 292 100 click 1   # Button1, "设置键值"
  for _ in $(seq 30); do [ -s "$list" ] && break 2; sleep 0.1; done
done
[ -s "$list" ] || { cat /tmp/xdg-tester/out.txt; fail "no pin list in the data folder"; }
ls -l "$list"
[ ! -e /usr/bin/3.txt ] || fail "a pin list beside /usr/bin/padex-config"
echo "installed program: pin list written to $list"
INNER
chmod 755 "$ROOT/tmp/as-tester.sh"
in_root runuser -u tester -- /tmp/as-tester.sh
echo "package check: 1 passed, 0 failed"
