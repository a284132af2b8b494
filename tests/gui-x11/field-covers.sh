#!/bin/sh
# What the server shows of fields whose texts change is the window's own picture, pixel for
# pixel (run under xvfb-run, given the program): a field's change is composed from the field
# alone only where nothing lies above it. Here a base lies over part of one field, another
# field sits in a panel and a third reaches past its panel's edge, a fourth holds a base of
# its own, and each text changes many times before the shell takes the server's picture.
. "$(dirname "$0")/fixture.inc"

cat > covers.zel <<'ZEL'
Zel []
win: make face! [type: 'window text: "Covers" size: 300x200 offset: 100x100 color: 255.255.255 pane: reduce [
	a: make face! [type: 'field size: 120x24 offset: 10x10]
	make face! [type: 'base size: 40x40 offset: 100x0 color: 200.40.40]
	make face! [type: 'panel size: 150x80 offset: 10x60 color: 180.200.220 pane: reduce [
		b: make face! [type: 'field size: 100x24 offset: 10x10]
		c: make face! [type: 'field size: 100x24 offset: 90x50]
	]]
	d: make face! [type: 'field size: 120x24 offset: 170x150 pane: reduce [
		make face! [type: 'base size: 12x12 offset: 60x4 color: 40.160.40]
	]]
]]
view/no-wait win
repeat i 50 [
	foreach f reduce [a b c d] [f/text: rejoin ["text " i * 7]]
	while [do-events/no-wait] []
]
save %own.png to image! win
write %ready ""
; the window stays until the shell has taken its picture
loop 400 [if exists? %taken [quit] wait 0.05]
ZEL
start_script covers
window_named Covers
for _ in $(seq 100); do [ -f ready ] && break; sleep 0.1; done
[ -f ready ] || fail "the script did not finish its changes: $(cat covers.err)"
sleep 0.3
import -window "$win" shown.png || fail "no picture of the window"
touch taken
wait_program
[ "$status" = 0 ] || fail "the script ended with status $status: $(cat covers.err)"

[ "$(identify -format %wx%h shown.png)" = "$(identify -format %wx%h own.png)" ] ||
    fail "the server's picture is $(identify -format %wx%h shown.png), the window's $(identify -format %wx%h own.png)"
# The window's own picture has an alpha channel the server's has not: the colours count.
differ=$(compare -metric AE -channel RGB shown.png own.png null: 2>&1 || true)
[ "$differ" = 0 ] || fail "$differ pixels of the server's picture differ from the window's own"
echo "passed"
