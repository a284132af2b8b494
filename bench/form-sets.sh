#!/bin/bash
# Times 10,000 changes of one field's text in a shown form of 200 labels and fields on the
# headless display, with the fonts of the GUI tests: each change shown (the event loop run
# until idle), with one event, and alone.
# Usage: form-sets.sh [rounds]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
zel=${ZEL:-$here/../build/zel}
fonts=${FONTCONFIG_FILE:-$(dirname "$zel")/tests/gui-fonts.conf}
rounds=${1:-3}
for ((i = 0; i < rounds; i++)); do
    ZEL_DISPLAY=headless DISPLAY= LANG=C.UTF-8 FONTCONFIG_FILE=$fonts "$zel" "$here/view/form-sets.zel"
done
