#!/bin/bash
# Times 100,000 calls of the platform's size-text on a headless display (a text face, which
# measures as DrawText does, and a base face, laid out as it paints) against 100,000
# GetTextExtentPoint32 calls from C++ in the same font, and prints the ratios. The best of
# the rounds counts on each side. Usage: size-text.sh [rounds]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-$here/../build}
rounds=${1:-5}
native=$("$build/bench/size_text_bench")
echo "GetTextExtentPoint32 x 100,000: $native s"
for type in text base; do
    best=
    for ((i = 0; i < rounds; i++)); do
        s=$(ZEL_DISPLAY=headless DISPLAY= "$build/zel" --cli "$here/view/size-text.zel" "$type")
        best=$(python3 -c "print(min(float('$s'), float('${best:-1e30}')))")
    done
    echo "size-text ($type face) x 100,000: $best s, ratio $(python3 -c "print(round($best / $native, 2))")"
done
