#!/bin/bash
# Zel's views against Tk 8.6's (Debian's `wish`), on one Xvfb of its own at 96 DPI: each task
# of bench/tk/ is a .zel run by build/zel (its window shown with `view`, quitting once the
# event loop has drained the last change to the screen) and a .tcl run by wish (`update`
# then `exit`; a change in a loop is drawn by `update idletasks`), with the same counts,
# kinds of widgets and window size. The two run interleaved, round after round; per task
# the medians (lowest-highest) of the whole process's CPU seconds (user + sys), wall
# seconds and peak memory (MB), and zel/Tk ratios.
# Needs `apt-get install tk8.6`.
# Usage: tk.sh [rounds [task...]]   (5 rounds of every task by default)
#   tasks: startup buttons form text-list draw resize
set -eu
here=$(cd "$(dirname "$0")" && pwd)
zel=${ZEL:-$here/../build/zel}
rounds=${1:-5}
shift || true
tasks=("$@")
[ ${#tasks[@]} -gt 0 ] || tasks=(startup buttons form text-list draw resize)
command -v wish > /dev/null || { echo "tk.sh needs wish: apt-get install tk8.6" >&2; exit 1; }
work=$(mktemp -d)
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME="$work"
unset ZEL_DISPLAY

display=:$((200 + RANDOM % 700))
Xvfb "$display" -screen 0 1280x1024x24 -dpi 96 -nolisten tcp > "$work/xvfb.log" 2>&1 &
server=$!
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo > /dev/null 2>&1 && break; sleep 0.1; done

# Appends "wall user sys peak-KB" of one run to the file named first; a failed run stops
# the bench with what it wrote.
timed() {
    local out=$1
    shift
    if ! /usr/bin/time -f "%e %U %S %M" -a -o "$out" "$@" > "$work/run.log" 2>&1; then
        echo "failed: $*" >&2
        cat "$work/run.log" >&2
        exit 1
    fi
}
for round in $(seq "$rounds"); do
    for task in "${tasks[@]}"; do
        timed "$work/$task.zel.txt" "$zel" "$here/tk/$task.zel"
        timed "$work/$task.tk.txt" wish "$here/tk/$task.tcl"
    done
    echo "round $round of $rounds done" >&2
done

# "median lowest highest" of one figure of a file of runs: cpu, wall or mb.
figure() {
    awk -v f="$2" '{ print (f == "cpu" ? $2 + $3 : f == "wall" ? $1 : $4 / 1024) }' "$1" | sort -g |
        awk '{ v[NR] = $1 } END { printf "%.3f %.3f %.3f\n", v[int((NR + 1) / 2)], v[1], v[NR] }'
}
echo "medians of $rounds rounds (lowest-highest)"
printf '%-10s %-5s %-22s %-22s %-22s\n' task who "cpu s" "wall s" "peak MB"
for task in "${tasks[@]}"; do
    declare -A med=()
    for who in zel tk; do
        line=$(printf '%-10s %-5s' "$task" "$who")
        for f in cpu wall mb; do
            read -r m lo hi < <(figure "$work/$task.$who.txt" $f)
            med[$who.$f]=$m
            line+=$(printf ' %-22s' "$m ($lo-$hi)")
        done
        echo "$line"
    done
    ratio() { awk -v a="${med[zel.$1]}" -v b="${med[tk.$1]}" 'BEGIN { printf (b > 0 ? "%.2fx" : "-"), a / b }'; }
    printf '%-10s %-5s %-22s %-22s %-22s\n' "$task" zel/tk "$(ratio cpu)" "$(ratio wall)" "$(ratio mb)"
done
