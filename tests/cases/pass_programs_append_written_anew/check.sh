# Each file: its line count, its last line, and every line with its count.
for f in "$@"; do
  echo "$f: $(wc -l < "$f") lines, last: $(tail -1 "$f")"
  sort "$f" | uniq -c | tr -s ' ' | tr '\n' '|'; echo
done
[ -L p3.txt ] && [ -L l4.txt ] && echo "p3.txt and l4.txt are still links"
[ -e s2.txt ] || echo "s2.txt is missing"
ls -a | grep '^\.dm' || echo "nothing left beside"
