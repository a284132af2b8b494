# 10,000 filled boxes and 10,000 lines drawn on a shown canvas; run by bench/tk.sh against
# draw.zel, with the same places and colours.
wm geometry . 800x600
canvas .c -width 800 -height 600 -background white -highlightthickness 0 -borderwidth 0
place .c -x 0 -y 0
set colours {red green blue}
for {set i 1} {$i <= 10000} {incr i} {
    set x [expr {$i * 37 % 780}]
    set y [expr {$i * 53 % 580}]
    .c create rectangle $x $y [expr {$x + 16}] [expr {$y + 12}] -fill [lindex $colours [expr {$i % 3}]]
    set ly [expr {$x * 3 / 4}]
    .c create line $y $ly [expr {$y + 20}] [expr {$ly + 15}]
}
update
exit
