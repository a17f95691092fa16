echo "old f" > f.txt
echo "old g" > g.txt
ln g.txt g2.txt
for i in 1 2; do echo "old p$i" > p$i.txt; done
