echo "old a" > a.txt
echo "old h" > h.txt
ln h.txt h2.txt
echo "old p" > p.txt
echo "old q" > q.txt
echo "old r" > r.txt
echo "old k" > k.txt
