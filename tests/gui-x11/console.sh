#!/bin/sh
# The console window on an X server (run under xvfb-run, given the program): zel started
# without a script opens "Zel Console"; lines typed into it with xdotool are evaluated, the
# console writing its own buffer to a file; quit ends zel with status 0, its configuration
# saved; the server's picture of the window is the headless display's. zel --cli on the same
# server opens no window.
. "$(dirname "$0")/fixture.inc"

start_console
xdotool type --delay 30 '1 + 2'
xdotool key Return
sleep 0.5
import -window "$id" x11.png || fail "no picture of the window"
xdotool type --delay 30 'write %lines.txt mold gui-console-ctx/terminal/lines'
xdotool key Return
quit_console
grep -qF '">> 1 + 2"' lines.txt || fail "the buffer holds no \">> 1 + 2\": $(cat lines.txt)"
grep -qF '"== 3"' lines.txt || fail "the buffer holds no \"== 3\": $(cat lines.txt)"
[ -f "$HOME/.zel/Zel-Console/console-cfg.zel" ] || fail "no configuration file was saved"

# The server's picture of the window matches the headless display's after the same input:
# at most 0.5% of the pixels differ by more than 3% (the caret may be in another phase).
mkdir headless
printf 'type 1 + 2\nkey enter\nsnap headless.png\n' > headless.steps
HOME="$PWD/headless" ZEL_DISPLAY=headless ZEL_HEADLESS_STEPS="$PWD/headless.steps" timeout 30 "$zel" --gui > headless.out 2>&1 ||
    fail "the headless console failed: $(cat headless.out)"
differing=$(compare -metric AE -fuzz 3% x11.png headless.png null: 2>&1) || [ $? = 1 ] || fail "the pictures cannot be compared: $differing"
pixels=$(identify -format "%[fx:w*h]" headless.png)
[ "$differing" -le $((pixels / 200)) ] || fail "$differing of $pixels pixels differ between the server's picture and the headless one"

# In the terminal, the same server shows no window.
printf 'Zel []\nprint "in the terminal"\nwait 0.5\n' > terminal.zel
timeout 30 "$zel" --cli terminal.zel > terminal.out 2> terminal.err &
pid=$!
if timeout 3 xdotool search --sync --name "Zel Console" > /dev/null 2>&1; then fail "zel --cli opened its window"; fi
wait "$pid" || fail "zel --cli ended with status $?"
pid=
[ "$(cat terminal.out)" = "in the terminal" ] || fail "zel --cli printed \"$(cat terminal.out)\""
echo "passed"
