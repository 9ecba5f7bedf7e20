#!/usr/bin/env bash
# Runs the demo: the updater's window against a virtual controller. Where there is a display the
# window opens and the user answers its boxes and closes it; where there is none it runs off
# screen, answers its boxes itself and exits 0 once the controller runs the new firmware.
# Usage: scripts/run-demo.sh [build-folder] [more ostrel-demo options]   (default: build)
set -euo pipefail
build=${1:-build}
shift || true
demo="$build/tools/ostrel-demo/ostrel-demo"
if [ ! -x "$demo" ]; then
    echo "The demo is not built yet ($demo): run 'make demo' or build the target ostrel-demo." >&2
    exit 1
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "Opening the updater window; the virtual controller is plugged in after 1.5 s."
    exec "$demo" "$@"
fi
echo "No display: running off screen, answering the message boxes automatically."
QT_QPA_PLATFORM=offscreen exec "$demo" --auto "$@"
