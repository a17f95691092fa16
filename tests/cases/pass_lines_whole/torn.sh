# Runs passes.tlx with its standard output sent to a file, then through a
# pipe, and nestpass.tlx (each pass starts this program, which prints) to a
# file; counts the lines of the passes and those not whole.
exe=${DUOMARK_PROGRAM:?the program the case runner runs}
TELVAINIT=./passes "$exe" < /dev/null > file.txt 2>&1
TELVAINIT=./passes "$exe" < /dev/null 2>&1 | cat > pipe.txt
TELVAINIT=./nestpass "$exe" < /dev/null > nested.txt 2>&1
for f in file.txt pipe.txt nested.txt; do
  awk -v f=$f '/^pass [0-9]+ line [0-9]+: a line long enough that the blocks of a stream end inside lines$/ {n++; next}
       /^pass/ || /line long/ {bad++}
       END {print f ": " n " lines of the passes, " bad + 0 " torn"}' $f
done
