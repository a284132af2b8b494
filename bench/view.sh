#!/bin/bash
# Times the GUI engine's change handlers over the backend stub of the tests: 100,000 text
# sets on a shown face, a base and a field (whose text also becomes its value). The stub's
# handles need ZEL_TEST_ROUTINES=1. Usage: view.sh [rounds]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
zel=${ZEL:-$here/../build/zel}
rounds=${1:-5}
for type in base field; do
    for ((i = 0; i < rounds; i++)); do
        ZEL_TEST_ROUTINES=1 "$zel" "$here/view/text-sets.zel" "$type"
    done
done
