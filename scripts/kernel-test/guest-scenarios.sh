#!/bin/bash
# Runs in the test guest: a chroot on the host's root (read-only), with the guest's own /dev,
# /sys, /proc, configfs and a scratch tmpfs ($TMPDIR). Prints one KCHECK line per check.
#   guest-scenarios.sh BUILD_DIR SOURCE_DIR SCENARIO...
scratch=${TMPDIR:-/tmp}
build=$1
source=$2
shift 2
hid_list="$build/tools/hid-list"
gadget="$build/tools/ostrel-gadget/ostrel-gadget"
gadget_log=$scratch/ostrel-gadget.log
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
    OSTREL_GADGET_TRACE=1 "$gadget" --ffs-dir "$scratch/ostrel-ffs" "$@" 2>>"$gadget_log" &
    gadget_pid=$!
    wait_for 20 gadget_listed 3301
}
# Ends the bridge; it writes the flash image when asked to.
stop_gadget() {
    [ -n "${gadget_pid:-}" ] || return 0
    kill -TERM "$gadget_pid" 2>/dev/null
    if ! wait_for 10 bash -c '! kill -0 "$1" 2>/dev/null' _ "$gadget_pid"; then
        echo "the bridge did not end within 10 s"
        kill -KILL "$gadget_pid" 2>/dev/null
    fi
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

# The sysfs attributes the hidraw bus reads, as this kernel formats them (for docs/hidraw.md and
# the unit tests' fixture trees): one KSYSFS line each, the value quoted, line ends as \n.
show_sysfs() {
    local node link hid interface device attribute
    for node in /sys/class/hidraw/hidraw*; do
        link=$(readlink "$node")
        echo "KSYSFS $node -> $link"
        hid=$(cd "$node/device" && pwd -P)
        interface=$(dirname "$hid")
        device=$(dirname "$interface")
        for attribute in "$device"/{idVendor,idProduct,bcdDevice,bNumInterfaces,manufacturer,product,version,devpath,busnum} \
            "$interface"/{bInterfaceNumber,bAlternateSetting,bInterfaceClass,bNumEndpoints} \
            "$hid"/uevent "$hid"/input/input*/id/version; do
            [ -f "$attribute" ] || continue
            echo "KSYSFS ${attribute#/sys/} = '$(sed -z 's/\n/\\n/g' "$attribute")'"
        done
    done
}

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
    show_sysfs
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

# --- feature reports through the real ioctls ---------------------------------------------------

# Bytes of a test report: the id, then a pattern that differs per position and per id.
report_bytes() {
    local id=$1 length=$2 i
    local bytes=("$id")
    for ((i = 1; i < length; i++)); do bytes+=($(((i * 7 + id) & 0xFF))); done
    echo "${bytes[@]}"
}
# As hid-list prints a report: two lower-case hexadecimal digits per byte, blank-separated.
hex_line() { printf '%02x ' "$@" | sed 's/ $//'; }

# The hidraw nodes that the processes below these (timeout's children) hold open.
hidraw_fds() {
    local parent pid n=0
    for parent in "$@"; do
        for pid in $(pgrep -P "$parent"); do
            n=$((n + $(ls -l "/proc/$pid/fd" 2>/dev/null | grep -c hidraw)))
        done
    done
    echo "$n"
}
readers_open() { [ "$(hidraw_fds "$@")" -ge "$#" ]; }

scenario_features() {
    # Input reports waiting in the controller: a mouse report on mi_00 (no report ids) and one of
    # the consumer collection (report id 2) on mi_01.
    start_gadget --input-report 0:00010203 --input-report 2:027f
    local command large consumer
    command=$(entry_of 'mi_00#')
    large=$(entry_of 'mi_01&col03#')
    consumer=$(entry_of 'mi_01&col02#')
    # Both read while the bridge queues them (SIGUSR2): the kernel takes an input report as soon
    # as anything holds the device open, and its console keyboard handler does from the start.
    local mouse_report consumer_report
    timeout 20 "$hid_list" --read-input "$command" 10000 >$scratch/mouse-report &
    local mouse_reader=$!
    timeout 20 "$hid_list" --read-input "$consumer" 10000 >$scratch/consumer-report &
    local consumer_reader=$!
    wait_for 10 readers_open "$mouse_reader" "$consumer_reader"
    kill -USR2 "$gadget_pid"
    wait "$mouse_reader" "$consumer_reader"
    mouse_report=$(cat $scratch/mouse-report)
    consumer_report=$(cat $scratch/consumer-report)
    kcheck_if feature-input-reports "mouse: $mouse_report, consumer: $consumer_report" \
        test "$mouse_report" = "00 01 02 03" -a "$consumer_report" = "02 7f"
    # The firmware version command and its answer (version 0x15).
    local answer
    timeout 20 "$hid_list" --set-feature "$command" 0 0xC4 0x08 0x00 0 0 0 0 0 &&
        answer=$(timeout 20 "$hid_list" --get-feature "$command" 0 9)
    kcheck_if feature-command "answer: $answer" test "$answer" = "00 b0 08 00 15 00 00 00 00"
    # Every long report length: set, then get back "b0 id" and bytes 2.. of the set.
    local failed="" id length bytes expected got
    for report in 5:132 6:70 7:19 9:43 10:2053; do
        id=${report%%:*} length=${report##*:}
        bytes=($(report_bytes "$id" "$length"))
        expected="$(hex_line 0xb0 "$id" "${bytes[@]:2}")"
        got=""
        timeout 20 "$hid_list" --set-feature "$large" "${bytes[@]}" >/dev/null &&
            got=$(timeout 20 "$hid_list" --get-feature "$large" "$id" "$length")
        if [ "$got" != "$expected" ]; then
            failed+=" $id:$length"
            echo "report $id: got ${got:0:60}... expected ${expected:0:60}..."
        fi
    done
    # The macro report: 2053 bytes of slot 0, unwritten (0xff).
    got=$(timeout 20 "$hid_list" --get-feature "$large" 4 2053)
    [ "$(cut -d' ' -f1-2,6-8 <<<"$got")" = "b0 04 ff ff ff" ] || failed+=" 4:2053"
    kcheck_if feature-long-reports "lengths 19 to 2053 set and got${failed:+; wrong:$failed}" \
        test -z "$failed"
    # A length the controller does not have: the gadget stalls, the ioctl fails at once.
    local start=$SECONDS refused=0
    timeout 20 "$hid_list" --get-feature "$large" 5 100 && refused=1
    timeout 20 "$hid_list" --set-feature "$large" $(report_bytes 5 100) && refused=1
    kcheck_if feature-refused "stalled get and set failed in $((SECONDS - start)) s" \
        test "$refused" -eq 0 -a $((SECONDS - start)) -lt 15
}

# --- the whole update and its faults ------------------------------------------------------------

demo="$build/tools/ostrel-demo/ostrel-demo"
# Runs the updater on the hidraw bus; its output goes to $1, its status is returned. Further
# arguments go to the updater.
run_updater() {
    local output=$1
    shift
    mkdir -p $scratch/runtime
    chmod 700 $scratch/runtime
    QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$scratch/runtime timeout 150 \
        "$demo" --bus hidraw --auto "$@" >"$output" 2>&1
}
# The recording of the first update goes out on the console between KRECORD lines (compressed,
# base64); kernel-test.sh keeps it as BUILD_DIR/kernel-test/update-recording.jsonl.
print_recording() {
    [ -s "$1" ] || return 0
    echo "KRECORD-BEGIN"
    gzip -c "$1" | base64 -w 76
    echo "KRECORD-END"
}

# The firmware version the controller answers on its command interface ("15" in its application,
# "00" in its boot loader); empty when it does not answer.
firmware_version() {
    local command answer
    list_interfaces
    command=$(entry_of 'mi_00#')
    [ -n "$command" ] || return 0
    timeout 20 "$hid_list" --set-feature "$command" 0 0xC4 0x08 0x00 0 0 0 0 0 >/dev/null &&
        answer=$(timeout 20 "$hid_list" --get-feature "$command" 0 9)
    cut -d' ' -f5 <<<"$answer"
}
runs_application() { [ "$(firmware_version)" = "15" ]; }

# NAME [BRIDGE-OPTION...]: the whole update shows "Finished!" (check NAME-finished), the
# controller comes back running its application (NAME-application), and its flash holds the
# expected image (check NAME-flash).
update_run() {
    local name=$1 status=0
    shift
    start_gadget --flash-out "$scratch/$name-flash.bin" "$@"
    local record=()
    [ "$name" = update ] && record=(--record "$scratch/update-recording.jsonl")
    run_updater "$scratch/$name.log" "${record[@]}" || status=$?
    cat "$scratch/$name.log"
    [ "$name" = update ] && print_recording "$scratch/update-recording.jsonl"
    kcheck_if "$name-finished" "exit $status" \
        bash -c '[ "$1" -eq 0 ] && grep -q "\"Finished!\"" "$2"' _ "$status" "$scratch/$name.log"
    wait_for 20 runs_application
    kcheck_if "$name-application" "firmware version $(firmware_version) after the restart" \
        runs_application
    stop_gadget
    kcheck_if "$name-flash" "$(stat -c %s "$scratch/$name-flash.bin" 2>/dev/null) bytes" \
        cmp "$scratch/$name-flash.bin" $scratch/expected-flash.bin
}

scenario_update() {
    "$demo" --write-expected-image $scratch/expected-flash.bin
    update_run update
    # A boot loader that shows the application's version number (3301), not 3300.
    update_run update-kept-chip-id --boot-keeps-chip-id
}

# FAULT GADGET-OPTION MESSAGE: the update fails with MESSAGE and never shows "Finished!".
fault_run() {
    local name=$1 option=$2 value=$3 message=$4 status=0
    start_gadget "$option" "$value"
    run_updater "$scratch/$name.log" || status=$?
    cat "$scratch/$name.log"
    kcheck_if "$name" "exit $status" bash -c \
        '[ "$1" -ne 0 ] && grep -qF "$2" "$3" && ! grep -q "Finished!" "$3"' _ "$status" "$message" "$scratch/$name.log"
    stop_gadget
}

scenario_faults() {
    # Pulled out right after its 6th sector report: sector 5 is never confirmed.
    fault_run fault-unplug --unplug-after-sectors 6 "無法寫入 Sector No:5"
    # The 3rd sector report and every later one stalled: sector 2 cannot be written.
    fault_run fault-stalled-sector --stall-sector 3 "無法寫入 Sector No:2"
}

# --- two controllers at once by ostrel-flash ---------------------------------------------------

flash_tool="$build/cli/ostrel-flash"
# Two bridges, each its own gadget on its own device controller (dummy_hcd num=2), so two
# controllers on two USB ports of their own.
parallel_pids=()
start_two_gadgets() {
    local k
    for k in 0 1; do
        OSTREL_GADGET_TRACE=1 "$gadget" --name "ostrel$k" --udc "dummy_udc.$k" \
            --ffs-dir "$scratch/ostrel-ffs-$k" --flash-out "$scratch/parallel-flash-$k.bin" \
            2>>"$gadget_log" &
        parallel_pids+=($!)
    done
}
stop_two_gadgets() {
    local pid
    for pid in "${parallel_pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
    for pid in "${parallel_pids[@]}"; do
        if ! wait_for 10 bash -c '! kill -0 "$1" 2>/dev/null' _ "$pid"; then
            echo "a bridge did not end within 10 s"
            kill -KILL "$pid" 2>/dev/null
        fi
        wait "$pid"
    done
    parallel_pids=()
}
two_controllers_listed() {
    list_interfaces
    [ "$(grep -c "VID=1A2B, PID=0331 version 3301" <<<"$listing")" -eq 8 ]
}

scenario_parallel() {
    "$demo" --write-expected-image $scratch/expected-flash.bin
    start_two_gadgets
    wait_for 30 two_controllers_listed
    echo "$listing"
    local listed
    listed=$(timeout 60 "$flash_tool" list 2>&1)
    echo "$listed"
    kcheck_if parallel-listed "$(grep -c '1a2b:0331' <<<"$listed") controllers listed by ostrel-flash" \
        bash -c '[ "$(grep -c "1a2b:0331  3301  21 .*application" <<<"$1")" -eq 2 ]' _ "$listed"
    local status=0
    timeout 150 "$flash_tool" update --all --json >"$scratch/parallel.jsonl" \
        2>"$scratch/parallel.log" || status=$?
    cat "$scratch/parallel.log" "$scratch/parallel.jsonl"
    # Both finished, on two ports of their own, in one run.
    kcheck_if parallel-finished "exit $status, $(grep -c '"result":"finished"' "$scratch/parallel.jsonl") finished" \
        bash -c '[ "$1" -eq 0 ] && [ "$(grep -c "\"result\":\"finished\"" "$2")" -eq 2 ] &&
            [ "$(grep -o "\"port\":\"[^\"]*\"" "$2" | sort -u | wc -l)" -eq 2 ]' \
        _ "$status" "$scratch/parallel.jsonl"
    stop_two_gadgets
    kcheck_if parallel-flash "$(stat -c %s "$scratch"/parallel-flash-*.bin 2>/dev/null | tr '\n' ' ')bytes" \
        bash -c 'cmp "$1" "$3" && cmp "$2" "$3"' _ "$scratch/parallel-flash-0.bin" \
        "$scratch/parallel-flash-1.bin" "$scratch/expected-flash.bin"
}

# --- the engineering window on the hidraw bus --------------------------------------------------

checks_tool="$build/tools/kernel-checks/kernel-checks"
# The folder the running bridge writes its controller's state into (--state-out).
state_dir=

# STATE [BRIDGE-OPTION...]: a bridge whose controller's state goes to STATE.
start_state_gadget() {
    state_dir=$1
    shift
    rm -rf "$state_dir"
    start_gadget --state-out "$state_dir" "$@"
}

# CHECK...: the engineering window's checks (tools/kernel-checks) against the running bridge; each
# prints its own KCHECK line.
run_window_checks() {
    local work=$scratch/window-work
    rm -rf "$work"
    mkdir -p "$work"
    timeout 300 "$checks_tool" --work "$work" --state "$state_dir" --bridge "$gadget_pid" "$@" ||
        echo "kernel-checks $* ended with status $?"
}

# What a client of the library is told of a feature report longer than the controller's and the
# gadget's 4096-byte control buffer: hid-list's own message, exit status 1.
long_reports_client() {
    list_interfaces
    local large get_said set_said get_status=0 set_status=0
    large=$(entry_of 'mi_01&col03#')
    get_said=$(timeout 20 "$hid_list" --get-feature "$large" 5 5000 2>&1) || get_status=$?
    set_said=$(timeout 20 "$hid_list" --set-feature "$large" $(report_bytes 5 5000) 2>&1) ||
        set_status=$?
    kcheck_if long-reports-client "5000 bytes: get exit $get_status \"$get_said\"; set exit $set_status \"$set_said\"" \
        bash -c '[ "$1" -eq 1 ] && [ "$2" -eq 1 ] &&
            grep -q "gave no feature report 0x05" <<<"$3" &&
            grep -q "did not take feature report 0x05" <<<"$4"' \
        _ "$get_status" "$set_status" "$get_said" "$set_said"
}

scenario_engineering() {
    start_state_gadget "$scratch/engineering-state"
    run_window_checks eng-console-version eng-sensor-register eng-feature-reports eng-macro \
        eng-eeprom-burn
    timeout 120 "$checks_tool" long-reports || echo "kernel-checks long-reports ended with status $?"
    long_reports_client
    stop_gadget
}

scenario_window_faults() {
    # Pulled out after its 30th command report: in the middle of the burn of 64 records.
    start_state_gadget "$scratch/unplug-state" --unplug-after-commands 30
    run_window_checks fault-burn-unplug
    stop_gadget
    # Every macro report (0x04) set stalled.
    start_state_gadget "$scratch/stall-state" --stall-macro 1
    run_window_checks fault-stalled-macro
    stop_gadget
}

# --- two controllers, one after the other by the window ----------------------------------------

# Asks the bridge PID to write its state into STATE/now, and waits for it.
bridge_state_now() {
    rm -f "$2/now/transfers.txt"
    kill -USR1 "$1" && wait_for 10 test -s "$2/now/transfers.txt" && return 0
    echo "bridge $1 wrote no state into $2/now: $(ls -R "$2" 2>&1 | tr '\n' ' ')"
    return 1
}
# STATE-FOLDER NAME: a count of the bridge's transfers.txt.
count_of() { sed -n "s/^$2 //p" "$1/transfers.txt"; }

window_pids=()
scenario_two_windows() {
    "$demo" --write-expected-image $scratch/expected-flash.bin
    local k
    for k in 0 1; do
        rm -rf "$scratch/window-state-$k"
        OSTREL_GADGET_TRACE=1 "$gadget" --name "ostrel$k" --udc "dummy_udc.$k" \
            --ffs-dir "$scratch/ostrel-ffs-$k" --flash-out "$scratch/window-flash-$k.bin" \
            --state-out "$scratch/window-state-$k" 2>>"$gadget_log" &
        window_pids+=($!)
    done
    wait_for 30 two_controllers_listed
    # The first run: the window updates one of them, whichever it lists first.
    local status=0 updated="" other="" state
    run_updater "$scratch/first-window.log" || status=$?
    cat "$scratch/first-window.log"
    for k in 0 1; do
        state=$scratch/window-state-$k
        bridge_state_now "${window_pids[$k]}" "$state"
        echo "controller $k after the first run: $(tr '\n' ' ' <"$state/now/transfers.txt")"
        if [ "$(count_of "$state/now" sectors-written)" = 12 ]; then updated=$k; else other=$k; fi
    done
    local untouched=no
    if [ -n "$updated" ] && [ -n "$other" ] &&
        [ "$(count_of "$scratch/window-state-$other/now" erases)" = 0 ] &&
        [ "$(count_of "$scratch/window-state-$other/now" large-sets)" = 0 ] &&
        [ "$(count_of "$scratch/window-state-$other/now" re-enumerations)" = 0 ] &&
        cmp -s "$scratch/window-state-$other/now/flash.bin" "$scratch/window-state-$other/power-up/flash.bin"; then
        untouched=yes
    fi
    kcheck_if two-windows-first "exit $status; controller ${updated:-none} written (12 sectors), the other: erases, large reports and re-enumerations 0, flash as at power-up: $untouched" \
        bash -c '[ "$1" -eq 0 ] && grep -q "\"Finished!\"" "$2" && [ "$3" = yes ]' _ "$status" "$scratch/first-window.log" "$untouched"
    # The updated controller leaves; the second run finds the other one.
    if [ -n "$updated" ]; then
        kill -TERM "${window_pids[$updated]}"
        wait "${window_pids[$updated]}"
        wait_for 20 bash -c '[ "$(grep -c "VID=1A2B, PID=0331 version 3301" <<<"$("$1" 2>&1)")" -eq 4 ]' _ "$hid_list"
    fi
    status=0
    run_updater "$scratch/second-window.log" || status=$?
    cat "$scratch/second-window.log"
    local second_written=""
    [ -n "$other" ] && bridge_state_now "${window_pids[$other]}" "$scratch/window-state-$other" &&
        second_written=$(count_of "$scratch/window-state-$other/now" sectors-written)
    kcheck_if two-windows-second "exit $status; the other controller: ${second_written:-?} sectors written" \
        bash -c '[ "$1" -eq 0 ] && grep -q "\"Finished!\"" "$2" && [ "$3" = 12 ]' _ "$status" "$scratch/second-window.log" "$second_written"
    for k in 0 1; do
        kill -TERM "${window_pids[$k]}" 2>/dev/null
        wait "${window_pids[$k]}"
    done
    window_pids=()
    kcheck_if two-windows-flash "$(stat -c %s "$scratch"/window-flash-*.bin 2>/dev/null | tr '\n' ' ')bytes, each equal to the image" \
        bash -c 'cmp "$1" "$3" && cmp "$2" "$3"' _ "$scratch/window-flash-0.bin" \
        "$scratch/window-flash-1.bin" "$scratch/expected-flash.bin"
}

# --- the harness itself: a guest panic ends the run at once ------------------------------------

scenario_panic() {
    echo "KPANIC the guest panics now, on purpose"
    sync
    echo c >/proc/sysrq-trigger
}

for scenario in "$@"; do
    "scenario_${scenario//-/_}"
    stop_gadget
done
if [ -s "$gadget_log" ]; then
    echo "--- bridge log"
    cat "$gadget_log"
fi
