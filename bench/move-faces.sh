#!/bin/bash
# Times moving the 1,000 faces of one window: their offsets set with auto-sync off and one
# `show` (one update-view, a placement batch for the window), against each set updating its
# face at once, on a headless display; prints the best of the rounds of each, the time per
# face and the ratio.
# Usage: move-faces.sh [rounds]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
read -r b i < <("$here/view/best-pair.sh" "$here/view/move-faces.zel" "${1:-5}")
python3 -c "
b, i = $b, $i
print(f'1,000 faces moved with one show: {b:.4f} s ({b * 1e3:.1f} us a face); each at once: {i:.4f} s ({i * 1e3:.1f} us a face); ratio {i / b:.2f}')"
