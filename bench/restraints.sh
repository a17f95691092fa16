#!/bin/sh
# Times reading an upper-limit file and an XPLOR restraint table on a protein of
# 150 residues, each at two sizes, so that the ratio shows how the time grows with
# the number of lines (linear: ratio 2). Each read is repeated inside one run;
# the run without restraint files is subtracted; best of three runs.
# Usage: bench/restraints.sh [build dir]
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$src/build/bench}")
mkdir -p "$build"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target duomark >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$src/bench/lists.sh"
protein150 p150.seq
upl() { upllist "$1" p150.seq "$2"; }
# XPLOR statements over two lines, every fourth with an "or".
xpl() {
  awk -v n="$1" 'BEGIN { for (s = 0; s < n; s++) { i = s % 144 + 1; j = i + 1 + s % 5
      printf "assign (resid %d and name CA) (resid %d and name CA)\n   %.1f %.1f %.1f\n", i, j, 4.0, 2.0 + (s % 3) / 10, 1.0
      if (s % 4 == 3) printf "  or (resid %d and name N) (resid %d and name N)\n", i, j } }' >"$work/$2"
}
upl 5000 u5k.upl
upl 10000 u10k.upl
xpl 2500 x2k.tbl
xpl 5000 x5k.tbl
reps=40
run() {  # prints "seconds kilobytes": best of three runs of the macro body $2
  printf "read %s/lib/standard.lib\nread seq p150\ndo i 1 %d\n%bend do\nquit\n" "$src" "$reps" "$2" >"$work/$1.tlx"
  best=""
  for k in 1 2 3; do
    r=$(cd "$work" && TELVALIB="$src/lib" TELVAINIT="./$1" /usr/bin/time -f '%e %M' \
      "$build/duomark" </dev/null 2>&1 >/dev/null | tail -1)
    if [ -z "$best" ] || awk -v a="${r% *}" -v b="${best% *}" 'BEGIN { exit !(a < b) }'; then best=$r; fi
  done
  echo "$best"
}
base=$(run base '')
per() { echo "${1% *} ${base% *} $reps" | awk '{ printf "%.4f", ($1 - $2) / $3 }'; }
a=$(run ua "read upl u5k\n");  b=$(run ub "read upl u10k\n")
c=$(run xa "read xplor x2k.tbl\n");  d=$(run xb "read xplor x5k.tbl\n")
ta=$(per "$a"); tb=$(per "$b"); tc=$(per "$c"); td=$(per "$d")
echo "upper limits,  5000 lines: $ta s per read, peak ${a#* } KB"
echo "upper limits, 10000 lines: $tb s per read, peak ${b#* } KB, ratio $(echo "$tb $ta" | awk '{ printf "%.2f", $1 / $2 }')"
echo "XPLOR, 2500 statements:    $tc s per read, peak ${c#* } KB"
echo "XPLOR, 5000 statements:    $td s per read, peak ${d#* } KB, ratio $(echo "$td $tc" | awk '{ printf "%.2f", $1 / $2 }')"
