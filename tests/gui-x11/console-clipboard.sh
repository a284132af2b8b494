#!/bin/sh
# The console window's clipboard on an X server (run under xvfb-run, given the program): a
# line dragged over and copied with Ctrl+C is what xclip reads; two lines that xclip holds,
# pasted with Ctrl+V, run one after the other, the last once Enter is pressed.
. "$(dirname "$0")/fixture.inc"
owner=
on_exit() { [ -z "$owner" ] || kill "$owner" 2>/dev/null || true; }
wait_for() { for _ in $(seq 100); do [ -s "$1" ] && return 0; sleep 0.1; done; return 1; }

start_console
# The line to copy is the fifth, under the banner's three and the prompt's; the console
# tells where its rows lie in the window.
xdotool type --delay 20 'print "selected text"'
xdotool key Return
# (the menu bar above the client area takes what the window has more than the client)
xdotool type --delay 20 't: gui-console-ctx/terminal  write %rows.txt form reduce [t/line-h  t/pad-left  t/scroll-y  gui-console-ctx/win/size/y]'
xdotool key Return
wait_for rows.txt || fail "the console wrote no rows.txt: $(cat console.err)"
read -r line_h pad scroll_y client_h < rows.txt || true
window_h=$(xdotool getwindowgeometry --shell "$id" | sed -n 's/^HEIGHT=//p')
y=$((window_h - client_h + 4 * line_h + line_h / 2 + scroll_y))
xdotool mousemove --window "$id" "$pad" "$y" mousedown 1
xdotool mousemove --window "$id" 400 "$y"
sleep 0.2
xdotool mouseup 1
xdotool key ctrl+c
sleep 0.3
got=$(timeout 10 xclip -o -selection clipboard) || fail "xclip could not read the clipboard"
[ "$got" = "selected text" ] || fail "xclip read '$got'"

printf 'x: 6 * 7\nwrite %%pasted.txt mold x\n' | timeout 30 xclip -i -selection clipboard -quiet > /dev/null 2>&1 &
owner=$!
sleep 0.5
xdotool key ctrl+v
sleep 0.5
[ ! -e pasted.txt ] || fail "the last pasted line ran before Enter"
xdotool key Return
wait_for pasted.txt || fail "the pasted lines did not run: $(cat console.err)"
[ "$(cat pasted.txt)" = 42 ] || fail "the pasted lines wrote '$(cat pasted.txt)'"

quit_console
echo "passed"
