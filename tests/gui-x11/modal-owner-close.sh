#!/bin/sh
# The close button that openbox draws on the frame of a window disabled by a modal window
# (run under xvfb-run, given the program): the window stays, and so does the modal window,
# which still takes keys and closes on Escape; enabled again, the window closes from the same
# button and the program ends.
. "$(dirname "$0")/fixture.inc"

cat > owner.zel <<'ZEL'
Zel []
note: func [line [block!]] [write/append %events.txt append form reduce line newline]
main: layout [
	title "Owner"
	size 300x150
	button "Open" [
		dialog: layout [title "Dialog" f: field 200 focus]
		dialog/actors: object [
			on-key: func [face event] [if event/key = #"^[" [note ["typed" f/text] unview/only face]]
		]
		note ["open"]
		view/flags dialog 'modal
		note ["closed"]
	]
]
main/offset: 100x100
write %events.txt ""
view main
note ["end"]
ZEL
start_openbox
"$zel" --cli owner.zel > owner.out 2> owner.err &
pid=$!
main=$(timeout 10 xdotool search --sync --name "^Owner\$" | head -n 1) || fail "no window named Owner within 10 s"
sleep 0.5

# A click on the close button at the right end of the window's title bar, above its client
# area.
close_main() {
    xdotool mousemove --window "$main" 0 0
    eval "$(xdotool getmouselocation --shell)"
    xdotool mousemove $((X + 289)) $((Y - 11)) click 1
}

xdotool mousemove --window "$main" 30 20 click 1
wait_for_line events.txt "^open\$"
timeout 10 xdotool search --sync --onlyvisible --name "^Dialog\$" > /dev/null || fail "no dialog within 10 s"
sleep 0.5
close_main
sleep 1
kill -0 "$pid" 2>/dev/null || fail "the program ended: $(cat events.txt)"
xdotool search --onlyvisible --name "^Owner\$" > /dev/null || fail "the disabled window was closed: $(cat events.txt)"
xdotool search --onlyvisible --name "^Dialog\$" > /dev/null || fail "the dialog was closed: $(cat events.txt)"
xdotool type --delay 50 abc
xdotool key Escape
wait_for_line events.txt "^closed\$"
grep -q "^typed abc\$" events.txt || fail "the dialog did not take the keys: $(cat events.txt)"
sleep 0.5
close_main
status=0
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program still runs after its window was closed: $(cat events.txt)"
wait "$pid" || status=$?
pid=
[ "$status" = 0 ] || fail "the script ended with status $status: $(cat owner.err)"
grep -q "^end\$" events.txt || fail "view did not return: $(cat events.txt)"
echo "passed"
