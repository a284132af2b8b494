#!/bin/bash
# Times 10,000 key events posted to a window and run through the backend's message loop to
# its `key` actor, against the same event handed to system/view/awake 10,000 times, on a
# headless display; prints the best of the rounds of each and their ratio.
# Usage: keys-loop.sh [rounds]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-$here/../build}
rounds=${1:-5}
best_loop=
best_direct=
for ((i = 0; i < rounds; i++)); do
    read -r through direct _ < <(ZEL_DISPLAY=headless DISPLAY= "$build/zel" --cli "$here/view/keys-loop.zel")
    best_loop=$(python3 -c "print(min(float('$through'), float('${best_loop:-1e30}')))")
    best_direct=$(python3 -c "print(min(float('$direct'), float('${best_direct:-1e30}')))")
done
echo "10,000 keys through the loop: $best_loop s; to awake directly: $best_direct s; ratio $(python3 -c "print(round($best_loop / $best_direct, 2))")"
