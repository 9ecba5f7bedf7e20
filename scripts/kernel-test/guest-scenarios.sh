#!/bin/bash
# Runs in the test guest: a chroot on the host's root (read-only), with the guest's own /dev,
# /sys, /proc, configfs and /tmp. Prints one KCHECK line per check.
#   guest-scenarios.sh BUILD_DIR SOURCE_DIR SCENARIO...
build=$1
source=$2
shift 2
hid_list="$build/tools/hid-list"

kcheck() { echo "KCHECK $1 $2 ${*:3}"; }
# kcheck_if NAME DETAIL COMMAND...: PASS when the command succeeds.
kcheck_if() {
    local name=$1 detail=$2
    shift 2
    if "$@"; then kcheck "$name" PASS "$detail"; else kcheck "$name" FAIL "$detail"; fi
}

# Runs hid-list (bounded) and keeps its output in $listing.
list_interfaces() { listing=$(timeout 20 "$hid_list" "$@" 2>&1); }

# Waits until COMMAND succeeds, at most SECONDS (tenths of a second apart).
wait_for() {
    local seconds=$1 i
    shift
    for ((i = 0; i < seconds * 10; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

qemu_mice_listed() {
    list_interfaces
    [ "$(grep -c 'vid_0627&pid_0001' <<<"$listing")" -ge 2 ]
}

scenario_listing() {
    wait_for 20 qemu_mice_listed
    echo "$listing"
    # One on root port 1 and one on port 1 of the hub on root port 2, whatever the bus number.
    local root='\\\\\?\\hid#vid_0627&pid_0001#1&[0-9]+-1&0000#\{4d1e55b2-f16f-11cf-88cb-001111000030\}'
    local hub='\\\\\?\\hid#vid_0627&pid_0001#1&[0-9]+-2\.1&0000#\{4d1e55b2-f16f-11cf-88cb-001111000030\}'
    kcheck_if listing-qemu-mice "$(grep -c vid_0627 <<<"$listing") qemu mice" \
        bash -c 'grep -Eq "$1" <<<"$3" && grep -Eq "$2" <<<"$3"' _ "$root" "$hub" "$listing"
}

for scenario in "$@"; do
    "scenario_$scenario"
done
