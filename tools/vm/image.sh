#!/usr/bin/env bash
# Builds the guest image of the kernel-USB rig once: a Debian 12 system (debootstrap
# minbase) with its kernel, udev, the program's runtime libraries, Xvfb and xdotool, packed
# into an ext4 disk image. The image, the kernel and the initrd go to $PADEX_VM_CACHE
# (~/.cache/padex-vm by default) and are kept there; a second run finds them and returns.
# Needs root (debootstrap, chroot). PADEX_MIRROR names the Debian mirror.
set -euo pipefail
CACHE=${PADEX_VM_CACHE:-$HOME/.cache/padex-vm}
MIRROR=${PADEX_MIRROR:-http://deb.debian.org/debian}
# The list is part of the image's name: a changed list builds a fresh image.
PACKAGES=(
  linux-image-amd64 udev kmod systemd dbus libpam-systemd procps psmisc
  libqt6widgets6 libqt6gui6 libqt6core6 libqt6dbus6 libqt6network6 libqt6svg6
  qt6-qpa-plugins libqscintilla2-qt6-15 libhidapi-hidraw0 liblua5.4-0
  libx11-6 libxtst6 libxkbcommon0 libwayland-client0 libgl1
  xvfb xauth xdotool xclip x11-utils fonts-wqy-microhei acl
)
stamp=$(printf '%s\n' "${PACKAGES[@]}" | sha1sum | cut -c1-12)
IMAGE=$CACHE/guest-$stamp.img
if [ -s "$IMAGE" ] && [ -s "$CACHE/vmlinuz-$stamp" ] && [ -s "$CACHE/initrd-$stamp" ]; then
  echo "$stamp"
  exit 0
fi
export LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive
mkdir -p "$CACHE"
ROOT=$CACHE/root-$stamp
rm -rf "$ROOT"
list=$(IFS=,; echo "${PACKAGES[*]}")
debootstrap --variant=minbase --include="$list" bookworm "$ROOT" "$MIRROR" >&2
rm -rf "$ROOT"/var/cache/apt/archives/*.deb "$ROOT"/var/lib/apt/lists/*
# The guest's share with the host, and an ordinary user for the access checks.
mkdir -p "$ROOT/mnt/share"
chroot "$ROOT" useradd -m tester 2>/dev/null || true
cp "$ROOT"/boot/vmlinuz-* "$CACHE/vmlinuz-$stamp"
cp "$ROOT"/boot/initrd.img-* "$CACHE/initrd-$stamp"
chmod 644 "$CACHE/vmlinuz-$stamp" "$CACHE/initrd-$stamp"
# Room to spare for logs and the program's side files.
size=$(( $(du -sm "$ROOT" | cut -f1) + 512 ))
rm -f "$IMAGE.tmp"
mkfs.ext4 -q -F -L padexvm -d "$ROOT" "$IMAGE.tmp" "${size}M" >&2
mv "$IMAGE.tmp" "$IMAGE"
rm -rf "$ROOT"
# Images of another package list are not used again.
for f in "$CACHE"/guest-*.img "$CACHE"/vmlinuz-* "$CACHE"/initrd-*; do
  case $f in *"$stamp"*) ;; *) rm -f "$f" ;; esac
done
echo "$stamp"
