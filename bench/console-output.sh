#!/bin/bash
# The console window's output against xterm's, on one Xvfb of its own: N printed lines, and M
# progress dots written one `prin` at a time, each in zel's console window (`zel --gui`) and
# in an xterm running Debian's python3 that prints the same (a flush after every dot), and
# the lines also against `xterm -e seq N`, interleaved round after round; wall and CPU
# seconds and peak resident megabytes of each process, medians with their lowest and
# highest. Then where the console window's memory goes, with one line shown and after the
# N lines, and xterm's after the N lines. Then a screenshot of the console window left open
# after N lines, to see its last line shown. Then the console window after the dots, its
# prompt on the dots' line: the time from a typed key's arrival in the console face to the
# end of the repaint that shows it, in milliseconds, as the window logs it for keys typed
# with xdotool.
# Usage: console-output.sh [lines [dots [rounds]]]   (defaults 100000 40000 5)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-$here/../build}
zel=$build/zel
lines=${1:-100000}
dots=${2:-40000}
rounds=${3:-5}
work=$(mktemp -d)
server=
console=
trap '[ -z "$console" ] || kill "$console" 2>/dev/null || true; [ -z "$server" ] || kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
export HOME="$work"
unset ZEL_DISPLAY

display=:$((200 + RANDOM % 700))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp > xvfb.log 2>&1 &
server=$!
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo > /dev/null 2>&1 && break; sleep 0.1; done

cat > lines.zel <<ZEL
Zel []
repeat i $lines [print ["line" i "of the output"]]
quit
ZEL
cat > dots.zel <<ZEL
Zel []
loop $dots [prin "."]
quit
ZEL
cat > lines.py <<PY
for i in range(1, $lines + 1): print("line", i, "of the output")
PY
cat > dots.py <<PY
import sys
for i in range($dots):
    sys.stdout.write(".")
    sys.stdout.flush()
PY

# Wall, user and system seconds of a command, appended to the file named first. A command
# that fails ends the bench, which says which one, its status and the end of its output.
timed() {
    local out=$1
    shift
    /usr/bin/time -f "%e %U %S %M" -a -o "$out" "$@" > failed.log 2>&1 || {
        echo "failed: $* ($(grep -m 1 'status' "$out"))" >&2
        tail -n 5 failed.log >&2
        exit 1
    }
}
for round in $(seq "$rounds"); do
    timed zel-lines.txt "$zel" --gui lines.zel
    timed xterm-lines.txt xterm -e /usr/bin/python3 lines.py
    timed seq-lines.txt xterm -e seq "$lines"
    timed zel-dots.txt "$zel" --gui dots.zel
    timed xterm-dots.txt xterm -e /usr/bin/python3 dots.py
    echo "round $round of $rounds done" >&2
done

# Median, lowest and highest of a column of a file of times.
spread() { sort -n -k "$2" "$1" | awk -v k="$2" '{v[NR] = $k} END {printf "%.2f (%.2f-%.2f)", v[int((NR + 1) / 2)], v[1], v[NR]}'; }
cpu() { awk '{print $1, $2 + $3}' "$1" > "$1.cpu"; spread "$1.cpu" 2; }
mb() { awk '{print $1, $4 / 1024}' "$1" > "$1.mb"; spread "$1.mb" 2; }
echo "medians of $rounds rounds, seconds and MB (lowest-highest)"
printf "%-30s %-22s %-22s %-22s\n" "" "wall" "cpu" "peak MB"
row() { printf "%-30s %-22s %-22s %-22s\n" "$1" "$(spread "$2" 1)" "$(cpu "$2")" "$(mb "$2")"; }
row "zel: $lines lines" zel-lines.txt
row "xterm python3: $lines lines" xterm-lines.txt
row "xterm seq: $lines lines" seq-lines.txt
row "zel: $dots prin dots" zel-dots.txt
row "xterm python3: $dots prin dots" xterm-dots.txt

# Where the console's memory goes, with one line shown and after the lines: its peak and
# present resident size, split into mapped files (the program, its libraries, fonts) and
# anonymous memory (the collector's frames, the C heap, pixel surfaces), its proportional
# and private sizes (a library page shared with other processes counts a share in the
# first, not at all in the second: on a desktop, where other programs map the same
# libraries, these fall; here nothing else maps them), and the collector's series frames
# with the bytes in them after a collection (live buffers, and the dead space left before
# buffers a collection had to keep in place). Then xterm's, the same figures after the same
# lines, with its default scrollback (1024 lines) and with the console's (10000).
cat > memory.zel <<'ZEL'
Zel []
n: to integer! system/script/args
either n = 0 [print "one line"] [repeat i n [print ["line" i "of the output"]]]
recycle
info: stats/info
used: 0
foreach frame info/2 [used: used + frame/2]
write %printed.txt rejoin [length? info/2 " series frames, " round/to used / 1048576 0.01 " MB in them"]
ZEL
# A process's resident sizes in MB: peak, present, anonymous, mapped files, proportional
# and private.
resident() {
    awk '/^(VmHWM|VmRSS|RssAnon|RssFile):/ {printf "%s %.1f  ", $1, $2 / 1024}' "/proc/$1/status"
    awk '/^Pss:/ {printf "Pss: %.1f  ", $2 / 1024} /^Private_(Clean|Dirty):/ {p += $2} END {printf "Private: %.1f  ", p / 1024}' "/proc/$1/smaps_rollup"
}
# The console's resident sizes in MB, then what the collector wrote, after the script given.
console_memory() {
    rm -f printed.txt
    "$zel" --gui --catch memory.zel "$1" > memory.out 2>&1 &
    console=$!
    for _ in $(seq 600); do [ -f printed.txt ] && break; sleep 0.1; done
    sleep 1
    resident "$console"
    cat printed.txt
    echo
    kill "$console"
    console=
}
echo "console with one line:   $(console_memory 0)"
echo "console after $lines lines: $(console_memory "$lines")"
# xterm's after the lines, kept open once python3 has printed them.
xterm_memory() {
    rm -f printed.txt
    xterm -sl "$1" -hold -e /bin/sh -c "/usr/bin/python3 lines.py; : > printed.txt" > /dev/null 2>&1 &
    console=$!
    for _ in $(seq 600); do [ -f printed.txt ] && break; sleep 0.1; done
    sleep 1
    resident "$console"
    kill "$console"
    console=
}
echo "xterm after $lines lines: $(xterm_memory 1024)"
echo "xterm -sl 10000 after $lines lines: $(xterm_memory 10000)"

# The last line shown: the console stays open after the lines; once it has painted, a
# screenshot of its window (console-last.png, kept when SHOTS names a folder) and the
# console's own rows in view.
cat > last.zel <<ZEL
Zel []
repeat i $lines [print ["line" i "of the output"]]
write %printed.txt "done"
ZEL
rm -f printed.txt
"$zel" --gui --catch last.zel > last.out 2>&1 &
console=$!
for _ in $(seq 600); do [ -f printed.txt ] && break; sleep 0.1; done
sleep 1
id=$(xdotool search --sync --name "Zel Console" | head -n 1)
import -window "$id" console-last.png 2> /dev/null || xwd -id "$id" -out console-last.xwd
[ -n "${SHOTS:-}" ] && cp console-last.* "$SHOTS"/ 2> /dev/null
kill "$console"
console=
echo "screenshot after $lines lines taken (SHOTS=folder keeps it)"

# The key echo: the script logs, for each key, the milliseconds from the key actor's call to
# the end of the paint that follows it, then stays in the console (--catch).
cat > echo.zel <<ZEL
Zel []
loop $dots [prin "."]
key-at: none
face: gui-console-ctx/console
terminal-key: :face/actors/on-key
terminal-drawing: :face/actors/on-drawing
face/actors/on-key: func [face event] [
    key-at: now/precise
    terminal-key face event
]
face/actors/on-drawing: func [face event] [
    terminal-drawing face event
    if key-at [
        write/append %echo.txt rejoin [1000 * to float! difference now/precise key-at newline]
        key-at: none
    ]
]
write %ready.txt "ready"
ZEL
"$zel" --gui --catch echo.zel > console.out 2>&1 &
console=$!
for _ in $(seq 600); do [ -f ready.txt ] && break; sleep 0.1; done
[ -f ready.txt ] || { echo "the console did not finish the dots: $(cat console.out)"; exit 1; }
id=$(xdotool search --sync --name "Zel Console" | head -n 1)
xdotool windowfocus --sync "$id" 2> /dev/null || true
sleep 0.5
for _ in $(seq 20); do
    xdotool type x
    sleep 0.3
done
for _ in $(seq 600); do [ -f echo.txt ] && [ "$(wc -l < echo.txt)" -ge 20 ] && break; sleep 0.1; done
kill "$console"
console=
awk '{print 0, $1}' echo.txt > echo.col
echo "key echo after $dots dots, ms over $(wc -l < echo.txt) keys: $(spread echo.col 2)"
