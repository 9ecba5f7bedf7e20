#!/bin/busybox sh
# /init of the test guest: loads the modules (there is no udev), mounts the host's root read-only
# over 9p, and runs the scenario script in a chroot there, with the guest's own /dev, /sys, /proc,
# configfs and a scratch tmpfs (TMPDIR). Powers off when it ends; every result is a KCHECK line on the console.
/bin/busybox --install -s /bin
export PATH=/bin

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
. /kernel-test.conf

echo "KTIME modules-start $(cut -d' ' -f1 /proc/uptime)"
for module in $(cat /modules.order); do
    # Two device controllers, each with its own host controller: two gadgets at once.
    params=""
    [ "$module" = dummy_hcd.ko ] && params="num=2"
    insmod "/modules/$module" $params || echo "KCHECK boot FAIL cannot load $module"
done
echo "KTIME modules-loaded $(cut -d' ' -f1 /proc/uptime)"

mkdir -p /host
if ! mount -t 9p -o trans=virtio,version=9p2000.L,ro,cache=loose,msize=512000 hostroot /host; then
    echo "KCHECK boot FAIL the host's root cannot be mounted over 9p"
    poweroff -f
fi
mount -t proc proc /host/proc
mount -t sysfs sysfs /host/sys
mount -t devtmpfs devtmpfs /host/dev
mount -t configfs configfs /host/sys/kernel/config
mount -t tmpfs tmpfs /host/run
# The guest's scratch space: a tmpfs on /tmp, unless the source or the build folder lies below
# /tmp (a clone in a temporary folder), which the tmpfs would hide; then one below /run.
scratch=/tmp
for folder in "$SOURCE_DIR" "$BUILD_DIR"; do
    case $folder in
        /tmp/*) scratch=/run/kernel-test ;;
    esac
done
if [ "$scratch" = /tmp ]; then
    mount -t tmpfs tmpfs /host/tmp
fi
mkdir -p "/host$scratch"
echo "KCHECK boot PASS modules loaded, host root mounted"

chroot /host /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$scratch" TMPDIR="$scratch" \
    /bin/bash "$SCENARIOS" "$BUILD_DIR" "$SOURCE_DIR" $SCENARIO_LIST
echo "KDONE status $?"
sync
poweroff -f
