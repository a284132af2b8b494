# Start-up to a shown window with one button; run by bench/tk.sh against startup.zel.
wm geometry . 200x100
pack [button .b -text OK] -anchor nw -padx 10 -pady 10
update
exit
