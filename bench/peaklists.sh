#!/bin/sh
# Times reading XEASY (10,000 and 20,000 lines) and NMRView (5,000 and 10,000
# lines) peak lists, assigned through a proton list, on a 150-residue protein,
# and prints wall time, peak memory and the ratio of the two sizes of each
# layout (2.0 means time linear in the lines).
# Usage: bench/peaklists.sh [build dir]
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$src/build/bench}")
mkdir -p "$build"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target duomark >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$src/bench/lists.sh"
protein150 p.seq noproline
protons p.seq p.prot
nmrview() {  # $1 lines; 2D with two possibilities in the second column
  awk -v n="$1" 'BEGIN { print "label dataset sw sf"; print "H1 H2"; print "noesy"
    print "{6000.0} {6000.0}"; print "{600.13} {600.13}"
    print " H1.L  H1.P  H1.W  H1.B  H2.L  H2.P  H2.W  H2.B  vol  int  stat  comment  flag0"
    for (i = 1; i <= n; i++) { r = 2 + i % 148; s = 2 + (i * 7) % 148; q = 2 + (i * 3) % 148
      printf "%d {%d.H} 8.100 0.02 0.04 {%d.H %d.H} 4.300 0.02 0.04 100.0 90.0 0 {} 0\n", i, r, s, q } }' >"$work/n$1.xpk"
}
xeasy 10000; xeasy 20000; nmrview 5000; nmrview 10000
run() {  # prints "seconds kilobytes", the best of five runs of the macro $1
  printf "read %s/lib/standard.lib\nread seq p\nread prot p\n%bquit\n" "$src" "$2" >"$work/$1.tlx"
  for k in 1 2 3 4 5; do
    t0=$(date +%s%N)
    kb=$(cd "$work" && TELVALIB="$src/lib" TELVAINIT="./$1" /usr/bin/time -f '%M' \
      "$build/duomark" </dev/null 2>&1 >"$work/$1.out" | tail -1)
    t1=$(date +%s%N)
    echo "$t0 $t1 $kb" | awk '{ printf "%.4f %s\n", ($2 - $1) / 1e9, $3 }'
  done | sort -n | head -1
}
base=$(run base '')
echo "start-up, library, sequence and proton list: ${base% *} s, ${base#* } KB"
time_of() {  # net seconds of reading file $1 with action $2
  r=$(run "r$1" "read $2 $1\n")
  grep -q "Peak list .* read" "$work/r$1.out" || { echo "reading $1 failed" >&2; exit 1; }
  echo "$r ${base% *}" | awk '{ printf "%.4f %s", $1 - $3, $2 }'
}
for pair in "x10000.peaks x20000.peaks peaks" "n5000.xpk n10000.xpk xpk"; do
  set -- $pair
  a=$(time_of "$1" "$3"); b=$(time_of "$2" "$3")
  echo "$1: ${a% *} s, ${a#* } KB; $2: ${b% *} s, ${b#* } KB; ratio" \
    "$(echo "${a% *} ${b% *}" | awk '{ if ($1 > 0) printf "%.2f", $2 / $1; else print "n/a" }')"
done
