#!/bin/sh
# An error that nothing catches while a window is open on an X server (run under xvfb-run,
# given the program): a message box titled with the script's title shows the report until
# Return closes it; the report is on standard error too, and the status is 254.
. "$(dirname "$0")/fixture.inc"

cat > broken.zel <<'ZEL'
Zel [Title: "Broken program"]
view/no-wait make face! [type: 'window size: 200x100 text: "shown"]
1 / 0
ZEL
timeout 30 "$zel" --cli broken.zel > broken.out 2> broken.err &
pid=$!
box=$(timeout 10 xdotool search --sync --name "^Broken program$") || fail "no box named \"Broken program\" within 10 s"
kill -0 "$pid" 2>/dev/null || fail "the program ended with the box open"
xdotool windowactivate --sync "$box" 2>/dev/null || true
xdotool key Return
status=0
wait "$pid" || status=$?
pid=
[ "$status" = 254 ] || fail "the script ended with status $status: $(cat broken.err)"
grep -q "^Broken program: .*zero" broken.err || fail "no report on stderr: $(cat broken.err)"
echo "passed"
