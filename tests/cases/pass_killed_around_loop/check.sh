# One line per file: its old line, the lines of each pass in the order
# written (- for none), the echoed commands, the messages, lines of no
# kind, and the last line.
for f in "$@"; do
  awk -v f="$f" '
    { last = $0 }
    /^pass [1-4] line [1-5]$/ { seq[$2] = seq[$2] $4; next }
    /^\*\*\* ERROR: Pass [1-4] of the parallel loop ended by signal (9|15)\.$/ { msg++; next }
    /^old / && NR == 1 { old = 1; next }
    /^(outer|top): (start|end)$/ { next }
    /^  - (top|outer): (outer|pass)$/ { echo++; next }
    { other++ }
    END {
      s = f ": " (old ? "old kept" : "no old line")
      for (i = 1; i <= 4; i++) s = s ", pass " i " " (seq[i] == "" ? "-" : seq[i])
      print s ", echoes " echo + 0 ", messages " msg + 0 ", other lines " other + 0 ", last: " last
    }' "$f"
done
