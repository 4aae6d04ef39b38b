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
# The wayland mode installs the desktops for its run and removes them after it (their
# packages stay in apt's cache there): the test mode's chroot stays a plain Debian 13 build
# machine, on which the rigs' ctest cases skip, as on a fresh one. The packages there before
# the desktops came are listed in the chroot until they are gone again, so a run cut short
# before its cleanup (killed, the machine down) leaves the list behind, and the next run of
# either mode first removes what that run added.
BEFORE=/var/lib/padex-config/packages-before-desktops
installed() {
  in_root "dpkg-query -W -f='\${db:Status-Status} \${Package}\n'" |
    awk '$1 != "not-installed" { print $2 }' | sort
}
remove_added() {
  [ -e "$ROOT$BEFORE" ] || return 0
  # A rig killed with its run leaves its folder in the chroot, with the document portal's
  # folder still mounted there (its daemon gone).
  local doc
  for doc in $(awk -v r="$(readlink -f "$ROOT")/tmp/" \
                 'index($2, r) == 1 && $2 ~ /\/xdg\/doc$/ { print $2 }' /proc/mounts); do
    umount -l "$doc" && rm -rf --one-file-system "${doc%/xdg/doc}"
  done
  # A dpkg killed halfway leaves packages to configure before apt acts again.
  in_root "dpkg --configure -a" >/dev/null 2>&1 || true
  installed | comm -13 "$ROOT$BEFORE" - >"$ROOT$BEFORE.added"
  if [ -s "$ROOT$BEFORE.added" ]; then
    echo "== Debian 13 chroot: removing the $(wc -l <"$ROOT$BEFORE.added") packages the desktops added"
    # Kept for the next run to try again when apt fails.
    in_root "xargs apt-get remove -y -qq --purge <$BEFORE.added >/dev/null" || {
      echo "FAIL: the desktops' packages could not be removed from $ROOT" >&2; return 1; }
  fi
  rm -f "$ROOT$BEFORE" "$ROOT$BEFORE.added"
}
remove_added
case "$MODE" in
  test) ;;
  wayland)
    mkdir -p "$(dirname "$ROOT$BEFORE")"
    installed >"$ROOT$BEFORE.new"
    mv "$ROOT$BEFORE.new" "$ROOT$BEFORE"
    trap 'remove_added; umount_chroot "$ROOT"' EXIT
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
