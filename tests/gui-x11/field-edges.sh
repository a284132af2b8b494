#!/bin/sh
# Fields, areas and text lists on an X server (run under xvfb-run, given the program): on a
# white window each shows its sunken edge in the server's pixels, a grey frame with a dark
# line inside it at the top and left; a field with `no-border` shows its own colour up to
# the face's corner.
. "$(dirname "$0")/fixture.inc"

cat > edges.zel <<'ZEL'
Zel []
view/no-wait make face! [type: 'window text: "Edges" size: 240x200 offset: 100x100 color: 255.255.255 pane: reduce [
	make face! [type: 'field size: 100x24 offset: 10x10]
	make face! [type: 'area size: 100x60 offset: 10x50]
	make face! [type: 'text-list size: 100x60 offset: 10x120 data: ["a" "b"]]
	make face! [type: 'field size: 100x24 offset: 130x10 flags: [no-border] color: 200.220.240]
]]
; the window stays until the shell has taken its picture
loop 400 [if exists? %taken [quit] wait 0.05]
ZEL
start_script edges
window_named Edges
sleep 0.5
import -window "$win" edges.png || fail "no picture of the window"

# The colour of a pixel of the picture as R,G,B.
pixel() { convert edges.png -format "%[fx:int(255*p{$1,$2}.r)],%[fx:int(255*p{$1,$2}.g)],%[fx:int(255*p{$1,$2}.b)]" info:; }
frame=160,160,160 dark=105,105,105
for face in "10 10" "10 50" "10 120"; do
    set -- $face
    [ "$(pixel $(($1 + 50)) "$2")" = "$frame" ] || fail "the face at $1x$2 has no frame at its top: $(pixel $(($1 + 50)) "$2")"
    [ "$(pixel "$1" $(($2 + 20)))" = "$frame" ] || fail "the face at $1x$2 has no frame at its left: $(pixel "$1" $(($2 + 20)))"
    [ "$(pixel $(($1 + 50)) $(($2 + 1)))" = "$dark" ] || fail "the face at $1x$2 has no dark line at its top"
    [ "$(pixel $(($1 + 99)) $(($2 + 20)))" = "$frame" ] || fail "the face at $1x$2 has no frame at its right"
done
[ "$(pixel 130 10)" = "200,220,240" ] || fail "the field without a border has $(pixel 130 10) at its corner"

touch taken
wait_program
[ "$status" = 0 ] || fail "the script ended with status $status: $(cat edges.err)"
echo "passed"
