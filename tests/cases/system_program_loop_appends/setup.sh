echo "old f" > f.txt
