# Runs passes.tlx with its standard output sent to a file, then through a
# pipe, and nestpass.tlx (each pass starts this program, which prints) to a
# file; counts the lines of the passes and those not whole. Then 8 passes
# show macros of lines longer than a line of the screen, to a file and a
# pipe: the lines a long line goes on in follow it, none of another pass
# between them.
exe=${DUOMARK_PROGRAM:?the program the case runner runs}
TELVAINIT=./passes "$exe" < /dev/null > file.txt 2>&1
TELVAINIT=./passes "$exe" < /dev/null 2>&1 | cat > pipe.txt
TELVAINIT=./nestpass "$exe" < /dev/null > nested.txt 2>&1
for f in file.txt pipe.txt nested.txt; do
  awk -v f=$f '/^pass [0-9]+ line [0-9]+: a line long enough that the blocks of a stream end inside lines$/ {n++; next}
       /^pass/ || /line long/ {bad++}
       END {print f ": " n " lines of the passes, " bad + 0 " torn"}' $f
done
for p in 1 2 3 4 5 6 7 8; do
  awk -v p=$p 'BEGIN {for (j = 1; j <= 6; j++) {s = "P" p " L" j ":"; for (k = 0; k < 150 * j; k++) s = s " p" p; print s}}' > long$p.tlx
done
printf 'path := .\nnproc := 8\ndo i 1 8 parallel\n  type long$i\nend do\nquit\n' > long.tlx
TELVAINIT=./long "$exe" < /dev/null > longfile.txt 2>&1
TELVAINIT=./long "$exe" < /dev/null 2>&1 | cat > longpipe.txt
for f in longfile.txt longpipe.txt; do
  awk -v f=$f '$1 ~ /^P[1-8]$/ {n++; cur = "p" substr($1, 2); next}
       /^ +p[1-8]( |$)/ {for (k = 1; k <= NF; k++) if ($k != cur && !($k ~ /^(\.\.\.|\([0-9]+|characters|more\))$/)) {bad++; break}; more++; next}
       {cur = ""}
       END {print f ": " n " long lines of the passes, " more + 0 " lines they go on in, " bad + 0 " of another pass"}' $f
done
