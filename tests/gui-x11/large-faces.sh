#!/bin/sh
# Faces far larger than any screen on a real server (run under xvfb-run, given the program):
# a transparent box of 16000x16000 with a line and an opaque blue base of 12000x12000 with a
# red line, each in a panel. What the server shows is the window's own picture, pixel for
# pixel, with the blue and the lines where they are, before and after the base moves so that
# its far end shows; the process never holds a picture of a face's size (a gigabyte).
. "$(dirname "$0")/fixture.inc"

cat > large.zel <<'ZEL'
Zel []
win: layout [
	panel 300x200 [box 16000x16000 draw [pen red line-width 3 line 0x0 50x50]]
	panel 400x300 [b: base 12000x12000 blue draw [pen red line-width 5 line 0x0 100x100 line 11900x11900 12000x12000]]
]
win/text: "Large"
view/no-wait win
show-picture: func [name] [
	while [do-events/no-wait] []
	save rejoin [%own- name %.png] to image! win
	write rejoin [%ready- name] ""
	; the window stays until the shell has taken its picture
	loop 400 [if exists? rejoin [%taken- name] [exit] wait 0.05]
]
show-picture "first"
b/offset: b/offset - 11800x11800
show-picture "moved"
foreach line read/lines %/proc/self/status [
	if find/match line "VmHWM:" [write %peak.txt form first load skip line 6]
]
ZEL
start_script large
window_named Large
for name in first moved; do
    for _ in $(seq 100); do [ -f "ready-$name" ] && break; sleep 0.1; done
    [ -f "ready-$name" ] || fail "the script did not show the $name picture: $(cat large.err)"
    sleep 0.3
    import -window "$win" "shown-$name.png" || fail "no picture of the window"
    touch "taken-$name"
done
wait_program
[ "$status" = 0 ] || fail "the script ended with status $status: $(cat large.err)"

# The colour of a pixel of a picture, as 8-bit red,green,blue.
pixel() { convert "$1" -format "%[fx:int(255*p{$2}.r)],%[fx:int(255*p{$2}.g)],%[fx:int(255*p{$2}.b)]" info:; }
for name in first moved; do
    [ "$(identify -format %wx%h "shown-$name.png")" = "$(identify -format %wx%h "own-$name.png")" ] ||
        fail "the server's $name picture is $(identify -format %wx%h "shown-$name.png"), the window's $(identify -format %wx%h "own-$name.png")"
    differ=$(compare -metric AE -channel RGB "shown-$name.png" "own-$name.png" null: 2>&1 || true)
    [ "$differ" = 0 ] || fail "$differ pixels of the server's $name picture differ from the window's own"
done
# The panels lie at 10x10 and 320x10: the box's line from its corner, the base's colour,
# its red line from its corner and, once moved, at its far end.
for check in "first 35,35 255,0,0" "first 110,35 240,240,240" "first 350,40 255,0,0" "first 500,40 0,0,255" \
    "moved 35,35 255,0,0" "moved 480,170 255,0,0" "moved 350,40 0,0,255"; do
    set -- $check
    [ "$(pixel "shown-$1.png" "$2")" = "$3" ] || fail "the server's $1 picture is $(pixel "shown-$1.png" "$2") at $2, not $3"
done
peak=$(cat peak.txt)
echo "peak resident: $peak kB"
[ "$peak" -lt 262144 ] || fail "the process held $peak kB at its peak"
echo "passed"
