# 1,000 buttons laid out in a grid and shown; run by bench/tk.sh against buttons.zel.
source [file join [file dirname [info script]] button-grid.tcl]
update
exit
