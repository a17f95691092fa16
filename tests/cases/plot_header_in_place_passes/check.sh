# Per document: where the bounding box lines stand, how many there are, and
# the pass lines; both names of the linked file hold the same text.
for f in "$@"; do
  awk -v f="$f" '/^%%BoundingBox/ {n++; at = at " " NR ":" $0} /^% pass/ {p++} /^%%Trailer/ {t = NR}
    END {print f ": " n + 0 " box line(s) at" at "; trailer at " t "; " p + 0 " pass lines"}' "$f"
done
cmp -s linked.ps other.ps && echo "linked.ps and other.ps: one file"
