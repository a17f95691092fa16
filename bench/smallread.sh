#!/bin/sh
# Times a small read (an upper-limit file of 5 lines, or with KIND=aco a
# torsion-angle restraint file of 5 lines) in a session that holds
# only a sequence of 150 residues and in one that also holds 100,000 peaks
# and 100,000 distance restraints: the processor time of one read (READS
# reads in a loop, less the same run without them), the ratio of the large
# session's to the small one's (aim: at most 1.5), and the peak memory of the
# large session with one read against the same session without it (aim: at
# most 1.1). Best of REPEATS runs (default 3).
# Usage: bench/smallread.sh [build dir]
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
DUOMARK=$(realpath "$DUOMARK")
[ -z "${REFERENCE:-}" ] || REFERENCE=$(realpath "$REFERENCE")
repeats=${REPEATS:-3}
reads=${READS:-500}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$src/bench/lists.sh"
protein150 p.seq noproline
protons p.seq p.prot
upllist 100000 p.seq big.upl
upllist 5 p.seq small.upl
xeasy 100000
awk 'NR > 1 && NR <= 6 { printf "%4d %-5s PHI   -150.0  -60.0\n", NR, $1 }' "$work/p.seq" >"$work/small.aco"
kind=${KIND:-upl}
run() {  # prints "seconds kilobytes": best processor time and memory of program $1 on the macro body $3
  printf "read %s/lib/standard.lib\nread seq p\n%bquit\n" "$src" "$3" >"$work/$2.tlx"
  k=0
  while [ "$k" -lt "$repeats" ]; do
    k=$((k + 1))
    (cd "$work" && TELVALIB="$src/lib" TELVAINIT="./$2" /usr/bin/time -f '%U %S %M' \
      "$1" </dev/null 2>&1 >"$work/$2.out" | tail -1) | awk '{ printf "%.3f %s\n", $1 + $2, $3 }'
  done | sort -n | head -1
}
loop="do i 1 $reads\nread $kind small\nend do\n"
large="read prot p\nread peaks x100000\nread upl big\n"
figures() {  # $1 program, $2 label: prints the figures and leaves them in ps pl pm
  e0=$(run "$1" e0 ''); e1=$(run "$1" e1 "$loop")
  l0=$(run "$1" l0 "$large"); l1=$(run "$1" l1 "$large$loop"); m1=$(run "$1" m1 "${large}read $kind small\n")
  grep -q "\"small.$kind\" read, " "$work/l1.out" || { echo "the small read failed" >&2; exit 1; }
  ps=$(echo "${e1% *} ${e0% *} $reads" | awk '{ printf "%.4f", ($1 - $2) * 1000 / $3 }')
  pl=$(echo "${l1% *} ${l0% *} $reads" | awk '{ printf "%.4f", ($1 - $2) * 1000 / $3 }')
  pm=$(echo "${m1#* } ${l0#* }" | awk '{ printf "%.2f", $1 / $2 }')
  echo "$2: one small read $ps ms with a sequence only, $pl ms with 100000 peaks and restraints" \
    "(ratio $(echo "$pl $ps" | awk '{ printf "%.2f", $1 / $2 }')); peak memory ${l0#* } KB without" \
    "the read, ${m1#* } KB with it (ratio $pm)"
}
figures "$DUOMARK" "program"
if [ -n "${REFERENCE:-}" ]; then
  qs=$ps ql=$pl
  figures "$REFERENCE" "reference"
  echo "reference / program, time of one small read: $(echo "$ps $qs" | awk '{ printf "%.2f", $1 / $2 }')" \
    "with a sequence only, $(echo "$pl $ql" | awk '{ printf "%.2f", $1 / $2 }') in the large session"
fi
