#!/bin/sh
# Where the console starts and where a script's output goes, given the program. A script
# named on the command line runs in the terminal whatever the display: `print` to standard
# output, `ask` from standard input, its status at its end, and no GUI module mapped while it
# uses no GUI; with --gui it runs in the console window. Without a script the console opens
# its window when a display answers and standard input is no pipe or file, else it reads
# standard input in the terminal; --cli forces the terminal, --gui the window (with no
# display: status 1 and the reason). Faces made in the terminal open no GUI; a
# ZEL_HEADLESS_STEPS file that cannot be read stops start-up naming it.
set -eu
zel=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
export HOME="$work"
unset ZEL_DISPLAY
printf 'Zel []\nprint "printed"\n' > "$work/print.zel"
printf 'Zel []\nprint ["answered" ask "? "]\nquit/return 3\n' > "$work/ask.zel"
printf 'Zel []\nprint ["module" find read %%/proc/self/maps "zel-gui"]\n' > "$work/maps.zel"
printf 'print "from the input"\n' > "$work/input.txt"
printf 'eval system/console/gui?\n' > "$work/gui.steps"
printf 'eval first gui-console-ctx/terminal/lines\n' > "$work/lines.steps"

# One case: its name; standard input (`pipe` or `file`: input.txt through a pipe or as the
# file, `null`: /dev/null, a device); the status; a text that standard output holds and one
# that standard error holds (either empty: that output stays empty); then the command. A run
# that does not end within 20 s fails.
check() {
    name=$1 input=$2 status=$3 out=$4 err=$5
    shift 5
    got=0
    case $input in
        pipe) cat "$work/input.txt" | timeout 20 "$@" > "$work/out" 2> "$work/err" || got=$? ;;
        file) timeout 20 "$@" < "$work/input.txt" > "$work/out" 2> "$work/err" || got=$? ;;
        null) timeout 20 "$@" < /dev/null > "$work/out" 2> "$work/err" || got=$? ;;
    esac
    [ "$got" = "$status" ] || fail "$name: status $got, expected $status ($(cat "$work/err"))"
    if [ -z "$out" ]; then
        [ ! -s "$work/out" ] || fail "$name: wrote to standard output: $(cat "$work/out")"
    else
        grep -qF -- "$out" "$work/out" || fail "$name: the output \"$(cat "$work/out")\" lacks \"$out\""
    fi
    if [ -z "$err" ]; then
        [ ! -s "$work/err" ] || fail "$name: wrote to standard error: $(cat "$work/err")"
    else
        grep -qF -- "$err" "$work/err" || fail "$name: standard error \"$(cat "$work/err")\" lacks \"$err\""
    fi
}

check "a script, the display named not answering" null 0 printed "" \
    env DISPLAY=:9999 "$zel" "$work/print.zel"
check "a script on the headless display" null 0 printed "" \
    env ZEL_DISPLAY=headless "$zel" "$work/print.zel"
check "a script with --cli" null 0 printed "" \
    env ZEL_DISPLAY=headless "$zel" --cli "$work/print.zel"
check "a script that asks, on the headless display" pipe 3 'answered print "from the input"' "" \
    env ZEL_DISPLAY=headless "$zel" "$work/ask.zel"
check "a script without GUI calls, a display named" null 0 "module none" "" \
    env DISPLAY=:9999 "$zel" "$work/maps.zel"
check "a script with --gui: in the window" null 0 '"printed"' "" \
    env ZEL_DISPLAY=headless ZEL_HEADLESS_STEPS="$work/lines.steps" "$zel" --gui "$work/print.zel"
check "no script, standard input a pipe" pipe 0 "from the input" "" \
    env ZEL_DISPLAY=headless "$zel"
check "no script, standard input a file" file 0 "from the input" "" \
    env ZEL_DISPLAY=headless "$zel"
check "no script, standard input a device: the window" null 0 true "" \
    env ZEL_DISPLAY=headless ZEL_HEADLESS_STEPS="$work/gui.steps" "$zel"
check "--gui with standard input a pipe: the window" pipe 0 true "" \
    env ZEL_DISPLAY=headless ZEL_HEADLESS_STEPS="$work/gui.steps" "$zel" --gui
# In the terminal, reading no terminal, the console writes no banner and no prompt; the
# window would have answered the steps.
check "--cli, standard input a device: the terminal" null 0 "" "" \
    env ZEL_DISPLAY=headless ZEL_HEADLESS_STEPS="$work/gui.steps" "$zel" --cli
check "--gui, no display named" null 1 "" "--gui: no display" \
    env -u ZEL_DISPLAY DISPLAY= "$zel" --gui
check "--gui with a script, no display named" null 1 "" "--gui: no display" \
    env -u ZEL_DISPLAY DISPLAY= "$zel" --gui "$work/print.zel"
check "--gui, the display named not answering" null 1 "" '":9999"' \
    env -u ZEL_DISPLAY DISPLAY=:9999 "$zel" --gui
check "steps that cannot be read" null 1 "" "ZEL_HEADLESS_STEPS names no file that can be read: \"$work/none.steps\"" \
    env ZEL_DISPLAY=headless ZEL_HEADLESS_STEPS="$work/none.steps" "$zel" "$work/print.zel"

# A window or a dialog with no display that answers: an error naming why, which ends the
# script with its report and status 254, or which `try` takes; drawing and measuring go on
# on the display made up for them, and no window is left behind.
printf 'Zel []\nview [text "hi"]\nprint "not reached"\n' > "$work/view.zel"
cat > "$work/shows.zel" <<'ZEL'
Zel []
foreach code [
	[view [text "hi"]]
	[view/no-wait make face! [type: 'window size: 40x40]]
	[show make face! [type: 'window size: 40x40]]
	[alert "x"]
	[request-file]
	[request-dir]
	[request-font]
] [e: try code  prin [either error? e [e/id] ['no-error] ""]]
print [length? system/view/screens/1/pane  pick draw 2x2 [pen off fill-pen red box 0x0 2x2] 1]
ZEL
check "view, no display named" null 254 "" "no display (DISPLAY and ZEL_DISPLAY are not set)" \
    env -u ZEL_DISPLAY DISPLAY= "$zel" "$work/view.zel"
check "view, the display named not answering" null 254 "" 'the X server that DISPLAY names does not answer: ":9999"' \
    env -u ZEL_DISPLAY DISPLAY=:9999 "$zel" "$work/view.zel"
# (The layouts load the font library, whose allocations kept for the process the sanitizer
# build's leak check lists on standard error as suppressed: not listed here.)
for display in "" :9999; do
    check "windows and dialogs, DISPLAY=$display" null 0 \
        "cannot-open cannot-open cannot-open cannot-open cannot-open cannot-open cannot-open 0 255.0.0.0" "" \
        env -u ZEL_DISPLAY DISPLAY=$display LSAN_OPTIONS="${LSAN_OPTIONS:-}:print_suppressions=0" "$zel" "$work/shows.zel"
done

# A rich-text face made and changed in the terminal: nothing to update, the GUI module not
# even mapped.
printf 'Zel []\nf: make face! [type: %s text: "a"]\nf/text: "abc"\nprint [f/text  find read %%/proc/self/maps "zel-gui"]\n' "'rich-text" > "$work/face.zel"
check "a face in the terminal" null 0 "abc none" "" \
    env -u ZEL_DISPLAY DISPLAY= "$zel" --cli "$work/face.zel"
echo "passed"
