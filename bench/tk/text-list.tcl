# A text list of 100,000 items shown, then 1,000 selection changes; run by bench/tk.sh
# against text-list.zel. Each selection is scrolled into view and redrawn by the idle
# handlers before the next.
wm geometry . 300x300
set items {}
for {set i 1} {$i <= 100000} {incr i} {lappend items "item number $i"}
listbox .l -listvariable items
place .l -x 10 -y 10 -width 280 -height 280
update
for {set i 1} {$i <= 1000} {incr i} {
    set at [expr {$i * 97 - 1}]
    .l selection clear 0 end
    .l selection set $at
    .l see $at
    update idletasks
}
exit
