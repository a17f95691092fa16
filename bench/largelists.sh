#!/bin/sh
# Times reading large lists on a protein of 150 residues: upper-limit files
# of 200,000 and 1,000,000 lines and XEASY peak lists of 200,000 and
# 1,000,000 peaks (assigned through a proton list). Prints the processor time
# (user + system) of each read, its peak memory and the ratio of the two
# sizes (linear time: 5). The run without a list is subtracted; best of
# REPEATS runs (default 3).
# Usage: bench/largelists.sh [build dir]
#   DUOMARK=program      time this program instead of building one
#   REFERENCE=program    time a second program (the one before a change) in
#                        the same run and print its figures and the ratios
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${DUOMARK:-}" ]; then
  build=$(realpath -m "${1:-$src/build/bench}")
  mkdir -p "$build"
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j2 --target duomark >/dev/null
  DUOMARK=$build/duomark
fi
repeats=${REPEATS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
names() { grep -v '^#' "$src/examples/$1.seq" | awk 'NF { print $1 }'; }
{ names ubiquitin; names calmodulin; } | head -150 | awk '$1 != "PRO" { print } $1 == "PRO" { print "ALA" }' >"$work/p.seq"
# proton list: H, N and HA of every residue but the first, numbered 3r-2 .. 3r
awk 'NR > 1 { r = NR; h = ($1 == "GLY") ? "QA" : "HA"
  printf "%6d %7.3f   0.010 H    %4d\n%6d %7.3f   0.100 N    %4d\n%6d %7.3f   0.020 %-4s %4d\n",
    3*r-2, 8 + (r % 10) / 10, r, 3*r-1, 120 + r % 7, r, 3*r, 4 + (r % 5) / 10, h, r }' "$work/p.seq" >"$work/p.prot"
# CA-CA limits between residues i and i+k, every fifth with a further
# assignment N-N.
upl() {
  awk -v n="$1" 'NR == FNR { r[NR] = $1; m = NR; next }
    END { for (l = 0; l < n; ) { i = l % (m - 5) + 1; j = i + 1 + l % 4
      printf "%4d %-5s CA  %4d %-5s CA   %5.2f  #peak %d\n", i, r[i], j, r[j], 4 + (l % 30) / 10, l + 1; l++
      if (l % 5 == 0 && l < n) { printf "%4d %-5s N   %4d %-5s N\n", i, r[i], j, r[j]; l++ } } }' \
    "$work/p.seq" /dev/null >"$work/u$1.upl"
}
xeasy() {  # 2D NOESY H-HA with numbers of the proton list
  awk -v n="$1" 'BEGIN { print "# Number of dimensions 2"; print "#TELVAFORMAT hH"
    for (i = 1; i <= n; i++) { r = 2 + i % 148; s = 2 + (i * 7) % 148
      printf "%7d %7.3f %7.3f 1 U   1.000E+05  0.000E+00 e 0 %5d %5d\n", i, 8.1, 4.3, 3*r-2, 3*s } }' >"$work/x$1.peaks"
}
upl 200000; upl 1000000; xeasy 200000; xeasy 1000000
run() {  # prints "seconds kilobytes": best processor time of the macro body $3 run by program $1
  printf "read %s/lib/standard.lib\nread seq p\nread prot p\n%bquit\n" "$src" "$3" >"$work/$2.tlx"
  k=0
  while [ "$k" -lt "$repeats" ]; do
    k=$((k + 1))
    (cd "$work" && TELVALIB="$src/lib" TELVAINIT="./$2" /usr/bin/time -f '%U %S %M' \
      "$1" </dev/null 2>&1 >"$work/$2.out" | tail -1) | awk '{ printf "%.2f %s\n", $1 + $2, $3 }'
  done | sort -n | head -1
}
net() {  # $1 program, $2 name, $3 read command: "seconds kilobytes" without start-up
  r=$(run "$1" "$2" "$3\n")
  grep -q "${3##* }\.[a-z]*\" read, " "$work/$2.out" || { echo "$3 failed" >&2; exit 1; }
  echo "$r $4" | awk '{ printf "%.2f %s", $1 - $3, $2 }'
}
ratio() { echo "$1 $2" | awk '{ if ($2 > 0) printf "%.2f", $1 / $2; else print "n/a" }'; }
figures() {  # $1 program, $2 label: prints the table and leaves the times in t1..t4
  b=$(run "$1" base '')
  echo "$2: start-up, library, sequence and proton list ${b% *} s, ${b#* } KB"
  a1=$(net "$1" ua "read upl u200000" "${b% *}"); a2=$(net "$1" ub "read upl u1000000" "${b% *}")
  a3=$(net "$1" pa "read peaks x200000" "${b% *}"); a4=$(net "$1" pb "read peaks x1000000" "${b% *}")
  echo "  upper limits,  200000 lines: ${a1% *} s, ${a1#* } KB"
  echo "  upper limits, 1000000 lines: ${a2% *} s, ${a2#* } KB, ratio $(ratio "${a2% *}" "${a1% *}")"
  echo "  peaks,         200000 lines: ${a3% *} s, ${a3#* } KB"
  echo "  peaks,        1000000 lines: ${a4% *} s, ${a4#* } KB, ratio $(ratio "${a4% *}" "${a3% *}")"
  t1=${a1% *} t2=${a2% *} t3=${a3% *} t4=${a4% *}
}
figures "$DUOMARK" "program"
if [ -n "${REFERENCE:-}" ]; then
  p1=$t1 p2=$t2 p3=$t3 p4=$t4
  figures "$REFERENCE" "reference"
  echo "reference / program: upper limits $(ratio "$t1" "$p1") and $(ratio "$t2" "$p2")," \
    "peaks $(ratio "$t3" "$p3") and $(ratio "$t4" "$p4")"
fi
