#!/bin/sh
# Where a script's output goes on an X server (run under xvfb-run, given the program): a
# script named on the command line runs as scripts run, its output in the file or pipe it is
# given, its answers read from standard input, its status at its end, no console window
# opened and no GUI module mapped while it uses no GUI; a window it opens with view shows on
# the server, and the script goes on once it closes. With --gui the script runs in the
# console window. Without a script and with a pipe for standard input, the console reads the
# pipe and opens no window.
. "$(dirname "$0")/fixture.inc"

# No "Zel Console" window shows while the command given runs (bounded by 20 s).
no_console_window() {
    "$@" &
    pid=$!
    if timeout 3 xdotool search --sync --name "Zel Console" > /dev/null 2>&1; then fail "$* opened the console window"; fi
    wait_program
}

cat > print.zel <<'ZEL'
Zel []
print "first line"
prin "second "
print ["line" 1 + 1]
print ["module" find read %/proc/self/maps "zel-gui"]
quit/return 3
ZEL
no_console_window sh -c 'timeout 20 "$0" print.zel > print.out 2> print.err' "$zel"
[ "$status" = 3 ] || fail "zel print.zel > print.out ended with status $status: $(cat print.err)"
printf 'first line\nsecond line 2\nmodule none\n' > expected.out
cmp -s expected.out print.out || fail "print.out held \"$(cat print.out)\""
[ ! -s print.err ] || fail "zel print.zel wrote to stderr: $(cat print.err)"

out=$(timeout 20 "$zel" print.zel | grep line) || fail "zel print.zel | grep line found nothing"
[ "$out" = "first line
second line 2" ] || fail "the pipe gave \"$out\""

printf 'Zel []\nprint ["answered" ask "? "]\n' > ask.zel
out=$(echo "a name" | timeout 20 "$zel" ask.zel) || fail "zel ask.zel ended with status $?"
[ "$out" = "? answered a name" ] || fail "zel ask.zel printed \"$out\""

# A window opened with view: a key typed into it closes it, and the script goes on.
cat > window.zel <<'ZEL'
Zel []
print "before"
view make face! [type: 'window text: "Script window" size: 200x100 actors: object [
	on-key: func [face event] [unview]
]]
print "after"
ZEL
timeout 30 "$zel" window.zel > window.out 2> window.err &
pid=$!
win=$(timeout 10 xdotool search --sync --name "Script window" | head -n 1) || fail "no window named \"Script window\" within 10 s"
[ -n "$win" ] || fail "no window named \"Script window\""
xdotool windowfocus --sync "$win" 2> /dev/null || true
xdotool key x
wait_program
[ "$status" = 0 ] || fail "zel window.zel ended with status $status: $(cat window.err)"
[ "$(cat window.out)" = "before
after" ] || fail "window.out held \"$(cat window.out)\""

# With --gui the script prints into the console window, which stays open at a prompt.
printf 'Zel []\nprint "in the window"\n' > gui.zel
timeout 60 "$zel" --gui gui.zel > console.out 2> console.err &
pid=$!
id=$(timeout 20 xdotool search --sync --name "Zel Console" | head -n 1) || fail "zel --gui gui.zel opened no console window"
[ -n "$id" ] || fail "zel --gui gui.zel opened no console window"
xdotool windowfocus --sync "$id" 2> /dev/null || true
xdotool type --delay 30 'write %lines.txt mold gui-console-ctx/terminal/lines'
xdotool key Return
quit_console
grep -qF '"in the window"' lines.txt || fail "the console window's buffer: $(cat lines.txt)"
[ ! -s console.out ] || fail "zel --gui gui.zel wrote to stdout: $(cat console.out)"

# No script, standard input a pipe: the console in the terminal.
no_console_window sh -c 'echo "print 1 + 2" | timeout 20 "$0" > pipe.out 2> pipe.err' "$zel"
[ "$status" = 0 ] || fail "echo ... | zel ended with status $status: $(cat pipe.err)"
# Reading no terminal, it writes the results alone: no banner, no prompt.
[ "$(cat pipe.out)" = 3 ] || fail "echo ... | zel printed \"$(cat pipe.out)\""
echo "passed"
