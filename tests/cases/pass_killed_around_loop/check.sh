for f in "$@"; do
  echo "$f: $(wc -l < "$f") lines, first: $(head -1 "$f" | grep old || echo "(no old line)"), last: $(tail -1 "$f")"
  echo "  $(grep -v ' - ' "$f" | sort | uniq -c | tr -s ' ' | tr '\n' '|')"
done
