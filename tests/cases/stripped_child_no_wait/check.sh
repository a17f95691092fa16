# The files, the children's status and their refusals.
for f in f.txt g.txt p1.txt p2.txt; do echo "== $f"; cat $f; done
cmp -s g.txt g2.txt && echo "links agree"
sort status.txt
grep -h "ERROR\|child:" said_f.txt said_g.txt said_p1.txt said_p2.txt
