#!/bin/bash
# Times each bench/*.zel program under build/zel beside its counterparts: bench/python/
# under the python3 on the PATH and under Debian's /usr/bin/python3, and bench/lua/ under
# lua5.4 when it is installed. Each round runs every program once under every interpreter,
# one after the other, so that the machine's load falls on all of them alike; a time is the
# median of the rounds' CPU seconds (user + sys) of the whole process, and a second table gives
# their lowest and highest, the spread. An empty script gives
# each interpreter's start-up, which the "compute" ratios subtract. Peak memory is the median
# of the rounds' maximum resident sizes. A program whose output differs from zel's under an
# interpreter is listed with both outputs (the compress program prints its sizes this way).
# A program that reads standard input has beside it bench/stdin/<name>.py, which writes that
# input; it is made once and piped into every run of the program.
# Usage: run.sh [rounds] [program...] (all bench/*.zel programs when none is named)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
zel=${ZEL:-$here/../build/zel}
# The GUI engine's programs run over the tests' backend stub, whose handles come from a
# routine that exists only when ZEL_TEST_ROUTINES=1 is set at start-up.
export ZEL_TEST_ROUTINES=1
rounds=${1:-5}
shift $(($# > 0 ? 1 : 0))
empty=$(mktemp -d)
trap 'rm -rf "$empty"' EXIT
printf 'Zel []\n' > "$empty/(start-up).zel"
: > "$empty/(start-up).py"
: > "$empty/(start-up).lua"

# The interpreters: a label, the command, the folder of its programs, their extension.
labels=(zel py py-deb)
commands=("$zel" python3 /usr/bin/python3)
folders=("$here" "$here/python" "$here/python")
extensions=(zel py py)
if command -v lua5.4 > /dev/null; then
    labels+=(lua)
    commands+=(lua5.4)
    folders+=("$here/lua")
    extensions+=(lua)
fi

describe() {
    local build
    build=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$(dirname "$zel")/CMakeCache.txt" 2> /dev/null || true)
    printf '%-7s %s\n' zel: "$zel (${build:-unknown} build of $(git -C "$here" describe --always --dirty 2> /dev/null || echo '?'))"
    for k in 1 2; do
        printf '%-7s %s running %s\n' "${labels[$k]}:" "$(command -v "${commands[$k]}")" \
            "$("${commands[$k]}" -c 'import sys; print(sys.executable, sys.version.split()[0])')"
    done
    if [ "${#labels[@]}" -gt 3 ]; then
        printf '%-7s %s\n' lua: "$(command -v lua5.4), $(lua5.4 -v 2>&1)"
    else
        printf '%-7s %s\n' lua: "lua5.4 not installed"
    fi
    echo "CPU seconds (user + sys) of the whole process, median of $rounds rounds; compute = start-up subtracted from both."
}

# One run: its CPU seconds and its peak resident size in MB, on one line; its output goes to
# the file named first. The CPU time is the child's own, from wait4: the kernel keeps it to
# the microsecond, where /usr/bin/time prints it in steps of 10 ms, as long as a short
# program's whole run. The peak size comes from /usr/bin/time, which starts the program
# from its own small process: a process keeps across exec the peak of what it was before,
# so a program started straight from this python would read at least python's own size.
measure() {
    local out=$1
    shift
    local sizes
    sizes=$(mktemp)
    /usr/bin/python3 -c '
import os, sys
try:
    pid = os.posix_spawnp("/usr/bin/time", ["/usr/bin/time", "-q", "-f", "%M", "-o", sys.argv[1]] + sys.argv[2:], os.environ)
    _, _, usage = os.wait4(pid, 0)
    with open(sys.argv[1]) as f:
        peak = int(f.read().split()[-1])
    os.write(3, b"%.4f %.1f\n" % (usage.ru_utime + usage.ru_stime, peak / 1024))
except (OSError, ValueError, IndexError):
    os.write(3, b"0 0\n")
' "$sizes" "$@" 3>&1 > "$out" 2> /dev/null
    rm -f "$sizes"
}

median() { printf '%s\n' "$@" | sort -g | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }
# The lowest and highest of the rounds, as "low-high".
spread() { printf '%s\n' "$@" | sort -g | awk 'NR == 1 { low = $1 } { high = $1 } END { print low "-" high }'; }

# The script of program `name` for interpreter k, or nothing when it has none.
script_of() {
    local name=$1 k=$2 dir=${folders[$2]}
    [ "$name" = "(start-up)" ] && dir=$empty
    local file="$dir/$name.${extensions[$k]}"
    [ -f "$file" ] && echo "$file"
    return 0
}

names=("(start-up)")
if [ $# -gt 0 ]; then
    names+=("$@")
else
    for script in "$here"/*.zel; do names+=("$(basename "$script" .zel)"); done
fi

for name in "${names[@]}"; do
    [ -f "$here/stdin/$name.py" ] && /usr/bin/python3 "$here/stdin/$name.py" > "$empty/$name.stdin"
done
# The standard input of program $1: the input made for it, else none.
input_of() { cat "$empty/$1.stdin" 2> /dev/null || true; }

declare -A times memories outputs
for round in $(seq "$rounds"); do
    for name in "${names[@]}"; do
        for k in "${!labels[@]}"; do
            file=$(script_of "$name" "$k")
            [ -z "$file" ] && continue
            read -r seconds megabytes < <(input_of "$name" | measure "$empty/output" "${commands[$k]}" "$file")
            times[$name,$k]+="$seconds "
            memories[$name,$k]+="$megabytes "
            [ "$round" = 1 ] && outputs[$name,$k]=$(cat "$empty/output")
        done
    done
done

declare -A median_of memory_of
for name in "${names[@]}"; do
    for k in "${!labels[@]}"; do
        # shellcheck disable=SC2086
        [ -n "${times[$name,$k]:-}" ] && median_of[$name,$k]=$(median ${times[$name,$k]}) \
            && memory_of[$name,$k]=$(median ${memories[$name,$k]})
    done
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }
less() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a - b }'; }

# The head of a table: the program column, one per interpreter, then zel's over each other's.
table_head() {
    printf '%-16s' program
    for label in "${labels[@]}"; do printf ' %8s' "$label"; done
    for label in "${labels[@]:1}"; do printf ' %11s' "zel/$label"; done
}

# A program's figures in the table named by $1 (median_of or memory_of): one per
# interpreter, then zel's over each other's.
row_figures() {
    local -n of=$1
    local k o
    for k in "${!labels[@]}"; do printf ' %8s' "${of[$2,$k]:--}"; done
    for k in "${!labels[@]}"; do
        [ "$k" = 0 ] && continue
        o=${of[$2,$k]:-}
        printf ' %11s' "$([ -n "$o" ] && ratio "${of[$2,0]}" "$o" || echo -)"
    done
}

describe
table_head
for label in "${labels[@]:1}"; do printf ' %11s' "compute/$label"; done
echo
for name in "${names[@]}"; do
    printf '%-16s' "$name"
    row_figures median_of "$name"
    z=${median_of[$name,0]}
    for k in "${!labels[@]}"; do
        [ "$k" = 0 ] && continue
        o=${median_of[$name,$k]:-}
        if [ -n "$o" ] && [ "$name" != "(start-up)" ]; then
            printf ' %11s' "$(ratio "$(less "$z" "${median_of["(start-up)",0]}")" "$(less "$o" "${median_of["(start-up)",$k]}")")"
        else
            printf ' %11s' -
        fi
    done
    echo
done

echo "CPU seconds of the whole process, lowest-highest of $rounds rounds"
printf '%-16s' program
for label in "${labels[@]}"; do printf ' %15s' "$label"; done
echo
for name in "${names[@]}"; do
    printf '%-16s' "$name"
    for k in "${!labels[@]}"; do
        # shellcheck disable=SC2086
        printf ' %15s' "$([ -n "${times[$name,$k]:-}" ] && spread ${times[$name,$k]} || echo -)"
    done
    echo
done

echo "Peak memory (MB, maximum resident size), median of $rounds rounds"
table_head
echo
for name in "${names[@]}"; do
    printf '%-16s' "$name"
    row_figures memory_of "$name"
    echo
done

# Pairs of zel programs that differ in one thing: the first's time over the second's.
pairs=("tail-return tail-value a function ending in 'return x' over one ending in 'x'"
    "hash-head block-head head insert and remove on a hash! over the same on a block"
    "fib-return fib-branch fib leaving by 'return' from inside 'if' over fib by 'either'"
    "break-if break-condition short loops left by 'break' from inside 'if' over the same ended by their condition")
z0=${median_of["(start-up)",0]}
for pair in "${pairs[@]}"; do
    read -r one other text <<< "$pair"
    if [ -n "${median_of[$one,0]:-}" ] && [ -n "${median_of[$other,0]:-}" ]; then
        echo "zel, $text: $(ratio "${median_of[$one,0]}" "${median_of[$other,0]}")" \
            "(compute $(ratio "$(less "${median_of[$one,0]}" "$z0")" "$(less "${median_of[$other,0]}" "$z0")"))"
    fi
done

for name in "${names[@]}"; do
    for k in "${!labels[@]}"; do
        [ "$k" = 0 ] || [ -z "${median_of[$name,$k]:-}" ] && continue
        if [ "${outputs[$name,$k]}" != "${outputs[$name,0]}" ]; then
            printf '%s: zel printed %s; %s printed %s\n' "$name" "$(head -c 200 <<< "${outputs[$name,0]}")" \
                "${labels[$k]}" "$(head -c 200 <<< "${outputs[$name,$k]}")"
        fi
    done
done
