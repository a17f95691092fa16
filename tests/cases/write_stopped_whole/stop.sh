# Stops a long redirected write (big.tlx) by a signal at several moments
# and checks that the file holds its old text or the whole new one, for a
# file with a second hard link, another user's file, a file with an
# extended attribute, a plain file, and an append. Writes stop.out. The
# program is the one the case runner runs.
exe=${DUOMARK_PROGRAM:?the program the case runner runs}
seq 1 500 | sed 's/^/old line /' > old.txt
# The whole new text, written once to a plain file.
cp old.txt f.txt
TELVAINIT=./child "$exe" < /dev/null > /dev/null 2>&1
cp f.txt new.txt
cat old.txt new.txt > appended.txt
fresh() {  # kind: f.txt made anew with the old text
  rm -f f.txt f2.txt
  cp old.txt f.txt
  case $1 in
    link) ln f.txt f2.txt ;;
    owner) [ "$(id -u)" = 0 ] && chown 65534 f.txt ;;
    attribute) python3 -c "import os; os.setxattr('f.txt', 'user.note', b'keep')" 2>/dev/null ;;
  esac
}
for kind in link owner attribute plain append; do
  for sig in TERM HUP; do
    moments="0.1 0.3 0.6"
    [ $sig = HUP ] && moments=0.3
    for at in $moments; do
      fresh $kind
      [ $kind = append ] && ln f.txt f2.txt
      child=./child; [ $kind = append ] && child=./childapp
      TELVAINIT=$child "$exe" < /dev/null > /dev/null 2>&1 &
      pid=$!
      sleep $at
      kill -$sig $pid 2>/dev/null
      wait $pid
      if cmp -s f.txt old.txt; then got=kept
      elif [ $kind = append ] && cmp -s f.txt appended.txt; then got=kept
      elif [ $kind != append ] && cmp -s f.txt new.txt; then got=kept
      else got="torn: $(wc -l < f.txt) lines"; fi
      [ $kind = link ] || [ $kind = append ] && ! cmp -s f.txt f2.txt && got="$got, links differ"
      [ $kind = owner ] && [ "$(id -u)" = 0 ] && [ "$(stat -c %u f.txt)" != 65534 ] && got="$got, owner changed"
      [ $kind = attribute ] && ! python3 -c "import os; os.getxattr('f.txt', 'user.note')" 2>/dev/null && got="$got, attribute lost"
      echo "$kind $sig at $at s: $got"
    done
  done
done > stop.out
echo "files left beside: $(ls -A | grep -c '^[.]dm')" >> stop.out
