#!/usr/bin/env bash
# Builds ostrel-bench (Release) when needed, runs every benchmark and prints the tables that
# docs/performance.md reports. The raw result lines are kept in <build>/bench-results.txt.
#
#   bench/run-benchmarks.sh [build-folder]      (default: build-bench in the source tree)
#
# Knobs (environment): BENCH_PLUGS (50), BENCH_HIDRAW_PLUGS (20: each hidraw plug ends with the
# selection's retries on the fixture's failing nodes, a few seconds), BENCH_SECONDS (10),
# BENCH_COLD_RUNS (20), BENCH_ROUNDS (1000, the table rebuilds of the refresh cost),
# BENCH_EEPROM_BYTES (8192, the real-clock burn; a smaller number, 240 at least, gives a shorter run),
# BENCH_PANE_ROUNDS (500, the refreshes of the log pane on the Qt window),
# BENCH_PARALLEL_RUNS (3, the runs of ostrel-flash writing 1 and 8 controllers at once, about
# 17 s each).
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${1:-$source_dir/build-bench}
plugs=${BENCH_PLUGS:-50}
hidraw_plugs=${BENCH_HIDRAW_PLUGS:-20}
seconds=${BENCH_SECONDS:-10}
cold_runs=${BENCH_COLD_RUNS:-20}
rounds=${BENCH_ROUNDS:-1000}
live_bytes=${BENCH_EEPROM_BYTES:-8192}
parallel_runs=${BENCH_PARALLEL_RUNS:-3}
pane_rounds=${BENCH_PANE_ROUNDS:-500}

export LC_ALL=C  # a dot in EPOCHREALTIME and in the printed numbers
export QT_QPA_PLATFORM=offscreen
if [[ -z ${XDG_RUNTIME_DIR:-} ]]; then
    XDG_RUNTIME_DIR=$(mktemp -d -t ostrel-bench-runtime-XXXXXX)
    export XDG_RUNTIME_DIR
    trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi

# --- Build ------------------------------------------------------------------------------------
# The benchmarks are off in a default build: this turns them on (in an existing folder too).
if [[ ! -f $build_dir/CMakeCache.txt ]]; then
    launcher=()
    if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
    cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DOSTREL_BUILD_BENCH=ON "${launcher[@]}" >/dev/null
elif ! grep -q '^OSTREL_BUILD_BENCH:BOOL=ON$' "$build_dir/CMakeCache.txt"; then
    cmake -S "$source_dir" -B "$build_dir" -DOSTREL_BUILD_BENCH=ON >/dev/null
fi
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build_dir/CMakeCache.txt")
if [[ $build_type != Release ]]; then
    echo "warning: $build_dir is a '${build_type:-default}' build, not Release" >&2
fi
cmake --build "$build_dir" -j 2 --target ostrel-bench >/dev/null
bench=$build_dir/bench/ostrel-bench
results=$build_dir/bench-results.txt
: >"$results"

# Runs one benchmark, keeps its result lines; a failed run stops the script with its output.
run() {
    local output
    if ! output=$("$bench" "$@" 2>&1); then
        printf 'ostrel-bench %s failed:\n%s\n' "$*" "$output" >&2
        exit 1
    fi
    grep '^result ' <<<"$output" >>"$results" || true
}

# --- Run --------------------------------------------------------------------------------------
echo "Running (about $((4 * plugs / 10 + 12 * hidraw_plugs + 13 * seconds + cold_runs / 5 + 40 + live_bytes * 71 / 1000 + parallel_runs * 34)) s) ..." >&2
# The window waits on the bus's watch; --poll: on a bus that cannot watch, polling every 20 ms.
for waiting in "" --poll; do
    run attach --plugs "$plugs" --others 0 $waiting
    run attach --plugs "$plugs" --others 64 $waiting
    run attach --bus hidraw --plugs "$hidraw_plugs" --others 64 $waiting
done
# hidraw 16: about what a desktop with a keyboard, a mouse and a headset lists.
for spec in "sim 0" "sim 64" "hidraw 0" "hidraw 16" "hidraw 64"; do
    read -r bus others <<<"$spec"
    run idle --bus "$bus" --others "$others" --seconds "$seconds"
    run idle --bus "$bus" --others "$others" --seconds "$seconds" --poll
done
run idle --bus sim --others 0 --seconds "$seconds" --no-polling
# The poll timer's wake-ups without the handler: the floor that the handler's work adds to.
for spec in "sim 0" "hidraw 64"; do
    read -r bus others <<<"$spec"
    run idle --bus "$bus" --others "$others" --seconds "$seconds" --empty-ticks
done
for ((i = 0; i < cold_runs; i++)); do
    # The subshell forks first; the time is taken right before the exec.
    output=$( (t=$EPOCHREALTIME; exec "$bench" cold-start --exec-time "$t") 2>&1) || {
        printf 'ostrel-bench cold-start failed:\n%s\n' "$output" >&2
        exit 1
    }
    grep '^result ' <<<"$output" >>"$results" || true
done
for others in 0 64; do run refresh --bus sim --others "$others" --rounds "$rounds"; done
for others in 0 8 16 32 64; do
    # A rebuild over 64 hidraw interfaces takes tens of milliseconds: fewer rounds there.
    run refresh --bus hidraw --others "$others" --rounds $((others >= 32 ? rounds / 5 : rounds))
done
run eeprom
# A whole burn on the real clock: 8192 steps of 60 ms and more, about ten minutes.
run eeprom-live --bytes "$live_bytes"
# The same burn in the window without its log pane, and the pane's refresh on its own.
run eeprom-live --bytes "$live_bytes" --no-log-pane
run log-pane --rounds "$pane_rounds"
# ostrel-flash writing one and eight controllers at once, in turn.
for ((i = 0; i < parallel_runs; i++)); do
    for controllers in 1 8; do run parallel --controllers "$controllers"; done
done

# --- Tables -----------------------------------------------------------------------------------
# The tables, from the result lines ("result <name> key=value ...").
report() {
    awk '
    function field(key,   i, n) {
        for (i = 3; i <= NF; i++) {
            n = index($i, "=")
            if (substr($i, 1, n - 1) == key) return substr($i, n + 1)
        }
        return "-"
    }
    function median(list, count,   sorted, i, j, t) {
        for (i = 1; i <= count; i++) sorted[i] = list[i]
        for (i = 2; i <= count; i++)
            for (j = i; j > 1 && sorted[j - 1] > sorted[j]; j--) {
                t = sorted[j]; sorted[j] = sorted[j - 1]; sorted[j - 1] = t
            }
        if (count % 2) return sorted[(count + 1) / 2]
        return (sorted[count / 2] + sorted[count / 2 + 1]) / 2
    }
    $2 ~ /^attach_/ && $2 != "attach_checks" {
        attach[++na] = sprintf("| %-28s | %-6s | %-6s | %6s | %5s | %8s | %8s | %8s | %8s |", $2,
            field("bus"), field("waiting"), field("others"), field("plugs"), field("median_ms"),
            field("p90_ms"), field("min_ms"), field("max_ms"))
    }
    $2 == "attach_checks" {
        checks[++nc] = sprintf("%s %s others=%s: failed plugs %s, first transfer not the version query %s",
            field("bus"), field("waiting"), field("others"), field("failed_plugs"),
            field("first_transfer_not_version_query"))
    }
    $2 == "idle_polling" {
        idle[++ni] = sprintf("| %-6s | %6s | %7s | %6s | %6s | %6s | %7s | %8s | %8s | %9s | %9s | %9s |",
            field("bus"), field("others"), field("waiting"), field("cpu_percent"),
            field("ticks_per_s"), field("bus_wakeups"), field("cpu_per_tick_us"),
            field("tick_handler_median_us"), field("tick_handler_p90_us"), field("vmrss_begin_kb"),
            field("vmrss_kb"), field("vmhwm_kb"))
    }
    $2 == "cold_start" {
        ++ns; cm[ns] = field("to_main_ms"); cb[ns] = field("to_window_built_ms")
        ci[ns] = field("to_initialised_ms"); cs[ns] = field("to_shown_ms")
    }
    $2 == "refresh_cost" {
        refresh[++nr] = sprintf("| %-6s | %6s | %10s | %-19s | %6s | %9s | %9s | %9s |", field("bus"),
            field("others"), field("controller"), field("step"), field("rounds"),
            field("median_us"), field("p90_us"), field("max_us"))
    }
    $2 ~ /^eeprom-(burn|verify|read)$/ {
        steps[++ne] = sprintf("| %-6s | %5s | %8s | %9s | %11s |", substr($2, 8), field("bytes"),
            field("start_ms"), field("steps_ms"), field("per_byte_ms"))
    }
    $2 == "eeprom-live" {
        live[++nl] = sprintf("| %-8s | %5s | %6s | %7s | %12s | %8s | %13s | %10s | %10s | %6s | %11s | %11s | %5s |",
            field("log_pane"), field("bytes"), field("period_ms"), field("seconds"), field("after_period_median_ms"),
            field("pauses_per_byte_ms"), field("beyond_median_ms"), field("beyond_p90_ms"),
            field("beyond_max_ms"), field("posted"), field("wait_median_ms"), field("wait_max_ms"),
            field("burnt"))
    }
    $2 == "log-pane" {
        pane[++nq] = sprintf("| %-9s | %6s | %5s | %10s | %7s | %12s | %9s | %12s | %9s | %9s |",
            field("platform"), field("rounds"), field("pane_lines"), field("set_median_ms"),
            field("set_max_ms"), field("paint_median_ms"), field("paint_max_ms"),
            field("total_median_ms"), field("total_p90_ms"), field("total_max_ms"))
    }
    $2 == "parallel" {
        n = field("controllers"); ++np[n]; ps[n, np[n]] = field("seconds")
        pc[n, np[n]] = field("cpu_ms_per_update")
    }
    END {
        print "Plug-in to first command (real window, real clock; waiting on the bus or polling), ms"
        print "| measure                      | bus    | wait   | others | plugs |   median |      p90 |      min |      max |"
        print "|------------------------------|--------|--------|--------|-------|----------|----------|----------|----------|"
        for (i = 1; i <= na; i++) print attach[i]
        for (i = 1; i <= nc; i++) print "  check: " checks[i]
        print ""
        print "Idle waiting, no supported controller: CPU (% of one core), poll ticks and bus wake-ups,"
        print "the handler on the window thread (us), memory at the start and at the end (kB)"
        print "| bus    | others | waiting |  cpu % | tick/s | wakeup | us/tick | handler  | hdl p90  | RSS start | VmRSS end | VmHWM end |"
        print "|--------|--------|---------|--------|--------|--------|---------|----------|----------|-----------|-----------|-----------|"
        for (i = 1; i <= ni; i++) print idle[i]
        print ""
        printf "Cold start to the window shown, offscreen, median of %d runs, ms\n", ns
        print "| exec to main | to window built | to initialised | to first loop turn after show |"
        print "|--------------|-----------------|----------------|-------------------------------|"
        if (ns > 0)
            printf "| %12.2f | %15.2f | %14.2f | %29.2f |\n", median(cm, ns), median(cb, ns),
                median(ci, ns), median(cs, ns)
        print ""
        print "Work of one poll tick without a window, us per call"
        print "| bus    | others | controller | step                | rounds |    median |       p90 |       max |"
        print "|--------|--------|------------|---------------------|--------|-----------|-----------|-----------|"
        for (i = 1; i <= nr; i++) print refresh[i]
        print ""
        print "EEPROM runs on virtual time (headless window): the work beyond the schedule, ms"
        print "| run    | bytes | start ms | steps ms  | per byte ms |"
        print "|--------|-------|----------|-----------|-------------|"
        for (i = 1; i <= ne; i++) print steps[i]
        print ""
        print "EEPROM burn on the real clock (Qt window), ms: the step after the period, the byte"
        print "commands prescribed pauses, the time beyond both, and the wait of posted events"
        print "| log pane | bytes | period | seconds | after period | pauses/B | beyond median | beyond p90 | beyond max | posted | wait median | wait max    | burnt |"
        print "|----------|-------|--------|---------|--------------|----------|---------------|------------|------------|--------|-------------|-------------|-------|"
        for (i = 1; i <= nl; i++) print live[i]
        print ""
        print "The log pane refreshed on the Qt window (8 new lines a refresh), ms: the refresh, the paint"
        print "| platform  | rounds | lines | set median | set max | paint median | paint max | total median | total p90 | total max |"
        print "|-----------|--------|-------|------------|---------|--------------|-----------|--------------|-----------|-----------|"
        for (i = 1; i <= nq; i++) print pane[i]
        print ""
        print "ostrel-flash update --all on the real clock, virtual controllers: median of the runs"
        print "| controllers | runs | seconds | CPU ms per controller-update | time / time of one |"
        print "|-------------|------|---------|------------------------------|--------------------|"
        for (n = 1; n <= 8; n++) {
            if (!np[n]) continue
            for (i = 1; i <= np[n]; i++) { s1[i] = ps[n, i]; c1[i] = pc[n, i] }
            ms[n] = median(s1, np[n])
            printf "| %11d | %4d | %7.3f | %28.1f | %18.3f |\n", n, np[n], ms[n],
                median(c1, np[n]), ms[1] ? ms[n] / ms[1] : 0
        }
    }' "$results"
}

echo "Machine: $(nproc) cores, $(uname -sr); load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Build: $build_dir (${build_type:-default}); raw results: $results"
echo
report
