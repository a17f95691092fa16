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
