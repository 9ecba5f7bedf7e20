#!/usr/bin/env bash
# The updater against the virtual controller through a real Linux kernel: boots Debian's own
# kernel under qemu with a small initramfs, shares this machine's root read-only into the guest,
# and runs guest-scenarios.sh there, where tools/ostrel-gadget presents the virtual controller as a
# USB device on dummy_hcd that the kernel's usbhid driver binds. Every check prints a KCHECK line
# on the guest's console; the run passes when every expected check passed. A guest that panics
# ends the run at once (qemu leaves at the panic) with the console's last lines.
#
#   kernel-test.sh BUILD_DIR [SCENARIO...]     (default: every scenario)
#
# The scenario `panic` boots a guest of its own that panics on purpose: it passes when the run
# ended at the panic, well before the time limit, and showed the panic in the console's last
# lines. The default runs it after the others.
#
# The kernel package, the uncompressed kernel and the modules are kept in
# ${OSTREL_KERNEL_CACHE:-BUILD_DIR/kernel-test/cache}; later runs only boot. The guest's console
# is kept in BUILD_DIR/kernel-test/console.log. Nothing here opens this machine's hidraw nodes:
# only the guest touches its own kernel's.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
if [ $# -lt 1 ]; then
    echo "usage: kernel-test.sh BUILD_DIR [SCENARIO...]" >&2
    exit 2
fi
build_dir=$(cd "$1" && pwd)
shift
all_scenarios=(listing features update faults parallel engineering window-faults two-windows panic)
scenarios=("${@:-${all_scenarios[@]}}")
[ $# -eq 0 ] && scenarios=("${all_scenarios[@]}")
# The panic ends its guest: it runs in a boot of its own after the others.
guest_scenarios=()
panic_check=no
for scenario in "${scenarios[@]}"; do
    if [ "$scenario" = panic ]; then panic_check=yes; else guest_scenarios+=("$scenario"); fi
done

work="$build_dir/kernel-test"
cache=${OSTREL_KERNEL_CACHE:-$work/cache}
console_log="$work/console.log"
panic_log="$work/console-panic.log"
# A panicking guest shows its panic within this time of its start.
panic_limit=${OSTREL_KERNEL_PANIC_LIMIT:-120}
# The whole boot-run-poweroff; the guest bounds each of its own steps well below this.
run_limit=${OSTREL_KERNEL_TEST_LIMIT:-480}
mkdir -p "$work" "$cache"

# Check names that each scenario must report as passed (guest-scenarios.sh prints them).
expected_checks() {
    local checks
    [ ${#guest_scenarios[@]} -gt 0 ] && echo boot
    for scenario in "${guest_scenarios[@]}"; do
        case $scenario in
            listing) checks=(listing-qemu-mice listing-qemu-mice-mouse-class listing-gadget
                listing-reenumeration) ;;
            features) checks=(feature-input-reports feature-command feature-long-reports
                feature-refused) ;;
            update) checks=(update-finished update-application update-flash
                update-kept-chip-id-finished update-kept-chip-id-application
                update-kept-chip-id-flash) ;;
            faults) checks=(fault-unplug fault-stalled-sector) ;;
            parallel) checks=(parallel-listed parallel-finished parallel-flash) ;;
            engineering) checks=(eng-console-version eng-sensor-register eng-feature-reports
                eng-macro eng-eeprom-burn long-reports long-reports-client) ;;
            window-faults) checks=(fault-burn-unplug fault-stalled-macro) ;;
            two-windows) checks=(two-windows-first two-windows-second two-windows-flash) ;;
            *)
                echo "kernel-test: unknown scenario $scenario" >&2
                exit 2
                ;;
        esac
        printf '%s\n' "${checks[@]}"
    done
}

log() { echo "kernel-test: $*"; }

ensure_tools() {
    local missing=()
    command -v qemu-system-x86_64 >/dev/null || missing+=(qemu-system-x86)
    # The static busybox runs in the initramfs without any library.
    if ! [ -x /bin/busybox ] || ldd /bin/busybox >/dev/null 2>&1; then missing+=(busybox-static); fi
    command -v cpio >/dev/null || missing+=(cpio)
    command -v xz >/dev/null || missing+=(xz-utils)
    [ ${#missing[@]} -eq 0 ] && return 0
    log "installing ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" ||
        { $sudo apt-get update -q && $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"; }
}

# The newest linux-image-6.1.0-N-amd64 that apt can fetch.
newest_kernel_package() {
    local name policy
    for name in $(apt-cache pkgnames linux-image-6.1.0- 2>/dev/null |
        grep -E '^linux-image-6\.1\.0-[0-9]+-amd64$' | sort -t- -k4,4nr); do
        policy=$(apt-cache policy "$name" 2>/dev/null || true)
        if [[ $policy =~ Candidate:\ [0-9] ]]; then
            echo "$name"
            return 0
        fi
    done
}

# Fetches the kernel package (never installs it) and keeps its uncompressed kernel and modules.
fetch_kernel() {
    if [ -s "$cache/vmlinux" ] && [ -d "$cache/modules" ] && [ -s "$cache/kernel-version" ]; then
        return 0
    fi
    local package
    package=$(newest_kernel_package)
    if [ -z "$package" ]; then
        log "apt knows no linux-image-6.1.0-*-amd64: apt-get update"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo=sudo
        $sudo apt-get update -q
        package=$(newest_kernel_package)
    fi
    [ -n "$package" ] || { log "FAIL: no linux-image-6.1.0-*-amd64 package available"; exit 1; }
    log "fetching $package"
    rm -rf "$cache/deb" "$cache/unpacked" "$cache/modules"
    mkdir -p "$cache/deb"
    (cd "$cache/deb" && apt-get download "$package" 2>&1 | grep -v '^W: Download is performed unsandboxed' || true)
    local deb
    deb=$(ls "$cache"/deb/*.deb 2>/dev/null | head -1)
    [ -n "$deb" ] || { log "FAIL: apt-get download $package gave no file"; exit 1; }
    dpkg-deb -x "$deb" "$cache/unpacked"
    "$here/extract-vmlinux.sh" "$cache"/unpacked/boot/vmlinuz-* "$cache/vmlinux"
    local version
    version=$(ls "$cache/unpacked/lib/modules")
    mv "$cache/unpacked/lib/modules/$version" "$cache/modules"
    rm -rf "$cache/unpacked"
    echo "$version" >"$cache/kernel-version"
}

# Module files in load order: every module after the modules it depends on (read from the
# depends= field of each module; the package ships no modules.dep).
roots=(usb-common usbcore xhci-hcd xhci-pci hid usbhid hid-generic virtio_pci 9pnet_virtio 9p
    udc-core dummy_hcd configfs libcomposite usb_f_fs)
declare -A module_file module_done
module_order=()
index_modules() {
    local file name
    while IFS= read -r file; do
        name=${file##*/}
        name=${name%.ko}
        module_file[${name//-/_}]=$file
    done < <(find "$cache/modules/kernel" -name '*.ko')
}
visit_module() {
    local key=${1//-/_} file depends dep
    [ -n "${module_done[$key]:-}" ] && return 0
    file=${module_file[$key]:-}
    [ -n "$file" ] || { log "FAIL: module $1 not in the kernel package"; exit 1; }
    module_done[$key]=1
    depends=$(tr '\0' '\n' <"$file" | grep -a -m1 '^depends=' | cut -d= -f2 || true)
    for dep in ${depends//,/ }; do visit_module "$dep"; done
    module_order+=("$file")
}

# SCENARIO...: the initramfs that runs these scenarios.
build_initramfs() {
    local root="$work/initramfs"
    rm -rf "$root"
    mkdir -p "$root"/{bin,modules,proc,sys,dev,host}
    cp /bin/busybox "$root/bin/busybox"
    cp "$here/guest-init.sh" "$root/init"
    index_modules
    local root_module file
    for root_module in "${roots[@]}"; do visit_module "$root_module"; done
    : >"$root/modules.order"
    for file in "${module_order[@]}"; do
        cp "$file" "$root/modules/"
        basename "$file" >>"$root/modules.order"
    done
    cat >"$root/kernel-test.conf" <<CONF
SCENARIOS='$here/guest-scenarios.sh'
BUILD_DIR='$build_dir'
SOURCE_DIR='$source_dir'
SCENARIO_LIST='$*'
CONF
    (cd "$root" && find . | cpio -o -H newc --quiet) >"$work/initramfs.cpio"
}

# LOG LIMIT: boots the guest with its console in LOG, for at most LIMIT seconds.
boot_guest() {
    local log=$1 limit=$2 status=0
    # Two qemu mice: one on a root port, one behind a hub.
    timeout --kill-after=10 "$limit" qemu-system-x86_64 \
        -m 1G -smp 1 -nographic -no-reboot -nic none -monitor none -serial stdio \
        -kernel "$cache/vmlinux" -initrd "$work/initramfs.cpio" \
        -append "console=ttyS0 panic=-1 loglevel=3 rdinit=/init" \
        -virtfs local,path=/,mount_tag=hostroot,readonly=on,security_model=none,multidevs=remap \
        -device qemu-xhci,id=xhci \
        -device usb-mouse,bus=xhci.0,port=1 \
        -device usb-hub,bus=xhci.0,port=2 \
        -device usb-mouse,bus=xhci.0,port=2.1 \
        </dev/null >"$log" 2>&1 || status=$?
    return $status
}

# The console's last lines, for a run that failed.
last_lines() { tail -n "${2:-40}" "$1" | tr -d '\r' >&2; }
panicked() { grep -aq 'Kernel panic' "$1"; }
# The console's last lines from a little before the panic (what the guest was doing) to its end.
panic_lines() {
    local at
    at=$(grep -an 'Kernel panic' "$1" | head -1 | cut -d: -f1)
    tail -n "+$((at > 10 ? at - 10 : 1))" "$1" | head -n 60 | tr -d '\r' >&2
}

judge() {
    local failed=0 name
    grep -a '^KCHECK ' "$console_log" | tr -d '\r' || true
    while IFS= read -r name; do
        if grep -aq "^KCHECK $name FAIL" "$console_log"; then
            log "FAIL: check $name failed"
            failed=1
        elif ! grep -aq "^KCHECK $name PASS" "$console_log"; then
            log "FAIL: check $name did not report"
            failed=1
        fi
    done < <(expected_checks)
    if grep -aq '^KCHECK [^ ]* FAIL' "$console_log"; then failed=1; fi
    return $failed
}

# The guest that panics on purpose: the run must end at the panic, not at the time limit, and
# show the panic among the console's last lines.
check_panic() {
    build_initramfs panic
    log "booting a guest that panics"
    local begin status=0
    begin=$(date +%s)
    boot_guest "$panic_log" "$panic_limit" || status=$?
    local took=$(($(date +%s) - begin))
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ] || ! panicked "$panic_log"; then
        log "FAIL: check panic-ends-run: the guest ran $took s without a panic (qemu status $status); console in $panic_log"
        last_lines "$panic_log" 30
        return 1
    fi
    log "the guest panicked on purpose; the console's last lines:"
    local shown
    shown=$(panic_lines "$panic_log" 2>&1)
    echo "$shown" >&2
    if ! grep -q 'Kernel panic' <<<"$shown" || ! grep -q '^KPANIC' <<<"$shown"; then
        log "FAIL: check panic-ends-run: the lines shown miss the panic or what came before it"
        return 1
    fi
    log "PASS: check panic-ends-run: the run ended $took s after the boot, at the panic (limit $panic_limit s)"
}

start=$(date +%s)
ensure_tools
fetch_kernel
expected_checks >/dev/null
result=0
if [ ${#guest_scenarios[@]} -gt 0 ]; then
    build_initramfs "${guest_scenarios[@]}"
    log "booting $(cat "$cache/kernel-version") with scenarios: ${guest_scenarios[*]}"
    boot_status=0
    boot_guest "$console_log" "$run_limit" || boot_status=$?
    if panicked "$console_log"; then
        log "FAIL: the guest kernel panicked after $(($(date +%s) - start)) s; console in $console_log; its last lines:"
        panic_lines "$console_log"
        exit 1
    fi
    if [ "$boot_status" -eq 124 ] || [ "$boot_status" -eq 137 ]; then
        log "FAIL: the guest did not power off within $run_limit s (hung); console in $console_log"
        last_lines "$console_log" 30
        exit 1
    fi
    # The recording of the update, printed by the guest between KRECORD lines.
    if grep -aq '^KRECORD-BEGIN' "$console_log"; then
        tr -d '\r' <"$console_log" | sed -n '/^KRECORD-BEGIN$/,/^KRECORD-END$/{/^KRECORD/d;p}' |
            base64 -d | gunzip >"$work/update-recording.jsonl" &&
            log "the recording of the update is in $work/update-recording.jsonl" ||
            log "the recording of the update could not be read from the console"
    fi
    judge || result=$?
    log "guest run took $(($(date +%s) - start)) s; console in $console_log"
    if [ $result -ne 0 ]; then
        last_lines "$console_log" 40
        exit 1
    fi
fi
if [ "$panic_check" = yes ]; then
    check_panic || exit 1
fi
log "PASS: every check passed"
