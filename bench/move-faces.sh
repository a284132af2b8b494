#!/bin/bash
# Times moving the 1,000 faces of one window: their offsets set with auto-sync off and one
# `show` (one update-view, a placement batch for the window), against each set updating its
# face at once, on a headless display; prints the best of the rounds of each, the time per
# face and the ratio.
# Usage: move-faces.sh [rounds]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-$here/../build}
rounds=${1:-5}
best_batched=
best_immediate=
for ((i = 0; i < rounds; i++)); do
    read -r batched immediate _ < <(ZEL_DISPLAY=headless DISPLAY= "$build/zel" --cli "$here/view/move-faces.zel")
    best_batched=$(python3 -c "print(min(float('$batched'), float('${best_batched:-1e30}')))")
    best_immediate=$(python3 -c "print(min(float('$immediate'), float('${best_immediate:-1e30}')))")
done
python3 -c "
b, i = $best_batched, $best_immediate
print(f'1,000 faces moved with one show: {b:.4f} s ({b * 1e3:.1f} us a face); each at once: {i:.4f} s ({i * 1e3:.1f} us a face); ratio {i / b:.2f}')"
