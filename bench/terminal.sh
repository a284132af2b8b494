#!/bin/bash
# Times the console window's terminal on a headless display with the tests' fonts: 100,000
# prints into a full buffer (and the memory in use as it fills), then the repaints of a wheel
# notch, a page, a thumb jump and a key. Fails when a limit is passed (bench/view/terminal.zel).
# Usage: terminal.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-$here/../build}
ZEL_DISPLAY=headless DISPLAY= ZEL_HEADLESS_LIMIT=600000 FONTCONFIG_FILE="$build/tests/gui-fonts.conf" \
    "$build/zel" --cli "$here/view/terminal.zel"
