# Shared by the chroot checks (sourced): a Debian chroot of a given release, made by
# debootstrap when missing, and the kernel file systems its programs need.
#   make_chroot <release> <root>   bookworm or trixie; <root> made anew when not complete
#   mount_chroot <root>            /proc, /sys and /dev; undone by umount_chroot
#   lock_chroot <root>             waits for, then holds until the shell ends, the chroot's lock
#   copy_tree <root> <dir>         this source tree into <dir> of the chroot, build folders kept
#   in_tree <root> <dir> <cmd...>  a command in that copy, with a clean environment
# PADEX_MIRROR names the Debian mirror debootstrap uses.

make_chroot() {
  local release=$1 root=$2 mirror=${PADEX_MIRROR:-http://deb.debian.org/debian}
  # The marker is written last: a debootstrap cut short leaves no marker and is made again.
  [ -e "$root/.padex-chroot-$release" ] && return 0
  remove_chroot "$root.new"
  mkdir -p "$(dirname "$root")"
  debootstrap --variant=minbase "$release" "$root.new" "$mirror"
  touch "$root.new/.padex-chroot-$release"
  remove_chroot "$root"
  mv "$root.new" "$root"
}

# Deletes a chroot folder, never while anything is still mounted inside it (the host's /dev).
remove_chroot() {
  local root=$1
  [ -e "$root" ] || return 0
  umount_chroot "$root"
  if awk -v r="$(readlink -f "$root")/" 'index($2, r) == 1 { found = 1 } END { exit !found }' \
       /proc/mounts; then
    echo "FAIL: $root still has file systems mounted inside; not deleted" >&2
    return 1
  fi
  rm -rf --one-file-system "$root"
}

mount_chroot() {
  local root=$1
  cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
  mountpoint -q "$root/proc" || mount -t proc proc "$root/proc"
  mountpoint -q "$root/sys" || mount -t sysfs -o ro sysfs "$root/sys"
  # The host's /dev with its pts and shm; slave, so that undoing it leaves the host's alone.
  if ! mountpoint -q "$root/dev"; then
    mount --rbind /dev "$root/dev"
    mount --make-rslave "$root/dev"
  fi
}

umount_chroot() {
  local root=$1 m
  for m in dev sys proc; do
    if mountpoint -q "$root/$m"; then umount -R -l "$root/$m"; fi
  done
  return 0
}

# One user of a cached chroot at a time: two checks at once would share its apt and its build
# folders. The lock is held on descriptor 7 until the calling shell ends.
lock_chroot() {
  mkdir -p "$(dirname "$1")"
  exec 7>"$1.lock"
  flock 7
}

# The tree as git sees it (tracked and new files, not the ignored build folders); outside a
# git tree, everything but the build folders. Files gone from the tree go from the copy too.
copy_tree() {
  local root=$1 dir=$2
  mkdir -p "$root$dir"
  find "$root$dir" -mindepth 1 -maxdepth 1 ! -name 'build*' -exec rm -rf {} +
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z -co --exclude-standard |
      tar -c --null --ignore-failed-read -T - -f - 2>/dev/null | tar -x -C "$root$dir" -f -
  else
    tar -c --exclude='./build*' -f - . | tar -x -C "$root$dir" -f -
  fi
}

in_tree() {
  local root=$1 dir=$2; shift 2
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin \
    LC_ALL=C.UTF-8 TERM=dumb ${CI:+CI=$CI} \
    ${CMAKE_BUILD_PARALLEL_LEVEL:+CMAKE_BUILD_PARALLEL_LEVEL=$CMAKE_BUILD_PARALLEL_LEVEL} \
    ${CTEST_PARALLEL_LEVEL:+CTEST_PARALLEL_LEVEL=$CTEST_PARALLEL_LEVEL} bash -c "cd $dir && $*"
}
