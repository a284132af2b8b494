# The repaint after a resize of the 1,000-button window; run by bench/tk.sh against
# resize.zel: the window of buttons.tcl, then 20 resizes, each shown before the next.
source [file join [file dirname [info script]] button-grid.tcl]
update
for {set i 1} {$i <= 20} {incr i} {
    wm geometry . [expr {$i % 2 ? "700x600" : "960x810"}]
    update
}
exit
