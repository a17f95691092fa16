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
. "$src/bench/lists.sh"
protein150 p.seq noproline
protons p.seq p.prot
upl() { upllist "$1" p.seq "u$1.upl"; }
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
