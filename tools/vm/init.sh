#!/bin/sh
# PID 1 of the rig's guest: mounts what a test needs, runs the share's guest.sh, then leaves
# the disk clean and powers off. Put into the image at every run (tools/vm/run.sh).
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH
if grep -qw padex.seat /proc/cmdline; then
  # The seat check wants what a desktop has: systemd, logind and a user logged in on tty1,
  # whose session is the seat's active one. The check itself runs as a service.
  mkdir -p /etc/systemd/system/getty@tty1.service.d /etc/systemd/system/multi-user.target.wants
  cat >/etc/systemd/system/getty@tty1.service.d/autologin.conf <<'UNIT'
[Service]
ExecStart=
ExecStart=-/sbin/agetty --autologin tester --noclear %I $TERM
UNIT
  cat >/etc/systemd/system/padex-seat.service <<'UNIT'
[Unit]
After=systemd-logind.service systemd-udevd.service getty@tty1.service
[Service]
Type=oneshot
ExecStart=/bin/sh -c 'modprobe 9pnet_virtio; mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 share /mnt/share; bash /mnt/share/guest.sh seat >/mnt/share/seat-out.txt 2>&1; sync; echo 1 >/proc/sys/kernel/sysrq; echo o >/proc/sysrq-trigger'
UNIT
  ln -sf /etc/systemd/system/padex-seat.service /etc/systemd/system/multi-user.target.wants/
  exec /lib/systemd/systemd
fi
# The initrd has moved its own /proc, /sys and /dev over already.
mountpoint -q /proc || mount -t proc proc /proc
mountpoint -q /sys || mount -t sysfs sys /sys
mountpoint -q /dev || mount -t devtmpfs dev /dev
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /tmp
modprobe 9pnet_virtio
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 share /mnt/share
echo "guest up after $(cut -d' ' -f1 /proc/uptime) s"
bash /mnt/share/guest.sh >/mnt/share/guest-out.txt 2>&1
echo "guest.sh exit $?" >>/mnt/share/guest-out.txt
sync
mount -o remount,ro / 2>/dev/null
sync
# poweroff is systemctl's, which wants a running systemd: the kernel's own switch instead.
echo 1 >/proc/sys/kernel/sysrq
echo o >/proc/sysrq-trigger
sleep 30
