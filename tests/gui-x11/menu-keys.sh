#!/bin/sh
# The keys that work a window's menu bar on an X server (run under xvfb-run, given the
# program) are the menu's: Return that chooses an item reaches neither the focused field (no
# `enter`) nor, after Tab, the focused button (no `click`); nor does its release.
. "$(dirname "$0")/fixture.inc"

cat > menu-keys.zel <<'ZEL'
Zel []
note: func [line [block!]] [write/append %events.txt append form reduce line newline]
win: layout [
	title "Menu keys"
	field 200 focus on-enter [note ["enter"]] on-key-up [if event/key = #"^M" [note ["key-up"]]]
	button "Button" [note ["click"]] on-key-up [if event/key = #"^M" [note ["key-up"]]]
]
win/menu: ["File" ["Choose" choose]]
win/actors: object [
	on-menu: func [face event] [note ["chosen" event/picked]]
	on-key: func [face event] [if event/key = #"q" [unview]]
]
write %events.txt ""
view win
ZEL
"$zel" --cli menu-keys.zel > menu-keys.out 2> menu-keys.err &
pid=$!
id=$(timeout 10 xdotool search --sync --name "^Menu keys\$" | head -n 1) || fail "no window named \"Menu keys\" within 10 s"
sleep 0.5

# Opens the bar's menu with the mouse and chooses its item with Down and Return, the
# given time.
choose() {
    xdotool mousemove --window "$id" 15 10 click 1
    sleep 0.5
    xdotool key Down Return
    for _ in $(seq 100); do [ "$(grep -c '^chosen' events.txt)" = "$1" ] && break; sleep 0.1; done
    sleep 0.5
}
choose 1
xdotool key Tab
sleep 0.3
choose 2
xdotool key q
status=0
wait "$pid" || status=$?
pid=
[ "$status" = 0 ] || fail "the script ended with status $status: $(cat menu-keys.err)"
[ "$(cat events.txt)" = "$(printf 'chosen choose\nchosen choose')" ] || fail "the keys went further than the menu: $(cat events.txt)"
echo "passed"
