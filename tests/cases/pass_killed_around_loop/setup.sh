cat > kill.sh <<'E2'
# Sends signal $1 to the pass that runs this script (the program above the shells).
p=$PPID; while [ "$(cat /proc/$p/comm)" = sh ]; do p=$(awk '{print $4}' /proc/$p/stat); done; kill -$1 $p
E2
printf 'do j 1 5\n  print "pass $i line $j"\n  if ($i.eq.$victim.and.$j.eq.3) system sh kill.sh $sig\nend do\n' > pass.tlx
printf 'nproc := 4\ndo i 1 4 parallel\n  pass\nend do\nprint "outer: end"\n' > outer.tlx
printf 'print "top: start"\nouter\nprint "top: end"\n' > top.tlx
for f in a w t u; do echo "old $f" > $f.txt; done
echo "old h" > h.txt; ln h.txt hl.txt
echo "old ha" > ha.txt; ln ha.txt hal.txt
echo "old s" > real.txt; ln -s real.txt s.txt
echo "old sa" > reala.txt; ln -s reala.txt sa.txt
echo "old n" > n.txt
