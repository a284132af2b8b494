#!/bin/sh
# The screens on an X server (run under xvfb-run on a screen of 1600x900, given the
# program): the GUI's start-up makes one screen face of the server's size at 96 DPI, and
# the primary screen's size is that size; a monitor added with xrandr while a window is open
# gives a second screen face.
. "$(dirname "$0")/fixture.inc"

cat > screens.zel <<'ZEL'
Zel []
system/view/platform/init
s: system/view/screens
print mold reduce [
	length? s s/1/offset s/1/size s/1/data system/view/metrics/dpi system/view/platform/get-screen-size 0
]
ZEL
status=0
out=$(timeout 30 "$zel" --cli screens.zel 2> screens.err) || status=$?
[ "$status" = 0 ] || fail "the script ended with status $status: $(cat screens.err)"
[ ! -s screens.err ] || fail "the script wrote to stderr: $(cat screens.err)"
[ "$out" = "[1 0x0 1600x900 1.0 96 1600x900]" ] || fail "the screens were $out"
cat > follow.zel <<'ZEL'
Zel []
view/no-wait make face! [type: 'window text: "Follower" size: 200x100 offset: 100x100]
seen: none
loop 400 [
	now: collect [foreach s system/view/screens [keep/only reduce [s/offset s/size]]]
	if now <> seen [print mold seen: now]
	if 2 = length? seen [break]
	wait 0.05
]
ZEL
timeout 60 "$zel" --cli follow.zel > follow.out 2> follow.err &
pid=$!
wait_for_line follow.out "1600x900"
xrandr --setmonitor Right 800/211x900/238+800+0 none > /dev/null
# in the server's order: it names no primary monitor
wait_for_line follow.out "\[\[800x0 800x900\] \[0x0 1600x900\]\]"
wait_program
[ "$status" = 0 ] || fail "the script following the monitors ended with status $status: $(cat follow.err)"
xrandr --delmonitor Right > /dev/null
echo "passed"
