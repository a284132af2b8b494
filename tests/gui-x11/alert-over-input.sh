#!/bin/sh
# An alert opened while the window behind it is in use (run under xvfb-run, given the
# program), with no window manager and then under openbox: opened by the press of a click,
# the click's release reaches no face of the window it disabled; opened by a timer while a
# menu of the window is open, the menu closes rather than stay drawn behind it. Each alert
# closes on Return and the program goes on.
. "$(dirname "$0")/fixture.inc"

cat > alert.zel <<'ZEL'
Zel []
note: func [line [block!]] [write/append %events.txt append form reduce line newline]
main: layout [
	title "Main" size 300x200
	base 200x100 on-down [note ["down"] alert "pressed" note ["alerted"]] on-up [note ["up"]]
]
main/offset: 100x100
main/menu: ["File" ["One" one "Two" two]]
main/rate: 10
main/actors: object [
	on-menu: func [face event] [note ["menu" event/picked]]
	on-time: func [face event] [
		if exists? %go [
			delete %go
			note ["timer"]
			alert "timed"
			note ["timer alerted"]
		]
	]
]
write %events.txt ""
view main
ZEL

# The pop-ups drawn now: windows the window manager does not frame, mapped, other than
# those drawn before the program started (the window manager's own).
viewable_popups() {
    for w in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do
        info=$(xwininfo -id "$w" 2>/dev/null) || continue
        case $info in *"Override Redirect State: yes"*"Map State: IsViewable"*|*"Map State: IsViewable"*"Override Redirect State: yes"*) echo "$w" ;; esac
    done
}
popups() {
    viewable_popups | grep -vxF "$(printf '%s\n' "$before_program" '-')" || true
}

# Waits for the alert named $1 and closes it with Return.
close_alert() {
    alert=$(timeout 10 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1) || fail "no alert $1 $2"
    sleep 0.5
    xdotool windowfocus --sync "$alert" 2> /dev/null || true
    xdotool key Return
}

run_all() {
    before_program=$(viewable_popups)
    : > events.txt
    rm -f go
    "$zel" --cli alert.zel > alert.out 2> alert.err &
    pid=$!
    main=$(timeout 10 xdotool search --sync --onlyvisible --name "^Main\$" | head -n 1) || fail "no window named Main $1"
    sleep 0.5
    # a click whose press opens the alert: its release comes while the alert is open
    xdotool mousemove --window "$main" 50 50 click 1
    wait_for_line events.txt "^down\$"
    sleep 0.5
    close_alert Message "$1"
    wait_for_line events.txt "^alerted\$"
    [ "$(cat events.txt)" = "$(printf 'down\nalerted')" ] || fail "the click's events $1: $(cat events.txt)"

    # the menu open when a timer opens the alert
    : > events.txt
    xdotool mousemove --window "$main" 15 10 click 1
    sleep 0.5
    [ -n "$(popups)" ] || fail "the menu did not open $1"
    touch go
    wait_for_line events.txt "^timer\$"
    timeout 10 xdotool search --sync --onlyvisible --name "^Message\$" > /dev/null || fail "no alert from the timer $1"
    sleep 0.5
    [ -z "$(popups)" ] || fail "the menu stayed drawn behind the alert $1"
    close_alert Message "$1"
    wait_for_line events.txt "^timer alerted\$"
    # the window takes its clicks again
    xdotool mousemove --window "$main" 50 50 click 1
    wait_for_line events.txt "^down\$"
    close_alert Message "$1"
    wait_for_line events.txt "^alerted\$"
    [ ! -s alert.err ] || fail "the script wrote to stderr $1: $(cat alert.err)"
    stop_program
}

run_all "with no window manager"
start_openbox
run_all "under openbox"
echo "passed"
