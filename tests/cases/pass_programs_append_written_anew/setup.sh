cat > outer.tlx <<'EOF'
nproc := 4
do i 1 8 parallel
  pass $p1 $i
end do
print "outer: end"
EOF
cat > pass.tlx <<'EOF'
print "pass $p2: before"
system sh child.sh $p1 $p2
print "pass $p2: after"
EOF
cat > child.sh <<'EOF'
FILE=$1 P=$2 TELVAINIT=./child timeout 20 "${DUOMARK_PROGRAM:?}" </dev/null >/dev/null 2>&1
EOF
cat > child.tlx <<'EOF'
print "child of pass ${getenv('P')}" >> ${getenv('FILE')}
quit
EOF
echo "old p1" > p1.txt
echo "old t3" > t3.txt
ln -s t3.txt p3.txt
echo "old p4" > p4.txt
ln -s p4.txt l4.txt
# Stopped: the program's first pass's program stops it (SIGTERM) while the
# other passes' programs have appended and wait.
cat > stopped.tlx <<'EOF'
erract := NULL
path := .
outers ${getenv('FILE')} > ${getenv('FILE')}
quit
EOF
cat > outers.tlx <<'EOF'
nproc := 4
do i 1 4 parallel
  if ($i < 4) passs $p1 $i
end do
print "outer: end"
EOF
cat > passs.tlx <<'EOF'
print "pass $p2: before"
system sh childs.sh $p1 $p2
print "pass $p2: after"
EOF
cat > childs.sh <<'EOF'
FILE=$1 P=$2 TELVAINIT=./child "${DUOMARK_PROGRAM:?}" </dev/null >/dev/null 2>&1
[ $2 = 1 ] || exec sleep 1
sleep 0.3
# The process whose pass ran this script: past the shells and the pass.
p=$PPID
while [ "$(cat /proc/$p/comm)" = sh ]; do p=$(awk '{print $4}' /proc/$p/stat); done
p=$(awk '{print $4}' /proc/$p/stat)
kill -TERM $p
EOF
cat > stopped.sh <<'EOF'
for f in s1.txt s2.txt; do
  FILE=$f TELVAINIT=./stopped timeout 20 "${DUOMARK_PROGRAM:?}" </dev/null >/dev/null 2>&1
  echo "stopped program writing $f: status $?"
done
EOF
echo "old s1" > s1.txt
