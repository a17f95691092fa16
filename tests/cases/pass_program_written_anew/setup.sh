printf 'print "pass $i: before"\nsystem true\nprint "pass $i: after"\n' > pass.tlx
printf 'nproc := 4\ndo i 1 4 parallel\n  pass\nend do\nprint "outer: end"\n' > outer.tlx
for f in f1 f2 f3 t; do echo "old $f" > $f.txt; done
ln -s t.txt l.txt
# A pass that runs this program, which appends to the file named in FILE.
printf 'print "pass $i: before"\nsystem sh child.sh $i $p1\nprint "pass $i: after"\n' > pass2.tlx
printf 'nproc := 6\ndo i 1 6 parallel\n  pass2 $p1\nend do\nprint "outer: end"\n' > outer2.tlx
printf 'print "child of pass ${getenv('"'"'P'"'"')}" >> ${getenv('"'"'FILE'"'"')}\nquit\n' > child.tlx
printf 'P=$1 FILE=$2 TELVAINIT=./child exec "${DUOMARK_PROGRAM:?}" </dev/null >/dev/null 2>&1\n' > child.sh
for f in h1 h2; do echo "old $f" > $f.txt; ln $f.txt $f-link.txt; done
