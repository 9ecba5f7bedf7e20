#!/usr/bin/env bash
# Runs the demo: the real window where there is a display, off screen with a printed trace where
# there is none.
set -euo pipefail
build=${1:-build}
demo="$build/tools/ostrel-demo"
if [ ! -x "$demo" ]; then
    echo "The demo is not built yet ($demo)." >&2
    exit 1
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$demo"
fi
echo "No display: running off screen, answering the message boxes automatically."
QT_QPA_PLATFORM=offscreen exec "$demo" --auto
