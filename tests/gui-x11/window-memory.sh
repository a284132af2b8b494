#!/bin/sh
# Windows of three controls opened and closed in a loop on X (run under xvfb-run, given the
# program), as a program that never idles does: the memory the process holds stays where it
# was after a first round. A leak of the order of a kilobyte a window (the display's notices
# left unread, the notes of windows gone) grows it by well over the bound over the rounds
# counted; what a collection or the allocator's own growth adds stays well under it.
. "$(dirname "$0")/fixture.inc"

cat > cycles.zel <<'ZEL'
Zel []
rss: func [] [
	foreach line read/lines %/proc/self/status [
		if find/match line "VmRSS:" [return first load skip line 6]
	]
]
cycle: does [
	w: layout [text "name" field "x" button "ok"]
	view/no-wait w
	unview/only w
]
; A frame a collection empties stays resident until the next one, which gives back the
; pages of those still unused: a second collection before each reading leaves the frames in
; use alone, however many the loop had emptied last.
loop 3000 [cycle]
recycle recycle
before: rss
loop 15000 [cycle]
recycle recycle
print [before rss]
ZEL
timeout 100 "$zel" --cli cycles.zel > cycles.out 2> cycles.err || fail "the loop did not end: $(cat cycles.err)"
read before after < cycles.out
grown=$((after - before))
echo "resident: $before kB after 3000 windows, $after kB after 15000 more ($grown kB)"
[ "$grown" -lt 8192 ] || fail "the process grew by $grown kB over 15000 windows"
echo "passed"
