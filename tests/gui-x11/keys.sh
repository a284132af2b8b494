#!/bin/sh
# Keys typed into a window on an X server (run under xvfb-run, given the program): a script
# whose untitled window appends each typed key to a file and closes on Return; xdotool types
# into it as a user would.
. "$(dirname "$0")/fixture.inc"

cat > keys.zel <<'ZEL'
Zel []
write %keys.txt ""
view make face! [type: 'window size: 200x100 actors: object [
	on-key: func [face event] [
		either event/key = #"^M" [unview] [write/append %keys.txt form event/key]
	]
]]
ZEL
timeout 30 "$zel" --cli keys.zel > keys.out 2> keys.err &
pid=$!
timeout 10 xdotool search --sync --name "Zel: untitled" > /dev/null || fail "no window named \"Zel: untitled\" within 10 s"
xdotool type --delay 50 ab
xdotool key Return
status=0
wait "$pid" || status=$?
pid=
[ "$status" = 0 ] || fail "the script ended with status $status: $(cat keys.err)"
[ ! -s keys.err ] || fail "the script wrote to stderr: $(cat keys.err)"
[ "$(cat keys.txt)" = "ab" ] || fail "the file held \"$(cat keys.txt)\""
echo "passed"
