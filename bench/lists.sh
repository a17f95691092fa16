# Generators of the list benchmarks, sourced with $src (the tree) and $work
# (the scratch folder) set.

# The first 150 residues of ubiquitin and calmodulin into $work/$1; with a
# second word "noproline", prolines become alanines (they carry no H).
protein150() {
  { grep -v '^#' "$src/examples/ubiquitin.seq" | awk 'NF { print $1 }'
    grep -v '^#' "$src/examples/calmodulin.seq" | awk 'NF { print $1 }'; } | head -150 |
    awk -v p="${2:-}" 'p == "noproline" && $1 == "PRO" { print "ALA"; next } { print }' >"$work/$1"
}

# Proton list of sequence $work/$1 into $work/$2: H, N and HA of every
# residue but the first, numbered 3r-2 .. 3r.
protons() {
  awk 'NR > 1 { r = NR; h = ($1 == "GLY") ? "QA" : "HA"
    printf "%6d %7.3f   0.010 H    %4d\n%6d %7.3f   0.100 N    %4d\n%6d %7.3f   0.020 %-4s %4d\n",
      3*r-2, 8 + (r % 10) / 10, r, 3*r-1, 120 + r % 7, r, 3*r, 4 + (r % 5) / 10, h, r }' "$work/$1" >"$work/$2"
}

# $1 upper limits on sequence $work/$2 into $work/$3: CA-CA limits between
# residues i and i+k, every fifth with a further assignment N-N.
upllist() {
  awk -v n="$1" 'NR == FNR { r[NR] = $1; m = NR; next }
    END { for (l = 0; l < n; ) { i = l % (m - 5) + 1; j = i + 1 + l % 4
      printf "%4d %-5s CA  %4d %-5s CA   %5.2f  #peak %d\n", i, r[i], j, r[j], 4 + (l % 30) / 10, l + 1; l++
      if (l % 5 == 0 && l < n) { printf "%4d %-5s N   %4d %-5s N\n", i, r[i], j, r[j]; l++ } } }' \
    "$work/$2" /dev/null >"$work/$3"
}

# $1 peaks of a 2D NOESY H-HA with numbers of the proton list into
# $work/x$1.peaks.
xeasy() {
  awk -v n="$1" 'BEGIN { print "# Number of dimensions 2"; print "#TELVAFORMAT hH"
    for (i = 1; i <= n; i++) { r = 2 + i % 148; s = 2 + (i * 7) % 148
      printf "%7d %7.3f %7.3f 1 U   1.000E+05  0.000E+00 e 0 %5d %5d\n", i, 8.1, 4.3, 3*r-2, 3*s } }' >"$work/x$1.peaks"
}
