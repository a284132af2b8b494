# The window of the buttons and resize tasks: 1,000 buttons in 40 rows of 25 cells of 38x20
# (a button of 36x18 and its padding), as buttons.zel lays them out.
wm geometry . 960x810
grid anchor . nw
for {set i 0} {$i < 1000} {incr i} {
    button .b$i -text [expr {$i + 1}] -padx 0 -pady 0 -borderwidth 1 -highlightthickness 0
    grid .b$i -row [expr {$i / 25}] -column [expr {$i % 25}] -sticky nsew -padx 1 -pady 1
}
for {set c 0} {$c < 25} {incr c} {grid columnconfigure . $c -minsize 38}
for {set r 0} {$r < 40} {incr r} {grid rowconfigure . $r -minsize 20}
