#!/bin/bash
# Times a text-list of 100,000 strings on the headless display: how long showing it takes
# (the list box filled once, every item measured), then one `append` to its data (one item
# added, no refill). The goals: under 1 s, then under 1 ms.
# Usage: text-list.sh [rounds]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
zel=${ZEL:-$here/../build/zel}
rounds=${1:-3}
for ((i = 0; i < rounds; i++)); do
    ZEL_DISPLAY=headless "$zel" "$here/view/text-list.zel"
done
