#!/bin/sh
# A modal window on an X server (run under xvfb-run, given the program), with no window
# manager and then under openbox: opened while two windows are shown, from the first one's
# menu bar, from a context menu of a face of it and from a button of the second window, it
# takes what is typed into its field and closes on Escape; meanwhile the program waits idle,
# under half a second of processor time, and once the dialog is gone a key reaches the window
# it was opened from again.
. "$(dirname "$0")/fixture.inc"

cat > modal.zel <<'ZEL'
Zel []
note: func [line [block!]] [write/append %events.txt append form reduce line newline]
open-dialog: func [from [word!] /local dialog f] [
	dialog: layout [title "Dialog" f: field 200 focus]
	dialog/actors: object [
		on-key: func [face event] [
			if event/key = #"^[" [note ["typed" from f/text] unview/only face]
		]
	]
	note ["open" from]
	view/flags dialog 'modal
	note ["closed" from]
]
main: layout [title "Main" size 300x200 b: base 200x100]
main/offset: 50x100
main/menu: ["File" ["Dialog" bar]]
main/actors: object [
	on-menu: func [face event] [if event/picked = 'bar [open-dialog 'bar]]
	on-key: func [face event] [note ["key" event/key "in" face/text]]
]
b/menu: ["Dialog" context]
b/actors: object [on-menu: func [face event] [open-dialog 'context  'done]]
second: layout [title "Second" button "Open" [open-dialog 'second]]
second/offset: 450x100
second/actors: object [on-key: func [face event] [note ["key" event/key "in" face/text]]]
write %events.txt ""
view/no-wait main
view second
ZEL

# The ways to the dialog, named as the script notes them.
open_from() {
    case $1 in
        bar)
            xdotool mousemove --window "$main" 15 10 click 1
            sleep 0.5
            xdotool mousemove --window "$main" 40 33 click 1 ;;
        context)
            xdotool mousemove --window "$main" 100 80 click 3
            sleep 0.5
            xdotool mousemove --window "$main" 120 93 click 1 ;;
        second) xdotool mousemove --window "$second" 30 20 click 1 ;;
    esac
}

# Opens the dialog one way, types the way's name into it and closes it, then types a key,
# which the window named $4 takes.
open_type_close() {
    open_from "$1"
    wait_for_line events.txt "^open $1\$"
    timeout 10 xdotool search --sync --onlyvisible --name "^Dialog\$" > /dev/null || fail "no dialog from $1"
    before=$(cpu_ticks "$pid")
    sleep 1
    xdotool type --delay 50 "$1"
    xdotool key Escape
    wait_for_line events.txt "^closed $1\$"
    after=$(cpu_ticks "$pid")
    grep -q "^typed $1 $1\$" events.txt || fail "the dialog from $1 did not take the keys: $(cat events.txt)"
    [ $(((after - before) * 2)) -lt "$(getconf CLK_TCK)" ] ||
        fail "the dialog from $1 was open for $((after - before)) ticks of processor time $2"
    xdotool type --delay 50 "$3"
    wait_for_line events.txt "^key $3 in "
    grep -q "^key $3 in $4\$" events.txt || fail "the key after the dialog from $1 reached another window $2: $(cat events.txt)"
}

# The three ways, in one run of the script.
run_all() {
    : > events.txt
    "$zel" --cli modal.zel > modal.out 2> modal.err &
    pid=$!
    main=$(timeout 10 xdotool search --sync --name "^Main\$" | head -n 1) || fail "no window named Main $1"
    second=$(timeout 10 xdotool search --sync --name "^Second\$" | head -n 1) || fail "no window named Second $1"
    sleep 0.5
    open_type_close bar "$1" x Main
    open_type_close context "$1" y Main
    open_type_close second "$1" z Second
    [ ! -s modal.err ] || fail "the script wrote to stderr $1: $(cat modal.err)"
    stop_program
}

run_all "with no window manager"
start_openbox
run_all "under openbox"
echo "passed"
