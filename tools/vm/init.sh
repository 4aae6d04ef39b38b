#!/bin/sh
# PID 1 of the rig's guest: mounts what a test needs, runs the share's guest.sh, then leaves
# the disk clean and powers off. Put into the image at every run (tools/vm/run.sh).
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH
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
umount /mnt/share 2>/dev/null
poweroff -f
