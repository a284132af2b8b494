#!/bin/bash
# The console window on a headless display, driven by steps: 100,000 printed lines (their
# time, and the process's resident memory after the first and the last 50,000, which stays
# flat once the buffer is full), then the time of one repaint after a wheel notch, a page, a
# jump of the scroll bar's thumb and a key, each the best of 20; Alt+A then Ctrl+C over the
# full buffer, the best of 20; a paste of 1,000 lines, each run in turn. Usage: console.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-$here/../build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/console.steps" <<'STEPS'
eval rss: func [/local n] [parse find read %/proc/self/status "VmRSS:" ["VmRSS:" any [" " | tab] copy n to " " to end]  to integer! n]  reduce ["resident KB at the start:" rss]
eval t: now/precise  loop 50000 [print "a line of the console's output"]  m1: rss  'ok
eval loop 50000 [print "a line of the console's output"]  reduce ["100,000 prints:" round/to to float! difference now/precise t 0.01 "s; resident KB after 50,000 and 100,000:" m1 rss]
eval c: gui-console-ctx/console  term: gui-console-ctx/terminal  'ok
eval best: func [code /local t b] [b: 1e9 loop 20 [t: now/precise  do code  system/view/platform/redraw c  b: min b to float! difference now/precise t] round/to b * 1000 0.01]  'ok
eval reduce ["wheel notch ms:" best [term/scroll make event! [type: 'wheel picked: 1.0]]]
eval reduce ["page ms:" best [term/scroll make event! [type: 'scroll key: 'page-up]]]
eval reduce ["thumb jump ms:" best [term/scroll make event! [type: 'scroll key: 'track picked: 1000]]]
eval reduce ["key ms:" best [term/press-key make event! [type: 'key key: #"x"]]]
eval reduce ["Alt+A then Ctrl+C over" length? term/lines "lines, ms:" best [term/select-all  term/press-key make event! [type: 'key key: #"^C"]]  "characters copied:" length? read-clipboard]
eval write-clipboard rejoin collect [repeat i 1000 [keep rejoin ["n: " i newline]]]  t: now/precise  'ok
key ctrl+v
eval reduce ["1,000 lines pasted and run:" round/to to float! difference now/precise t 0.01 "s; the last waits, n is" n]
STEPS
cd "$work"
HOME="$work" ZEL_DISPLAY=headless ZEL_HEADLESS_STEPS="$work/console.steps" DISPLAY= "$build/zel" --gui
