#!/usr/bin/env bash
# The real program's cost while it waits for a controller: `ostrel` on an Xvfb display (xvfb-run)
# against a hidraw fixture tree with N other makers' interfaces (never this machine's /sys: the
# program takes OSTREL_SYSFS_ROOT and OSTREL_DEV_ROOT). Over S seconds after a settling time:
# the CPU time of all its threads from /proc/<pid>/task/*/schedstat (nanoseconds), and its
# wake-ups, the context switches (voluntary and not) of all its threads from
# /proc/<pid>/task/*/status; the X server's own CPU over the same time is printed beside them.
#
#   bench/idle-real-window.sh [build-folder] [program options]   (default: build in the source
#                                                                 tree; --engineering, say)
#
# Knobs (environment): BENCH_OTHERS (64), BENCH_SECONDS (20), BENCH_SETTLE (3), BENCH_EVENTS
# (the program's OSTREL_DEVICE_EVENTS: empty for its own choice, which on a fixture tree is the
# device folder; "none" for a bus that cannot watch, so that the window polls every 20 ms).
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${1:-$source_dir/build}
shift || true
program_options=("$@")
others=${BENCH_OTHERS:-64}
seconds=${BENCH_SECONDS:-20}
settle=${BENCH_SETTLE:-3}
events=${BENCH_EVENTS:-}
bench=$build_dir/bench/ostrel-bench
program=$(realpath "$build_dir/app/ostrel")
export LC_ALL=C

# Nanoseconds of CPU of every thread of a process.
cpu_ns() {
    local total=0 run _
    for stat in /proc/"$1"/task/*/schedstat; do
        read -r run _ <"$stat" || continue
        total=$((total + run))
    done
    echo "$total"
}

# Context switches of every thread of a process: each is the thread going to sleep or being
# put off the processor, so that the count is the number of times it ran.
switches() {
    local total=0 name value _
    for status in /proc/"$1"/task/*/status; do
        while read -r name value _; do
            case $name in
            voluntary_ctxt_switches: | nonvoluntary_ctxt_switches:) total=$((total + value)) ;;
            esac
        done <"$status" 2>/dev/null || continue
    done
    echo "$total"
}

# The child of `parent` that runs `exe`, waited for up to 10 s.
child_running() {
    local parent=$1 exe=$2 child
    for ((i = 0; i < 100; i++)); do
        for child in $(pgrep -P "$parent" || true); do
            if [[ $(readlink "/proc/$child/exe" 2>/dev/null) == "$exe" ]]; then
                echo "$child"
                return 0
            fi
            # xvfb-run starts the program from a shell of its own.
            for grandchild in $(pgrep -P "$child" || true); do
                if [[ $(readlink "/proc/$grandchild/exe" 2>/dev/null) == "$exe" ]]; then
                    echo "$grandchild"
                    return 0
                fi
            done
        done
        sleep 0.1
    done
    return 1
}

coproc FIXTURE { "$bench" fixture --others "$others"; }
fixture_pid=$FIXTURE_PID
read -r sys_line <&"${FIXTURE[0]}"
read -r dev_line <&"${FIXTURE[0]}"

OSTREL_SYSFS_ROOT=${sys_line#sys=} OSTREL_DEV_ROOT=${dev_line#dev=} OSTREL_DEVICE_EVENTS=$events \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$program" "${program_options[@]}" >/dev/null 2>&1 &
xvfb_run_pid=$!
program_pid=$(child_running "$xvfb_run_pid" "$program") || {
    echo "ostrel did not start" >&2
    exit 1
}
server_pid=$(child_running "$xvfb_run_pid" "$(realpath "$(command -v Xvfb)")" || echo "")

sleep "$settle"
begin=$(cpu_ns "$program_pid")
switches_begin=$(switches "$program_pid")
server_begin=$([[ -n $server_pid ]] && cpu_ns "$server_pid" || echo 0)
start=$EPOCHREALTIME
sleep "$seconds"
end=$(cpu_ns "$program_pid")
switches_end=$(switches "$program_pid")
server_end=$([[ -n $server_pid ]] && cpu_ns "$server_pid" || echo 0)
stop=$EPOCHREALTIME
rss=$(awk '/^VmRSS/ {print $2}' "/proc/$program_pid/status")

kill "$program_pid"
wait "$xvfb_run_pid" 2>/dev/null || true
exec {FIXTURE[1]}>&-
wait "$fixture_pid" 2>/dev/null || true

mode=plain
[[ " ${program_options[*]} " == *" --engineering "* ]] && mode=engineering
awk -v b="$begin" -v e="$end" -v sb="$server_begin" -v se="$server_end" -v t0="$start" \
    -v t1="$stop" -v others="$others" -v rss="$rss" -v w0="$switches_begin" -v w1="$switches_end" \
    -v mode="$mode" -v events="${events:-chosen}" 'BEGIN {
    wall = t1 - t0
    printf "result real_window_idle mode=%s events=%s others=%d seconds=%.2f wakeups_per_s=%.2f cpu_percent=%.3f xvfb_cpu_percent=%.3f vmrss_kb=%s\n",
        mode, events, others, wall, (w1 - w0) / wall, (e - b) / 1e9 / wall * 100, (se - sb) / 1e9 / wall * 100, rss
}'
