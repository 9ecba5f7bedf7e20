#!/usr/bin/env bash
# ostrel-flash as a process, through ostrel-flash-demo (the same tool with the process's streams
# and signal handling, virtual controllers on a virtual clock that runs at once): a real SIGINT
# once and twice, a station with arrivals, and a closed pipe on stdout, which must not stop a
# write.
#   demo_test.sh OSTREL_FLASH_DEMO WORK_DIR
set -uo pipefail
demo=$1
work=$2
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
rm -rf "$work"
mkdir -p "$work"

# run ARGS...: the demo on the virtual clock; stdout, stderr and the status kept.
run() {
    timeout 60 "$demo" --clock fast "$@" >"$work/out.txt" 2>"$work/err.txt"
    status=$?
}
has() { grep -qF -- "$2" "$work/$1" || fail "$1 lacks '$2':"$'\n'"$(cat "$work/$1")"; }

# A second Ctrl-C while sectors are written: both runs stop at once, each one told.
run --controllers 2 --verify --interrupt-at 5 --interrupt-at 6.5 -- update --all --json
[[ $status -eq 1 ]] || fail "two interrupts: status $status"
has err.txt "ostrel-flash: waiting for 2 run(s) in progress to end; Ctrl-C again stops at once"
has err.txt "ostrel-flash: stopped, left half-written: port 1-4.1: the firmware was being written (sector 5 of 12)"
has err.txt "ostrel-flash: stopped, left half-written: port 1-4.2: the firmware was being written (sector"
has err.txt "demo: 1-4.1 does not hold the carried firmware"
[[ $(grep -c '"outcome":"Interrupted"' "$work/out.txt") -eq 2 ]] ||
    fail "two interrupts: $(cat "$work/out.txt")"

# One Ctrl-C: the writes end.
run --controllers 2 --verify --interrupt-at 5 -- update --all
[[ $status -eq 0 ]] || fail "one interrupt: status $status: $(cat "$work/err.txt")"
has err.txt "demo: 1-4.1 holds the carried firmware (24576 bytes compared), runs it"
has err.txt "demo: 1-4.2 holds the carried firmware (24576 bytes compared), runs it"
has out.txt "1-4.1: finished: chip 3301 -> 3301, firmware 21 -> 21, 12/12 sectors"

# The station: arrivals during a run and after it, until Ctrl-C.
run --controllers 3 --plug 2:3 --plug 3:20 --interrupt-at 40 -- station --json
[[ $status -eq 0 ]] || fail "station: status $status: $(cat "$work/err.txt")"
[[ $(grep -c '"result":"finished"' "$work/out.txt") -eq 3 ]] || fail "station: $(cat "$work/out.txt")"

# stdout closed after one byte: the program goes on writing the controllers to the end.
timeout 60 "$demo" --clock fast --controllers 2 --verify -- update --all --json 2>"$work/err.txt" |
    head -c 1 >/dev/null
status=${PIPESTATUS[0]}
[[ $status -eq 0 ]] || fail "closed pipe: status $status: $(cat "$work/err.txt")"
has err.txt "demo: 1-4.1 holds the carried firmware"
has err.txt "demo: 1-4.2 holds the carried firmware"

if [[ $failures -ne 0 ]]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "ostrel-flash-demo: interrupts, station and a closed pipe passed"
