# The repaint after a resize of the 1,000-button window; run by bench/tk.sh against
# resize.zel: the window of buttons.tcl, then 20 resizes, each shown before the next.
wm geometry . 960x810
grid anchor . nw
for {set i 0} {$i < 1000} {incr i} {
    button .b$i -text [expr {$i + 1}] -padx 0 -pady 0 -borderwidth 1 -highlightthickness 0
    grid .b$i -row [expr {$i / 25}] -column [expr {$i % 25}] -sticky nsew -padx 1 -pady 1
}
for {set c 0} {$c < 25} {incr c} {grid columnconfigure . $c -minsize 38}
for {set r 0} {$r < 40} {incr r} {grid rowconfigure . $r -minsize 20}
update
for {set i 1} {$i <= 20} {incr i} {
    wm geometry . [expr {$i % 2 ? "700x600" : "960x810"}]
    update
}
exit
