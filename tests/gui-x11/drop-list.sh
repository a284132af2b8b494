#!/bin/sh
# A drop-list on an X server (run under xvfb-run, given the program): a click drops its list
# as a window of its own; a click outside the program's windows closes it unchanged (the
# program holds the pointer while the list is dropped); dropped again, a click on the second
# item chooses it, which the script writes to a file before it closes.
. "$(dirname "$0")/fixture.inc"

cat > drop.zel <<'ZEL'
Zel []
write %chosen.txt ""
view make face! [type: 'window size: 200x100 offset: 100x100 pane: reduce [
	make face! [type: 'drop-list size: 100x23 offset: 10x10 data: ["one" "two"] selected: 1
		actors: object [on-change: func [f e] [write/append %chosen.txt mold f/selected  unview]]]
]]
ZEL
timeout 30 "$zel" drop.zel > drop.out 2> drop.err &
pid=$!
win=$(timeout 10 xdotool search --sync --name "Zel: untitled" | head -1)
[ -n "$win" ] || fail "no window named \"Zel: untitled\" within 10 s"
xdotool mousemove --window "$win" 50 21 click 1
sleep 0.3
xdotool mousemove 700 700 click 1
sleep 0.3
xdotool mousemove --window "$win" 50 21 click 1
sleep 0.3
xdotool mousemove --window "$win" 50 57 click 1
status=0
wait "$pid" || status=$?
pid=
[ "$status" = 0 ] || fail "the script ended with status $status: $(cat drop.err)"
[ ! -s drop.err ] || fail "the script wrote to stderr: $(cat drop.err)"
[ "$(cat chosen.txt)" = "2" ] || fail "the file held \"$(cat chosen.txt)\""
echo "passed"
