#!/bin/bash
# Times 10,000 key events posted to a window and run through the backend's message loop to
# its `key` actor, against the same event handed to system/view/awake 10,000 times, on a
# headless display; prints the best of the rounds of each and their ratio.
# Usage: keys-loop.sh [rounds]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
read -r best_loop best_direct < <("$here/view/best-pair.sh" "$here/view/keys-loop.zel" "${1:-5}")
echo "10,000 keys through the loop: $best_loop s; to awake directly: $best_direct s; ratio $(python3 -c "print(round($best_loop / $best_direct, 2))")"
