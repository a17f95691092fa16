cat > kill.sh <<'E2'
# Ends the pass that runs this script (the program above the shells).
p=$PPID; while [ "$(cat /proc/$p/comm)" = sh ]; do p=$(awk '{print $4}' /proc/$p/stat); done; kill -9 $p
E2
printf 'do j 1 5\n  print "pass $i line $j"\n  if ($i.eq.1.and.$j.eq.3) system sh kill.sh\nend do\n' > pass.tlx
printf 'nproc := 4\ndo i 1 4 parallel\n  pass\nend do\nprint "outer: end"\n' > outer.tlx
echo "old a" > a.txt
echo "old w" > w.txt
