#!/bin/sh
# Window positions under a window manager (run under xvfb-run, given the program; openbox is
# started here): a window's offset set before and after it is shown reads back the same
# once the window manager has framed the window, and the console window, started and quit
# again and again, keeps the position it saved.
. "$(dirname "$0")/fixture.inc"

start_openbox

# Each offset is read after the window manager's moves have come in.
cat > place.zel <<'ZEL'
Zel []
settle: does [loop 20 [wait 0.05]]
win: make face! [type: 'window text: "Placed" size: 300x200 offset: (300, 200)]
view/no-wait win
settle
print mold win/offset
win/offset: (420, 260)
settle
print mold win/offset
unview win
ZEL
status=0
out=$(timeout 30 "$zel" --cli place.zel 2> place.err) || status=$?
[ "$status" = 0 ] || fail "the script ended with status $status: $(cat place.err)"
[ "$out" = "$(printf '(300, 200)\n(420, 260)')" ] || fail "the offsets read back were $(echo $out)"

config="$HOME/.zel/Zel-Console/console-cfg.zel"
positions=
for start in 1 2 3; do
    start_console
    sleep 0.5
    quit_console
    positions="$positions $(sed -n 's/^win-pos: //p' "$config")"
done
[ "$positions" = " (200, 200) (200, 200) (200, 200)" ] || fail "the console saved the positions$positions"
echo "passed"
