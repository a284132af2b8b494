#!/bin/sh
# A script's output, given the program: what zel prints on standard output is what the
# console window's buffer holds once the same script has run there (--gui) on the headless
# display (the window's buffer ends with the prompt that follows).
set -eu
zel=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
export HOME="$work" LANG=C.UTF-8
cat > "$work/output.zel" <<'ZEL'
Zel [Title: "Output of every shape"]
prin "one "
prin "line"
print " ends here"
print ""
print "tab^-and é ü 漢字"
print "two^/lines"
print ["a" 1 2.5]
prin "open"
print "^/closed"
print "text with its own newline^/"
ZEL
# The steps write the buffer's lines, the prompt left out, one a line; then the step's value.
printf '%s\n' "eval l: gui-console-ctx/terminal/lines  foreach line copy/part l (length? l) - 1 [write-stdout rejoin [line newline]]  'listed" > "$work/lines.steps"

"$zel" "$work/output.zel" > "$work/cli.out" 2> "$work/err" || fail "the terminal: status $? ($(cat "$work/err"))"
ZEL_DISPLAY=headless ZEL_HEADLESS_STEPS="$work/lines.steps" DISPLAY= "$zel" --gui "$work/output.zel" > "$work/window.out" 2> "$work/err" ||
    fail "the window: status $? ($(cat "$work/err"))"
echo listed >> "$work/cli.out"
cmp -s "$work/cli.out" "$work/window.out" ||
    fail "the window's lines differ from the terminal's output:$(diff "$work/cli.out" "$work/window.out")"
[ "$(sed -n 1p "$work/cli.out")" = "one line ends here" ] || fail "the output is not the script's: $(cat "$work/cli.out")"
echo "passed"
