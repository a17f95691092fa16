# Every file holds its old line, its pass's lines and the lines of the
# programs not refused, each once; a program is refused its target when,
# and only when, its line is not there; every circle has a refusal.
for f in "$@"; do
  sort "$f" | uniq -d | sed "s/^/$f: twice: /"
  grep -q "^old ${f%.txt}\$" "$f" || echo "$f: old line lost"
done
for circle in "a1 a2" "b1 b2 b3" "c1 c2"; do
  refused=0
  for p in $circle; do
    case $p in a1) t=a2;; a2) t=a1;; b1) t=b2;; b2) t=b3;; b3) t=b1;; c1) t=c2;; c2) t=c1;; esac
    grep -q "^$p: before\$" ${p}.txt && grep -q "^$p: after\$" ${p}.txt || echo "$p: a line of the pass lost"
    if grep -q "^program of $p\$" $t.txt; then
      grep -q ERROR said_$p.txt && echo "$p: refused but written"
    elif grep -q "ERROR: The file \"$t.txt\" is being written by a process that waits for this one; it is not written here." said_$p.txt; then
      refused=$((refused + 1))
      grep -q "^program of $p\$" said_$p.txt || echo "$p: refused line not shown"
    else
      echo "$p: program line lost"; cat said_$p.txt
    fi
    grep -q "program goes on" said_$p.txt || echo "$p: program did not go on"
  done
  [ -n "$STRESS" ] && echo "refused in $circle: $refused"
  [ $refused -ge 1 ] && echo "circle $circle: refused at least once, every line once" || echo "circle $circle: none refused"
done
grep -v "status 0" status.txt
cat said_c.txt | grep -v "^[_ ]\|DUOMARK\|Combinatorial\|- run:"
