#!/bin/sh
# An error that nothing catches while a window is open, on the headless display, given the
# program: the report goes to standard error, the message box that also shows it answers at
# once, and the program ends with status 254.
set -eu
zel=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

cat > "$work/broken.zel" <<'ZEL'
Zel [Title: "Broken program"]
view/no-wait make face! [type: 'window size: 200x100 text: "shown"]
1 / 0
print "not reached"
ZEL
status=0
ZEL_DISPLAY=headless timeout 30 "$zel" --cli "$work/broken.zel" > "$work/out" 2> "$work/err" || status=$?
[ "$status" = 254 ] || fail "status $status: $(cat "$work/err")"
grep -q "^Broken program: .*zero" "$work/err" || fail "no report on stderr: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "stdout: $(cat "$work/out")"
echo "passed"
