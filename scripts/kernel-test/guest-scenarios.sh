#!/bin/bash
# Runs in the test guest: a chroot on the host's root (read-only), with the guest's own /dev,
# /sys, /proc, configfs and /tmp. Prints one KCHECK line per check.
#   guest-scenarios.sh BUILD_DIR SOURCE_DIR SCENARIO...
build=$1
source=$2
shift 2
hid_list="$build/tools/hid-list"
gadget="$build/tools/ostrel-gadget/ostrel-gadget"
gadget_log=/tmp/ostrel-gadget.log
hid_guid='{4d1e55b2-f16f-11cf-88cb-001111000030}'
mouse_guid='{378de44c-56ef-11d1-bc8c-00a0c91405dd}'

kcheck() { echo "KCHECK $1 $2 ${*:3}"; }
# kcheck_if NAME DETAIL COMMAND...: PASS when the command succeeds.
kcheck_if() {
    local name=$1 detail=$2
    shift 2
    if "$@"; then kcheck "$name" PASS "$detail"; else kcheck "$name" FAIL "$detail"; fi
}

# Runs hid-list (bounded) and keeps its output in $listing.
list_interfaces() { listing=$(timeout 20 "$hid_list" "$@" 2>&1); }

# Waits until COMMAND succeeds, at most SECONDS.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

qemu_mice_listed() {
    list_interfaces
    [ "$(grep -c 'vid_0627&pid_0001' <<<"$listing")" -ge 2 ]
}

# Starts the bridge (options passed on) and waits until its interfaces are listed.
start_gadget() {
    OSTREL_GADGET_TRACE=1 "$gadget" "$@" 2>>"$gadget_log" &
    gadget_pid=$!
    wait_for 20 gadget_listed 3301
}
# Ends the bridge; it writes the flash image when asked to.
stop_gadget() {
    [ -n "${gadget_pid:-}" ] || return 0
    kill -TERM "$gadget_pid" 2>/dev/null
    wait "$gadget_pid"
    local status=$?
    gadget_pid=
    return $status
}
# GADGET_VERSION: the four interfaces of the controller are listed with this version.
gadget_listed() {
    list_interfaces
    [ "$(grep -c "VID=1A2B, PID=0331 version $1" <<<"$listing")" -eq 4 ]
}
# The paths of the controller's interfaces in the listing, sorted.
gadget_paths() { grep -o '\\\\?\\hid#vid_1a2b[^ ]*' <<<"$listing" | sort; }
# The table index of the interface whose path contains TEXT.
entry_of() { grep -B1 -F "$1" <<<"$listing" | head -1 | sed -E 's/^\[([0-9]+)\].*/\1/'; }

scenario_listing() {
    wait_for 20 qemu_mice_listed
    echo "$listing"
    # One on root port 1 and one on port 1 of the hub on root port 2, whatever the bus number.
    local root='\\\\\?\\hid#vid_0627&pid_0001#1&[0-9]+-1&0000#\{4d1e55b2-f16f-11cf-88cb-001111000030\}'
    local hub='\\\\\?\\hid#vid_0627&pid_0001#1&[0-9]+-2\.1&0000#\{4d1e55b2-f16f-11cf-88cb-001111000030\}'
    kcheck_if listing-qemu-mice "$(grep -c vid_0627 <<<"$listing") qemu mice" \
        bash -c 'grep -Eq "$1" <<<"$3" && grep -Eq "$2" <<<"$3"' _ "$root" "$hub" "$listing"
    list_interfaces --mouse
    echo "$listing"
    kcheck_if listing-qemu-mice-mouse-class "$(grep -c vid_0627 <<<"$listing") in the mouse class" \
        bash -c '[ "$(grep -c "vid_0627&pid_0001#1&[0-9]*-\(1\|2\.1\)&0000#$1" <<<"$2")" -eq 2 ]' _ "$mouse_guid" "$listing"

    start_gadget
    echo "$listing"
    local before expected
    before=$(gadget_paths)
    # One interface per top-level collection: mi_00 alone, mi_01 with three collections, all on
    # port 1 of the dummy controller.
    expected=$(printf '%s\n' "mi_00#1&@-1&0000#" "mi_01&col01#1&@-1&0000#" \
        "mi_01&col02#1&@-1&0001#" "mi_01&col03#1&@-1&0002#")
    local shape
    shape=$(sed -E 's/^\\\\\?\\hid#vid_1a2b&pid_0331&//; s/#1&[0-9]+-1&/#1\&@-1\&/; s/\{.*//' <<<"$before" | sort)
    kcheck_if listing-gadget "$(wc -l <<<"$before") interfaces" \
        test "$shape" = "$(sort <<<"$expected")" -a "$(grep -c "$hid_guid" <<<"$before")" -eq 4
    # The boot request: the controller re-enumerates into its boot loader (version 3300).
    local command
    command=$(entry_of 'mi_00#')
    timeout 20 "$hid_list" --set-feature "$command" 0 0xC4 0x05 0x10 0x00 0 0 0 0
    wait_for 20 gadget_listed 3300
    echo "$listing"
    kcheck_if listing-reenumeration "paths kept in the boot loader" \
        test "$(gadget_paths)" = "$before" -a "$(grep -c "VID=1A2B, PID=0331 version 3300" <<<"$listing")" -eq 4
    stop_gadget
}

for scenario in "$@"; do
    "scenario_$scenario"
    stop_gadget
done
if [ -s "$gadget_log" ]; then
    echo "--- bridge log"
    cat "$gadget_log"
fi
