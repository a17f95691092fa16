# Runs closed.tlx with TMPDIR naming a missing folder, then a file.
exe=${DUOMARK_PROGRAM:?the program the case runner runs}
mkdir -p ro
echo "a file, not a folder" > notdir
for tmp in ./missing ./notdir; do
  echo "old" > ro/f.txt
  TMPDIR=$tmp TELVAINIT=./closed "$exe" < /dev/null 2>&1 | grep "ERROR"
  cat ro/f.txt
done
echo "files left beside: $(ls -A . ro | grep -c '^[.]dm')"
