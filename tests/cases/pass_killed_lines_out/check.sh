# The lines of a.txt sorted (the passes take the file in any order); what
# h.txt, p.txt and q.txt hold (the passes write them in any order: the last
# one's text stays), what r.txt holds, the lines of k.txt sorted, and the
# second link of h.txt; the files left beside.
sort a.txt
for f in h.txt p.txt q.txt; do
  passes=$(awk '{print $1 $2}' $f | uniq)
  if [ "$(wc -l < $f)" = 5 ] && [ "$(echo "$passes" | wc -l)" = 1 ] && [ "$passes" != pass2 ] &&
     [ "$(awk '{print $4}' $f | tr '\n' ' ')" = "1 2 3 4 5 " ]; then
    echo "$f: the whole text of one pass that was not ended"
  else
    echo "$f:"; cat $f
  fi
done
if [ "$(awk '{print $1 $2}' r.txt | uniq | wc -l)" = 1 ] && [ "$(awk '{print $4}' r.txt | tr '\n' ' ')" = "1 2 3 4 5 " ]; then
  echo "r.txt: the whole text of one pass"
else
  echo "r.txt:"; cat r.txt
fi
sort k.txt
cmp -s h.txt h2.txt && echo "links agree"
echo "files left beside: $(ls -A | grep -c '^[.]dm')"
