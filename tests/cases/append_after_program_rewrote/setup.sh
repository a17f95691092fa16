seq 1 20 | sed 's/^/old line number /' > f.txt
cp f.txt g.txt
ln g.txt g2.txt
cp f.txt s.txt
printf 'old line a\nold line b\n' > a.txt
cp a.txt u.txt
printf 'ab' > t.txt
echo "short copied text" > short.txt
