#!/bin/sh
# What a window's flags tell the window manager (run under xvfb-run, given the program;
# openbox is started here): a window without `resize` takes the new size the script gives
# it, and the buttons and frame its flags leave out are left out of its motif hints.
. "$(dirname "$0")/fixture.inc"

start_openbox

cat > hints.zel <<'ZEL'
Zel []
settle: does [loop 20 [wait 0.05]]
windows: collect [
	foreach [title modes] [
		"Fixed" []
		"Sizing" [resize]
		"NoMin" [resize no-min]
		"NoMax" [resize no-max]
		"NoButtons" [resize no-buttons]
	] [
		keep view/no-wait make face! [type: 'window text: title size: 300x200 offset: 100x100 flags: modes]
	]
]
settle
fixed: windows/1
fixed/size: 420x260
settle
print mold fixed/size
print "ready"
wait 30
ZEL
timeout 60 "$zel" --cli hints.zel > hints.out 2> hints.err &
pid=$!
wait_for_line hints.out ready
[ "$(head -n 1 hints.out)" = "420x260" ] || fail "the fixed window's size read back $(head -n 1 hints.out)"

# The client window's size on the server, and its size hints.
window_of() { xdotool search --name "^$1\$" | head -n 1; }
geometry=$(xwininfo -id "$(window_of Fixed)" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}')
[ "$geometry" = "420x260" ] || fail "the fixed window is $geometry on the server"
xprop -id "$(window_of Fixed)" WM_NORMAL_HINTS | grep -q "minimum size: 420 by 260" ||
    fail "the fixed window's size hints are stale: $(xprop -id "$(window_of Fixed)" WM_NORMAL_HINTS)"

# The motif hints name the functions and decorations each window's flags leave it
# (functions: 2 resize, 4 move, 8 minimize, 16 maximize, 32 close; decorations: 2 border,
# 4 sizing frame, 8 title, 16 menu, 32 minimize, 64 maximize); openbox, which keeps every
# button whatever they say, offers to resize only the window that may be.
for row in "Fixed:0x3, 0x2c, 0x3a" "Sizing:0x3, 0x3e, 0x7e" "NoMin:0x3, 0x36, 0x5e" "NoMax:0x3, 0x2e, 0x3e" \
    "NoButtons:0x3, 0x6, 0xe"; do
    title=${row%%:*}
    hints=$(xprop -id "$(window_of "$title")" _MOTIF_WM_HINTS | sed -n 's/^_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = //p')
    [ "$hints" = "${row#*:}, 0x0, 0x0" ] || fail "the window $title has the motif hints \"$hints\""
done
resizes() { xprop -id "$(window_of "$1")" _NET_WM_ALLOWED_ACTIONS | grep -c "_NET_WM_ACTION_RESIZE" || true; }
[ "$(resizes Fixed)$(resizes Sizing)" = "01" ] || fail "openbox offers to resize: Fixed $(resizes Fixed), Sizing $(resizes Sizing)"

kill "$pid"
pid=
echo "passed"
