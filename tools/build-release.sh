#!/usr/bin/env bash
# Builds the interpreter for speed in build-rel/: a Release build (link-time optimisation)
# made twice, first counting its branches and calls while it runs the language tables, then
# laid out and inlined from those counts. The tables are the training run because they reach
# every part of the language, not one program's habits; their results are not checked here
# (./test.sh does that). Usage: tools/build-release.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(realpath -m "${1:-build-rel}")
profile=$dir/profile

cmake -G Ninja -B "$dir" -S . -DCMAKE_BUILD_TYPE=Release -DZEL_PROFILE=generate -DZEL_PROFILE_DIR="$profile"
rm -rf "$profile"
cmake --build "$dir" --target zel
training=$(mktemp -d)
trap 'rm -rf "$training"' EXIT
# Each table runs in its folder, as ctest runs it; those that write files get a fresh folder.
for table in tests/zel/*.zel; do
    (cd tests/zel && ZEL_TEST_DIR="$training/" HOME="$training" timeout 120 "$dir/zel" "$(basename "$table")" \
        > /dev/null 2>&1 || true)
done
cmake -B "$dir" -DZEL_PROFILE=use
cmake --build "$dir" --target zel
