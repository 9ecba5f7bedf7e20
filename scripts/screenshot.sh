#!/usr/bin/env bash
# Writes PNG screenshots of the real Qt windows into <build>/screenshots/: the main window as it
# starts and with a device shown, the Chinese control texts, the engineering window and an error
# box in English and in the program's own texts (language-*.png), and the demo's engineering
# window with a controller shown and a report read (engineering-mode.png), in the middle of its
# EEPROM burn and after its verify (demo-eeprom-*.png): the pictures of README.
#
# Usage: scripts/screenshot.sh [build-folder]   (default: build)
#
# With a display (xvfb-run -a -s "-screen 0 1366x768x24" scripts/screenshot.sh, say) the windows
# are drawn on it, at the size its screen gives them; without one on Qt's offscreen platform,
# whose screen is smaller than the engineering window.
set -euo pipefail
build=${1:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
    echo "No configured build folder at $build (configure it first, see README.md)." >&2
    exit 1
fi
cmake --build "$build" --target app_qt_tests ui_qt_tests translation_qt_tests ostrel-demo
# The test programs choose the offscreen platform unless one is named.
if [ -n "${DISPLAY:-}" ]; then
    export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-xcb}
else
    export QT_QPA_PLATFORM=offscreen
fi
shots="$build/screenshots"
mkdir -p "$shots"
"$build/tests/app/app_qt_tests" --gtest_filter='MainWindowQt.Screenshots'
"$build/tests/ui/ui_qt_tests" --gtest_filter='QtBackendTest.ChineseControlTextsScreenshot'
for language in en zh_TW; do
    case $language in
        en) locale=en_US.UTF-8 ;;
        zh_TW) locale=zh_TW.UTF-8 ;;
    esac
    env LC_ALL= LC_MESSAGES= LANGUAGE= LANG=$locale OSTREL_EXPECTED_LANGUAGE=$language \
        "$build/tests/translation/translation_qt_tests" \
        --gtest_filter='WindowLanguage.TheWindowItsListAndItsBoxesShowTheChosenLanguage:WindowLanguage.AnErrorBoxSaysWhatToDoNextInEnglish'
    cp "$shots/engineering-$language.png" "$shots/language-engineering-$language.png"
    cp "$shots/error-box-$language.png" "$shots/language-error-box-$language.png"
done
demo_shots=$(mktemp -d)
trap 'rm -rf "$demo_shots"' EXIT
"$build/tools/ostrel-demo/ostrel-demo" --engineering --auto --lang zh_TW --screenshot "$demo_shots" \
    >/dev/null
cp "$demo_shots/demo-engineering.png" "$shots/engineering-mode.png"
"$build/tools/ostrel-demo/ostrel-demo" --engineering --eeprom --auto --lang zh_TW \
    --screenshot "$demo_shots" >/dev/null
cp "$demo_shots"/demo-eeprom-*.png "$shots/"
ls -1 "$shots"/*.png
