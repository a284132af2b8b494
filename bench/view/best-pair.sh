#!/bin/bash
# Runs a bench script that prints two times in seconds on a headless display, the given
# number of rounds, and prints the best of each: "first second".
# Usage: best-pair.sh script.zel rounds
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-$here/../../build}
best_first=
best_second=
for ((i = 0; i < $2; i++)); do
    read -r first second _ < <(ZEL_DISPLAY=headless DISPLAY= "$build/zel" --cli "$1")
    best_first=$(python3 -c "print(min(float('$first'), float('${best_first:-1e30}')))")
    best_second=$(python3 -c "print(min(float('$second'), float('${best_second:-1e30}')))")
done
echo "$best_first $best_second"
