#!/bin/sh
# Where the console starts, given the program: in the terminal, printing to standard output,
# when the display named does not answer, and with --cli whatever display there is; faces
# made there open no GUI; a ZEL_HEADLESS_STEPS file that cannot be read stops start-up
# naming it.
set -eu
zel=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
export HOME="$work"
printf 'Zel []\nprint "in the terminal"\n' > "$work/print.zel"

out=$(env -u ZEL_DISPLAY DISPLAY=:9999 "$zel" "$work/print.zel" 2> "$work/err") || fail "no server: status $?"
[ "$out" = "in the terminal" ] || fail "no server: printed \"$out\" ($(cat "$work/err"))"

out=$(ZEL_DISPLAY=headless "$zel" --cli "$work/print.zel" 2> "$work/err") || fail "--cli: status $?"
[ "$out" = "in the terminal" ] || fail "--cli: printed \"$out\" ($(cat "$work/err"))"

# A rich-text face made and changed in the terminal: nothing to update, the GUI module not
# even mapped.
printf 'Zel []\nf: make face! [type: %s text: "a"]\nf/text: "abc"\nprint [f/text  find read %%/proc/self/maps "zel-gui"]\n' "'rich-text" > "$work/face.zel"
out=$(env -u ZEL_DISPLAY DISPLAY= "$zel" --cli "$work/face.zel" 2> "$work/err") || fail "a face in the terminal: status $?"
[ "$out" = "abc none" ] || fail "a face in the terminal: printed \"$out\" ($(cat "$work/err"))"

status=0
ZEL_DISPLAY=headless ZEL_HEADLESS_STEPS="$work/none.steps" "$zel" "$work/print.zel" > "$work/out" 2> "$work/err" || status=$?
[ "$status" = 1 ] || fail "steps that cannot be read: status $status"
grep -q "ZEL_HEADLESS_STEPS names no file that can be read: \"$work/none.steps\"" "$work/err" ||
    fail "steps that cannot be read: $(cat "$work/err")"
echo "passed"
