#!/bin/sh
# Windows that go while loops wait for them (run under xvfb-run, given the program), with no
# window manager and then under openbox: a window closed by the program from a modal dialog
# it owns, a dialog closed from the dialog it opened, and windows another client destroys
# (a modal dialog, the window that owns one, a lone window). Each waiting `view` returns once
# its window is gone, however it went, and the program ends when no window is left.
. "$(dirname "$0")/fixture.inc"

cat > gone.zel <<'ZEL'
Zel []
note: func [line [block!]] [write/append %events.txt append form reduce line newline]
case-name: to word! system/script/args
; a modal dialog opened from a timer, whose own timer runs `tick` with it once
open-dialog: func [name [string!] tick [function! none!] /local d] [
	d: layout compose [title (name) size 200x80 text (name)]
	d/actors: object [on-time: func [f e] [f/rate: none tick f]]
	if :tick [d/rate: 5]
	note ["open" name]
	view/flags d 'modal
	note ["closed" name]
	d
]
main: layout [title "Owner" size 300x150 text "main"]
main/offset: 100x100
main/rate: 5
main/actors: object [
	on-close: func [f e] [note ["close" f/text]]
	on-time: func [f e] [
		f/rate: none
		switch case-name [
			owner-closed [open-dialog "Dialog" func [d] [unview/only main]]
			opener-closed [open-dialog "A" func [a] [open-dialog "B" func [b] [unview/only a]]]
			dialog-destroyed owner-destroyed [open-dialog "Dialog" none]
			lone-destroyed [note ["ready"]]
		]
	]
]
write %events.txt ""
view main
note ["end"]
ZEL

# Runs the case named $1, waits for the line $2 and runs $3 (a command, or :), then expects
# the program's end with status 0 within 10 s and the events listed in $4, in their order.
run_case() {
    : > events.txt
    "$zel" --cli gone.zel "$1" > gone.out 2> gone.err &
    pid=$!
    wait_for_line events.txt "$2"
    sleep 0.3
    eval "$3"
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && fail "$1$under: the program still runs: $(cat events.txt)"
    wait_program
    [ "$status" = 0 ] || fail "$1$under: status $status: $(cat gone.err)"
    [ "$(cat events.txt)" = "$(printf "$4")" ] || fail "$1$under: the events were
$(cat events.txt)
expected
$(printf "$4")"
}

# The window named $1, visible.
window_named() {
    timeout 10 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1
}

cases() {
    run_case owner-closed "^closed Dialog\$" : "open Dialog\nclosed Dialog\nend"
    # the dialog that closed its opener went with it; the first window stays, and takes
    # its close box again
    run_case opener-closed "^closed A\$" 'xdotool windowclose "$(window_named Owner)"' \
        "open A\nopen B\nclosed B\nclosed A\nclose Owner\nend"
    run_case dialog-destroyed "^open Dialog\$" \
        'xdotool windowclose "$(window_named Dialog)"; wait_for_line events.txt "^closed Dialog\$"; sleep 0.3; xdotool windowclose "$(window_named Owner)"' \
        "open Dialog\nclosed Dialog\nclose Owner\nend"
    run_case owner-destroyed "^open Dialog\$" 'xdotool windowclose "$(window_named Owner)"' \
        "open Dialog\nclose Owner\nclosed Dialog\nend"
    run_case lone-destroyed "^ready\$" 'xdotool windowclose "$(window_named Owner)"' "ready\nclose Owner\nend"
}

under=""
cases
start_openbox
under=" (openbox)"
cases
echo "passed"
