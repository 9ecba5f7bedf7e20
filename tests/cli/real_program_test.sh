#!/usr/bin/env bash
# The installed kind of ostrel-flash, the program itself on the hidraw bus, against sysfs and /dev
# fixture trees (never this machine's devices): usage errors, no controller, and `list` of the
# fixture's controller at USB port 1-3.4 (its nodes are plain files; the shim answers their
# feature reports as a device that echoes them, so the firmware-version query gets no answer).
# It links nothing of Qt or of the dialog framework.
#   real_program_test.sh OSTREL_FLASH FIXTURE_TOOL SHIM WORK_DIR
set -euo pipefail
program=$1
fixture_tool=$2
shim=$3
work=$4
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work/empty/sys/class/hidraw" "$work/empty/dev" "$work/store"
"$fixture_tool" "$work/tree"

# run TREE ARGS...: the program on the tree; stdout, stderr and the status kept.
run() {
    local tree=$1
    shift
    status=0
    env OSTREL_SYSFS_ROOT="$tree/sys" OSTREL_DEV_ROOT="$tree/dev" LD_PRELOAD="$shim" \
        OSTREL_TEST_FEATURE_STORE="$work/store" timeout 60 "$program" "$@" \
        >"$work/out.txt" 2>"$work/err.txt" || status=$?
}

run "$work/empty" update --all --port 1-1
[[ $status -eq 2 ]] || fail "a usage error gave status $status"
grep -q "give either --all or --port, not both" "$work/err.txt" || fail "usage: $(cat "$work/err.txt")"

run "$work/empty" list
[[ $status -eq 3 ]] || fail "no controller gave status $status"
[[ $(cat "$work/err.txt") == "ostrel-flash: no controller found" ]] ||
    fail "no controller: $(cat "$work/err.txt")"

run "$work/tree" list --json
[[ $status -eq 0 ]] || fail "list gave status $status: $(cat "$work/err.txt")"
expected='{"schema":1,"type":"controller","port":"1-3.4",'
[[ $(head -c ${#expected} "$work/out.txt") == "$expected" ]] || fail "list printed: $(cat "$work/out.txt")"
for field in '"vendor_id":"1a2b"' '"product_id":"00c3"' '"chip_id":"3301"' \
    '"product":"Gaming Mouse"' '"manufacturer":"Maker"' '"firmware":null' '"mode":"unknown"' \
    '"access":"granted"'; do
    grep -qF "$field" "$work/out.txt" || fail "list lacks $field: $(cat "$work/out.txt")"
done
[[ $(wc -l <"$work/out.txt") -eq 1 ]] || fail "list printed more than one controller"

run "$work/tree" update --port 9-9
[[ $status -eq 3 ]] || fail "a missing port gave status $status"
grep -qF "no controller at port 9-9 (attached: 1-3.4)" "$work/err.txt" ||
    fail "missing port: $(cat "$work/err.txt")"

# No display, no window library.
if nm -C "$program" | grep -E 'platform::ui::|QWidget|QApplication|QGuiApplication' >/dev/null; then
    fail "ostrel-flash links the dialog framework or Qt"
fi
ldd "$program" | grep -qi 'libQt' && fail "ostrel-flash loads Qt: $(ldd "$program")"

if [[ $failures -ne 0 ]]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "ostrel-flash: the program passed on the fixture trees"
