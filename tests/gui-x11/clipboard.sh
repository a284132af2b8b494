#!/bin/sh
# The clipboard between zel and another program on an X server (run under xvfb-run, given
# the program): text that a script wrote is served to xclip while the script waits; text
# that xclip holds comes back from read-clipboard. Each zel run ends with status 0 and says
# nothing on standard error.
. "$(dirname "$0")/fixture.inc"

# 1. zel owns the clipboard and answers xclip from its wait, until told it may stop.
cat > write.zel <<'ZEL'
Zel []
unless write-clipboard "grüße 😀" [quit/return 3]
write %written ""
loop 200 [if exists? %done [break] wait 0.05]
ZEL
timeout 30 "$zel" --cli write.zel > write.out 2> write.err &
writer=$!
for _ in $(seq 200); do [ -e written ] && break; sleep 0.05; done
[ -e written ] || fail "the script did not write the clipboard"
got=$(timeout 10 xclip -o -selection clipboard) || fail "xclip could not read the clipboard"
touch done
status=0
wait "$writer" || status=$?
[ "$got" = "grüße 😀" ] || fail "xclip read '$got'"
[ "$status" = 0 ] || fail "the writing script ended with status $status"
[ ! -s write.err ] || fail "the writing script wrote to stderr: $(cat write.err)"

# 2. xclip owns it; zel reads it.
printf 'from xclip: ça va 😀' | timeout 30 xclip -i -selection clipboard -quiet > /dev/null 2>&1 &
owner=$!
sleep 0.5
cat > read.zel <<'ZEL'
Zel []
print mold read-clipboard
ZEL
status=0
timeout 20 "$zel" --cli read.zel > read.out 2> read.err || status=$?
kill "$owner" 2> /dev/null || true
[ "$status" = 0 ] || fail "the reading script ended with status $status"
[ ! -s read.err ] || fail "the reading script wrote to stderr: $(cat read.err)"
[ "$(cat read.out)" = '"from xclip: ça va 😀"' ] || fail "read-clipboard gave $(cat read.out)"

# 3. A script without GUI calls run in the terminal (--cli), with the display there, maps
#    none of the GUI's libraries.
cat > maps.zel <<'ZEL'
Zel []
maps: read %/proc/self/maps
print either any [find maps "libX11" find maps "libcairo" find maps "libpango"] ["mapped"] ["clean"]
ZEL
out=$(timeout 20 "$zel" --cli maps.zel) || fail "the maps script failed"
[ "$out" = clean ] || fail "a script without GUI calls mapped the GUI's libraries"
echo "passed"
