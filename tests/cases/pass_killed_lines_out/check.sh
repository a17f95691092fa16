# The lines of a.txt sorted (the passes take the file in any order); what
# h.txt holds (the passes write it in any order: the last one's text stays)
# and its second link; the files left beside.
sort a.txt
passes=$(awk '{print $1 $2}' h.txt | uniq)
if [ "$(wc -l < h.txt)" = 5 ] && [ "$(echo "$passes" | wc -l)" = 1 ] && [ "$passes" != pass2 ]; then
  echo "h.txt: the whole text of one pass that was not ended"
else
  echo "h.txt:"; cat h.txt
fi
cmp -s h.txt h2.txt && echo "links agree"
echo "files left beside: $(ls -A | grep -c '^[.]dm')"
