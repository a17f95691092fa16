cat > kill.sh <<'E2'
# Sends SIGKILL to the pass that runs this script (the program above the shells).
p=$PPID; while [ "$(cat /proc/$p/comm)" = sh ]; do p=$(awk '{print $4}' /proc/$p/stat); done; kill -9 $p
E2
# The program: 3000 lines appended to the file one by one.
printf 'i=0; while [ $i -lt 3000 ]; do i=$((i+1)); echo prog line $i >> $1; done\n' > prog.sh
printf 'do j 1 200\n  print "pass $i line $j"\n  if ($i.eq.1.and.$j.eq.100) system sleep 0.02\n  if ($i.eq.1.and.$j.eq.100) system sh kill.sh\nend do\n' > pass.tlx
printf 'nproc := 4\ndo i 1 4 parallel\n  if ($i == 2) system sh prog.sh $p1\n  pass\nend do\nprint "outer: end"\n' > outer.tlx
for f in a1 a2 a3 a4; do echo "old $f" > $f.txt; done
