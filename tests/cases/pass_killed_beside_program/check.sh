# Per file: the program's lines (how many not there once), each pass's
# lines, and the lines of no kind.
for f in "$@"; do
  awk -v f=$f '/^prog line [0-9]+$/ {p[$3]++; np++; next}
    /^pass [1-4] line [0-9]+$/ {c[$2]++; next}
    /^(old .*|outer: end|  - outer: pass|\*\*\* ERROR: Pass 1 of the parallel loop ended by signal 9\.)$/ {next}
    {o++}
    END {d = 0; for (k = 1; k <= 3000; k++) if (p[k] != 1) d++
         print f ": program " np + 0 " lines, " d " not there once; passes " c[1] + 0 " " c[2] + 0 " " c[3] + 0 " " c[4] + 0 "; other " o + 0}' $f
done
