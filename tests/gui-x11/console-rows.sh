#!/bin/sh
# The console window's rows on an X server (run under xvfb-run, given the program): a line
# wrapped into several rows and the line after it are drawn one row height apart, row after
# row, so that no row overlaps the next; and after the window grows, shrinks, and shrinks to
# nothing and comes back, the view shows the last row at its bottom without a key pressed.
. "$(dirname "$0")/fixture.inc"

# The script fills five rows and one more with M, writes the rows' geometry, and keeps
# writing the view's state at each tick of the console's timer.
cat > rows.zel <<'ZEL'
Zel []
cols: system/console/size/x
print append/dup copy "" "M" 5 * cols
print append/dup copy "" "M" cols
t: gui-console-ctx/terminal
write %geometry.txt rejoin [t/line-h " " to integer! 3 + (cols - 6 * t/char-width) newline]
insert-event-func 'view-state func [face event] [
	if event/type = 'time [
		write %view.txt rejoin [
			t/top " " t/scroll-y " " gui-console-ctx/scroller/position " " t/line-cnt " " t/page-cnt newline
		]
	]
	none
]
ZEL
timeout 60 "$zel" --gui rows.zel > console.out 2> console.err &
pid=$!
id=$(timeout 20 xdotool search --sync --name "Zel Console" | head -n 1) || fail "no window named \"Zel Console\" within 20 s"
xdotool windowfocus --sync "$id" 2> /dev/null || true
wait_for_line view.txt "^[0-9]"
read -r line_h right < geometry.txt

# The rows of ink between x = 150 (past the menu bar's words and the prompt) and the end of
# the shortest row: the top of each band of rows holding a dark pixel.
import -window "$id" rows.png || fail "no picture of the window"
picture_height=$(identify -format "%h" rows.png)
tops=$(convert rows.png -crop "$((right - 150))x$picture_height+150+0" +repage -threshold 50% -negate \
    -scale "1x$picture_height!" -threshold 0 txt:- |
    awk -F'[,:]' '/^0,/ { ink = ($0 ~ /#FFFFFF|white/); if (ink && !was) printf "%s ", $2; was = ink }')
set -- $tops
[ $# = 6 ] || fail "the six rows of M show as $# bands of ink: $tops"
previous=$1
shift
for top in "$@"; do
    [ $((top - previous)) = "$line_h" ] || fail "rows of ink at $tops do not step by the row height $line_h"
    previous=$top
done

# The view after each size, once the page's rows changed: the scroller's position and the
# top line stand the page's rows before the last row, which is at the bottom (the first
# line, wrapped into five rows, is four rows more than a line).
page=
resize_to() {
    xdotool windowsize "$id" 640 "$1"
    for _ in $(seq 50); do
        read -r top scroll_y position rows now < view.txt || true
        [ -n "$now" ] && [ "$now" != "$page" ] && break
        sleep 0.1
    done
    [ "$now" != "$page" ] || fail "the view's page stayed $page rows after the window became 640x$1"
    page=$now
}
view_at_bottom() {
    resize_to "$1"
    [ "$position" = $((rows - page + 1)) ] && [ "$top" = $((position - 4)) ] && [ "$scroll_y" = 0 ] ||
        fail "after the window became 640x$1 the view is at line $top ($scroll_y), position $position of $rows rows, $page a page"
}
xdotool type --delay 30 'repeat i 60 [print i]'
xdotool key Return
sleep 1
read -r top scroll_y position rows page < view.txt || true
view_at_bottom 800
view_at_bottom 200
resize_to 1
view_at_bottom 500
quit_console
echo "passed"
