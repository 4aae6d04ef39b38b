#!/usr/bin/env bash
# The README's test command (tools/setup.sh test) on Debian 13 (trixie): inside a chroot made
# by debootstrap and kept in ~/.cache/padex-debian13 (made anew when missing), on a copy of
# this tree. The copy keeps its build folders between runs, so a later run rebuilds only what
# changed. Then the Debian 13 package is built there (build-package-debian13/) and installed
# and started in a fresh Debian 13 chroot. Needs root (debootstrap, mount, chroot).
# PADEX_DEBIAN13_CHROOT names another chroot folder.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/chroot-lib.sh
ROOT=${PADEX_DEBIAN13_CHROOT:-$HOME/.cache/padex-debian13/root}
SRC=/src/padex-config
export LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive

start=$(date +%s)
make_chroot trixie "$ROOT"
grep -q '^VERSION_CODENAME=trixie' "$ROOT/etc/os-release" || {
  echo "FAIL: $ROOT is no Debian 13 chroot" >&2; exit 1; }
trap 'umount_chroot "$ROOT"' EXIT
mount_chroot "$ROOT"

# The tree as git sees it (tracked and new files, not the ignored build folders); outside a
# git tree, everything but the build folders. Files gone from the tree go from the copy too.
mkdir -p "$ROOT$SRC"
find "$ROOT$SRC" -mindepth 1 -maxdepth 1 ! -name 'build*' -exec rm -rf {} +
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z -co --exclude-standard |
    tar -c --null --ignore-failed-read -T - -f - 2>/dev/null | tar -x -C "$ROOT$SRC" -f -
else
  tar -c --exclude='./build*' -f - . | tar -x -C "$ROOT$SRC" -f -
fi

echo "== Debian 13 chroot: $(cat "$ROOT/etc/debian_version"), tools/setup.sh test"
in_root() {
  chroot "$ROOT" /usr/bin/env -i HOME=/root PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin \
  LC_ALL=C.UTF-8 TERM=dumb ${CI:+CI=$CI} \
  ${CMAKE_BUILD_PARALLEL_LEVEL:+CMAKE_BUILD_PARALLEL_LEVEL=$CMAKE_BUILD_PARALLEL_LEVEL} \
  ${CTEST_PARALLEL_LEVEL:+CTEST_PARALLEL_LEVEL=$CTEST_PARALLEL_LEVEL} bash -c "cd $SRC && $*"
}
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
