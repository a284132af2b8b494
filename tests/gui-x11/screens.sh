#!/bin/sh
# The screens on an X server (run under xvfb-run on a screen of 1600x900, given the
# program): the GUI's start-up makes one screen face of the server's size at 96 DPI, and
# the primary screen's size is that size.
. "$(dirname "$0")/fixture.inc"

cat > screens.zel <<'ZEL'
Zel []
system/view/platform/init
s: system/view/screens
print mold reduce [
	length? s s/1/offset s/1/size s/1/data system/view/metrics/dpi system/view/platform/get-screen-size 0
]
ZEL
status=0
out=$(timeout 30 "$zel" --cli screens.zel 2> screens.err) || status=$?
[ "$status" = 0 ] || fail "the script ended with status $status: $(cat screens.err)"
[ ! -s screens.err ] || fail "the script wrote to stderr: $(cat screens.err)"
[ "$out" = "[1 0x0 1600x900 1.0 96 1600x900]" ] || fail "the screens were $out"
echo "passed"
