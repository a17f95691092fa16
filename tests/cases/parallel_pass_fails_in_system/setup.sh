echo "old a" > a.txt
echo "old b" > b.txt
