echo "old c" > c.txt
