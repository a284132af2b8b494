# A form of 200 fields and labels, then 10,000 changes of one field's text, each shown;
# run by bench/tk.sh against form.zel: 34 rows of up to 6 label and entry pairs; each
# change is redrawn by the idle handlers before the next.
wm geometry . 820x700
grid anchor . nw
for {set i 0} {$i < 200} {incr i} {
    set r [expr {$i / 6}]
    set c [expr {2 * ($i % 6)}]
    grid [label .l$i -text "label [expr {$i + 1}]" -width 6] -row $r -column $c -padx 1 -pady 1
    entry .e$i -width 10
    .e$i insert 0 [expr {$i + 1}]
    grid .e$i -row $r -column [expr {$c + 1}] -padx 1 -pady 1
}
update
for {set i 1} {$i <= 10000} {incr i} {
    .e0 delete 0 end
    .e0 insert 0 $i
    update idletasks
}
exit
