#!/bin/sh
# Times the read of a large structure: a random chain of RESIDUES residues
# (default 2000) in an extended random-coil conformation, written as a PDB
# file, read READS times (default 4) onto its molecule in one session, in
# processor time; best of REPEATS runs (default 3), with the peak memory.
# The reader derives the torsion angles, which angles the coordinates leave
# idle and whether the structure is flexible, on every read: its cost
# should grow with the chain, not with the chain times the tree's depth.
# Usage: bench/readlarge.sh [build dir]
#   DRIVER=program       time this test driver instead of building one
#   REFERENCE=program    time a second driver (the one before a change) in
#                        the same run and print the ratio
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${DRIVER:-}" ]; then
  build=$(realpath -m "${1:-$src/build/bench}")
  mkdir -p "$build"
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j2 --target duomark_driver >/dev/null
  DRIVER=$build/tests/duomark_driver
fi
DRIVER=$(realpath "$DRIVER")
[ -z "${REFERENCE:-}" ] || REFERENCE=$(realpath "$REFERENCE")
residues=${RESIDUES:-2000}
reads=${READS:-4}
repeats=${REPEATS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
awk -v n="$residues" 'BEGIN { srand(5); split("ALA ARG ASN ASP GLN GLU GLY HIS ILE LEU LYS MET PHE SER THR TRP TYR VAL", a, " ");
  for (i = 1; i <= n; i++) print a[1 + int(rand() * 18)] }' > big.seq
printf '%s\n' "read lib \${getenv('TELVALIB')}/standard" "read seq big" "randomize seed=7 info=none" \
  "write pdb big bfactor=0" quit > make.tlx
TELVALIB=$src/lib TELVAINIT=./make "$DRIVER" </dev/null >/dev/null
{ echo "read lib \${getenv('TELVALIB')}/standard"; echo "read seq big"
  i=0; while [ $i -lt "$reads" ]; do echo "read pdb big info=none"; i=$((i + 1)); done; echo quit; } > reads.tlx
best() {  # program: best user time and its peak memory over the repeats
  b=""
  r=0
  while [ $r -lt "$repeats" ]; do
    /usr/bin/time -f "%U %M" -o t.txt env TELVALIB="$src/lib" TELVAINIT=./reads "$1" </dev/null >/dev/null
    b=$(printf '%s\n%s\n' "$b" "$(cat t.txt)" | awk 'NF == 2 && (m == "" || $1 < m) { m = $1; k = $2 } END { print m, k }')
    r=$((r + 1))
  done
  echo "$b"
}
set -- $(best "$DRIVER")
echo "$residues residues, $reads reads: $1 s processor time, $2 KB peak memory"
if [ -n "${REFERENCE:-}" ]; then
  t=$1
  set -- $(best "$REFERENCE")
  echo "reference: $1 s, $2 KB; ratio $(awk -v a="$t" -v b="$1" 'BEGIN { printf "%.2f", a / b }')"
fi
