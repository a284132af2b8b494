#!/bin/sh
# Text typed on an X server's keyboard (run under xvfb-run, given the program), into a
# script's field and into the console window: letters of the Russian and Greek layouts, the
# euro sign on AltGr+E and an e under a dead acute accent of the German layout, digits of the
# keypad with NumLock on, and Delete, which removes the character after the caret and gives
# `on-key` no character of its own. Each layout is the server's own (setxkbmap), so that the
# keys carry that layout's key symbols.
. "$(dirname "$0")/fixture.inc"

# Each step waits for the program to read the keys pressed under the layout before the next
# layout is loaded.
layout() { sleep 0.5; setxkbmap -layout "$1" || fail "setxkbmap could not load the layout $1"; sleep 0.8; }

# Types "é", "при", "αβ", "€", "147" (on the keypad) and "<rest>": a layout per script. The
# window's first key is the dead accent, which starts a composed sequence.
type_text() {
    layout de
    xdotool key --delay 50 dead_acute e
    layout ru
    xdotool key --delay 50 Cyrillic_pe Cyrillic_er Cyrillic_i
    layout gr
    xdotool key --delay 50 Greek_alpha Greek_beta
    layout de
    xdotool keydown ISO_Level3_Shift key e keyup ISO_Level3_Shift
    layout us
    # With NumLock on, the keys of End, Left and Home give 1, 4 and 7.
    xdotool key Num_Lock
    xdotool key --delay 50 KP_End KP_Left KP_Home
    xdotool key Num_Lock
    xdotool type --delay 50 "$1"
}
typed="éприαβ€147"

cat > field.zel <<'ZEL'
Zel []
write %keys.txt ""
view [
	f: field 400 focus
		on-key [write/append %keys.txt append mold event/key newline]
		on-enter [write %field.txt f/text  unview]
]
ZEL
timeout 60 "$zel" --cli field.zel > field.out 2> field.err &
pid=$!
timeout 10 xdotool search --sync --name "Zel: untitled" > /dev/null || fail "no window named \"Zel: untitled\" within 10 s"
sleep 0.5
# The x after the caret goes with Delete.
type_text " twox"
xdotool key Left Delete Return
status=0
wait "$pid" || status=$?
pid=
[ "$status" = 0 ] || fail "the script ended with status $status: $(cat field.err)"
[ "$(cat field.txt)" = "$typed two" ] || fail "the field held \"$(cat field.txt)\", not \"$typed two\""
grep -qx 'delete' keys.txt || fail "on-key saw no delete key: $(cat keys.txt)"
! grep -qF '#"^~"' keys.txt || fail "on-key saw a DEL character: $(cat keys.txt)"

# In the console, a character 127 after Delete would also take the word before the caret.
start_console
# The console reads lines once it has written this one's file (a loaded machine may take a
# while to get there).
xdotool type --delay 30 'write %ready.txt "ready"'
xdotool key Return
wait_for_line ready.txt ready
xdotool type --delay 30 'write %console.txt "'
type_text " one twox"
xdotool key Left Delete End
xdotool type '"'
xdotool key Return
quit_console
[ "$(cat console.txt)" = "$typed one two" ] || fail "the console wrote \"$(cat console.txt)\", not \"$typed one two\""
echo "passed"
