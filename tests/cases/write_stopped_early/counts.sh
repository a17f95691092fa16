# Says how many lines made.txt holds from each pass, and whether the
# append that failed left a file.
echo "made.txt: $(wc -l < made.txt) lines, $(awk '{print $1 $2}' made.txt | sort -u | tr '\n' ' ')"
[ -e failed.txt ] && echo "failed.txt left" || echo "failed.txt not made"
echo "files left beside: $(ls -A | grep -c '^[.]dm')"
