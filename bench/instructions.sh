#!/bin/bash
# Counts the instructions each bench/*.zel program executes past start-up under build/zel,
# beside its counterparts under Debian's /usr/bin/python3 (bench/python/) and lua5.4
# (bench/lua/), by callgrind. A count is exact and does not move with the machine's load,
# where a time does; start-up is each interpreter's count on an empty script, subtracted.
# Usage: instructions.sh program... (names without folder or extension)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
zel=${ZEL:-$here/../build/zel}
export ZEL_TEST_ROUTINES=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'Zel []\n' > "$work/empty.zel"
: > "$work/empty.py"
: > "$work/empty.lua"

labels=(zel py-deb lua)
commands=("$zel" /usr/bin/python3 lua5.4)
folders=("$here" "$here/python" "$here/lua")
extensions=(zel py lua)

# The instructions one run of a command executes, from callgrind's summary.
count() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 > /dev/null \
        | sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'
}

declare -A startup
for k in "${!labels[@]}"; do
    command -v "${commands[$k]}" > /dev/null && startup[$k]=$(count "${commands[$k]}" "$work/empty.${extensions[$k]}")
done

printf '%-18s' "program"
for label in "${labels[@]}"; do printf ' %14s' "$label"; done
for label in "${labels[@]:1}"; do printf ' %11s' "zel/$label"; done
echo "   (millions of instructions past start-up)"
for name in "$@"; do
    declare -A of=()
    printf '%-18s' "$name"
    for k in "${!labels[@]}"; do
        file=${folders[$k]}/$name.${extensions[$k]}
        if [ -n "${startup[$k]:-}" ] && [ -f "$file" ]; then
            of[$k]=$(($(count "${commands[$k]}" "$file") - startup[$k]))
            printf ' %14s' "$(awk -v n="${of[$k]}" 'BEGIN { printf "%.1f", n / 1e6 }')"
        else
            printf ' %14s' -
        fi
    done
    for k in 1 2; do
        if [ -n "${of[$k]:-}" ]; then
            printf ' %11s' "$(awk -v a="${of[0]}" -v b="${of[$k]}" 'BEGIN { printf "%.2f", a / b }')"
        else
            printf ' %11s' -
        fi
    done
    echo
    unset of
done
