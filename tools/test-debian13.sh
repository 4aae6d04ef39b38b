#!/usr/bin/env bash
# The README's test command (tools/setup.sh test) on Debian 13 (trixie): inside a chroot made
# by debootstrap and kept in ~/.cache/padex-debian13 (made anew when missing), on a copy of
# this tree. The copy keeps its build folders between runs, so a later run rebuilds only what
# changed. Then the Debian 13 package is built there (build-package-debian13/) and installed
# and started in a fresh Debian 13 chroot. Needs root (debootstrap, mount, chroot).
#   tools/test-debian13.sh [test]   as above
#   tools/test-debian13.sh wayland  the Wayland end-to-end rigs (tools/setup.sh wayland) there
#                                   instead: KDE 6.3 and GNOME 48 with their portals
# PADEX_DEBIAN13_CHROOT names another chroot folder; one run uses it at a time.
set -euo pipefail
MODE=${1:-test}
cd "$(dirname "$0")/.."
. tools/chroot-lib.sh
ROOT=${PADEX_DEBIAN13_CHROOT:-$HOME/.cache/padex-debian13/root}
SRC=/src/padex-config
export LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive

start=$(date +%s)
lock_chroot "$ROOT"
make_chroot trixie "$ROOT"
grep -q '^VERSION_CODENAME=trixie' "$ROOT/etc/os-release" || {
  echo "FAIL: $ROOT is no Debian 13 chroot" >&2; exit 1; }
trap 'umount_chroot "$ROOT"' EXIT
mount_chroot "$ROOT"

copy_tree "$ROOT" "$SRC"

echo "== Debian 13 chroot: $(cat "$ROOT/etc/debian_version"), tools/setup.sh $MODE"
in_root() { in_tree "$ROOT" "$SRC" "$@"; }
case "$MODE" in
  test) ;;
  wayland)
    # The desktops are installed for this run and removed after it (their packages stay in
    # apt's cache there): the test mode's chroot stays a plain Debian 13 build machine, on
    # which the rigs' ctest cases skip, as on a fresh one.
    installed() { in_root "dpkg-query -W -f='\${Package}\n'" | sort; }
    installed >"$ROOT/tmp/padex-before.txt"
    remove_added() {
      installed | comm -13 "$ROOT/tmp/padex-before.txt" - >"$ROOT/tmp/padex-added.txt"
      [ -s "$ROOT/tmp/padex-added.txt" ] &&
        in_root "xargs apt-get remove -y -qq --purge </tmp/padex-added.txt >/dev/null" || true
      rm -f "$ROOT/tmp/padex-before.txt" "$ROOT/tmp/padex-added.txt"
      umount_chroot "$ROOT"
    }
    trap remove_added EXIT
    in_root bash tools/setup.sh wayland
    echo "== Debian 13 chroot: the Wayland rigs passed in $(($(date +%s) - start)) s"
    exit 0 ;;
  *) echo "usage: $0 [test|wayland]" >&2; exit 2 ;;
esac
in_root bash tools/setup.sh test
tested=$(date +%s)
echo "== Debian 13 chroot: tests passed in $((tested - start)) s"

in_root bash tools/setup.sh package >/dev/null
rm -rf build-package-debian13
mkdir -p build-package-debian13
cp "$ROOT$SRC"/build-package/padex-config_*~deb13_*.deb build-package-debian13/
umount_chroot "$ROOT"
trap - EXIT
tools/check-deb-chroot.sh build-package-debian13/padex-config_*~deb13_*.deb
echo "== Debian 13 package: built and checked in $(($(date +%s) - tested)) s"
