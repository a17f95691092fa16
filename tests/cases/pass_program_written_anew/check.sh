# Each file holds the loop's lines once and whole, the last line last.
for f in "$@"; do
  s=$(sort "$f" | uniq -c | tr -s ' ' | tr '\n' '|')
  echo "$f: $(wc -l < "$f") lines, last: $(tail -1 "$f")"
  echo "  $s"
done
[ -L l.txt ] && echo "l.txt is still a link"
[ h1.txt -ef h1-link.txt ] && [ h2.txt -ef h2-link.txt ] && echo "h1.txt and h2.txt keep their links"
