# pass.tlx FILE OTHER NAME: a line, a program appending to OTHER, a line.
cat > pass.tlx <<'EOF'
print "$p3: before"
system sh prog.sh $p2 $p3
print "$p3: after"
EOF
# The program starts once every pass holds its file.
cat > prog.sh <<'EOF'
sleep ${SLEEP:-0.3}
P=$2 FILE=$1 TELVAINIT=./child timeout 20 "${DUOMARK_PROGRAM:?}" </dev/null >said_$2.txt 2>&1
echo "program of $2: status $?" >>status.txt
EOF
cat > child.tlx <<'EOF'
erract := NULL
print "program of ${getenv('P')}" >> ${getenv('FILE')}
print "program goes on"
quit
EOF
# c: the caller holds c1.txt, then c2.txt, and runs a program whose passes cross.
echo 'caller2 >> c2.txt' > caller.tlx
echo 'system sh deep.sh' > caller2.tlx
echo 'TELVAINIT=./crossc timeout 30 "${DUOMARK_PROGRAM:?}" </dev/null >said_c.txt 2>&1; echo "program c: status $?" >>status.txt' > deep.sh
cat > crossc.tlx <<'EOF'
erract := NULL
path := .
nproc := 3
do i 1 3 parallel
  if ($i == 1) pass c1.txt c2.txt c1 >> c1.txt
  if ($i == 2) pass c2.txt c1.txt c2 >> c2.txt
end do
quit
EOF
for f in a1 a2 b1 b2 b3 c1 c2; do echo "old $f" > $f.txt; done
