#!/usr/bin/env bash
# Writes PNG screenshots of the real Qt windows (the main window as it starts and with a device
# shown, and the Chinese control texts) on Qt's offscreen platform, into <build>/screenshots/.
# Usage: scripts/screenshot.sh [build-folder]   (default: build)
set -euo pipefail
build=${1:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
    echo "No configured build folder at $build (configure it first, see README.md)." >&2
    exit 1
fi
cmake --build "$build" --target app_qt_tests ui_qt_tests
export QT_QPA_PLATFORM=offscreen
"$build/tests/app/app_qt_tests" --gtest_filter='MainWindowQt.Screenshots'
"$build/tests/ui/ui_qt_tests" --gtest_filter='QtBackendTest.ChineseControlTextsScreenshot'
ls -1 "$build"/screenshots/*.png
