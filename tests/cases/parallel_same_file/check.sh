# Says for each file how many lines it holds and from which passes, in the
# order their blocks come (a pass's lines split by another's show twice).
for f in h.txt a.txt; do
  echo "$f: $(wc -l < $f) lines, blocks: $(awk '{print $1 $2}' $f | uniq | tr '\n' ' ')"
done
echo "files left beside: $(ls -A | grep -c '^[.]dm')"
cmp -s h.txt h2.txt && echo "links agree"
