#!/bin/bash
# Times the GUI engine's change handlers over the backend stub of the tests: 100,000 text
# sets on a shown face, a base and a field (whose text also becomes its value). Each run
# prints the loop's real time, then the CPU seconds (user + sys) of the whole process, which
# a loaded machine disturbs less. The stub's handles need ZEL_TEST_ROUTINES=1.
# Usage: view.sh [rounds]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
zel=${ZEL:-$here/../build/zel}
rounds=${1:-5}
TIMEFORMAT='    process CPU: %3U s user + %3S s sys'
for type in base field; do
    for ((i = 0; i < rounds; i++)); do
        time ZEL_TEST_ROUTINES=1 "$zel" "$here/view/text-sets.zel" "$type"
    done
done
