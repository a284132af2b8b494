#!/bin/sh
# Loading the GUI module, given the program: zel copied alone to a folder runs a script
# without GUI calls, but with ZEL_DISPLAY set stops start-up with status 1 naming the module
# it could not load, and a GUI call raises an error naming it; beside its module, a
# ZEL_DISPLAY that names no display stops start-up naming the value, and so does a
# ZEL_REQUESTER_ANSWERS file that cannot be read or holds a value that is no answer.
set -eu
zel=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

cp "$zel" "$work/zel"
printf 'Zel []\n' > "$work/empty.zel"
printf 'Zel []\ne: try [read-clipboard] print [e/id e/arg1]\n' > "$work/read.zel"

status=0
env -u ZEL_DISPLAY "$work/zel" "$work/empty.zel" > "$work/out" 2>&1 || status=$?
[ "$status" = 0 ] || fail "alone, an empty script ended with status $status: $(cat "$work/out")"

status=0
ZEL_DISPLAY=headless "$work/zel" "$work/empty.zel" > "$work/out" 2> "$work/err" || status=$?
[ "$status" = 1 ] || fail "alone with ZEL_DISPLAY, status $status"
grep -q "$work/zel-gui.so" "$work/err" || fail "the message does not name the module: $(cat "$work/err")"

# DISPLAY names a server: the clipboard asks for the module, which is not there.
status=0
DISPLAY=:9999 "$work/zel" "$work/read.zel" > "$work/out" 2> "$work/err" || status=$?
[ "$status" = 0 ] || fail "the clipboard script ended with status $status: $(cat "$work/err")"
grep -q "^cannot-open .*$work/zel-gui.so" "$work/out" || fail "read-clipboard without its module: $(cat "$work/out")"

for value in nowhere headless: "headless:0x0@96" "headless:800x600" "headless:800x600@96,"; do
    status=0
    ZEL_DISPLAY=$value "$zel" "$work/empty.zel" > "$work/out" 2> "$work/err" || status=$?
    [ "$status" = 1 ] || fail "ZEL_DISPLAY=$value: status $status"
    grep -qF "\"$value\"" "$work/err" || fail "ZEL_DISPLAY=$value: the message does not name it: $(cat "$work/err")"
done
printf 'ok none %%a.txt [%%a.txt %%b.txt] ["DejaVu Sans" 9 [bold]] 2\n' > "$work/good.txt"
printf 'ok "text"\n' > "$work/wrong.txt"
printf 'ok [\n' > "$work/unclosed.txt"
printf '["DejaVu Sans" 9 [bold wide]]\n' > "$work/style.txt"
for answers in "$work/missing.txt" "$work/wrong.txt" "$work/unclosed.txt" "$work/style.txt"; do
    status=0
    ZEL_DISPLAY=headless ZEL_REQUESTER_ANSWERS=$answers "$zel" "$work/empty.zel" > "$work/out" 2> "$work/err" || status=$?
    [ "$status" = 1 ] || fail "ZEL_REQUESTER_ANSWERS=$answers: status $status"
    grep -qF "$answers" "$work/err" || fail "ZEL_REQUESTER_ANSWERS=$answers: the message does not name it: $(cat "$work/err")"
done
ZEL_DISPLAY=headless ZEL_REQUESTER_ANSWERS=$work/good.txt "$zel" "$work/empty.zel" > "$work/out" 2>&1 ||
    fail "ZEL_REQUESTER_ANSWERS with good answers: $(cat "$work/out")"
echo "passed"
