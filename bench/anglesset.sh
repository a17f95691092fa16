#!/bin/sh
# Times `angles set ... fixed|free` on a protein of 600 residues (ubiquitin
# and calmodulin repeated, prolines kept): CALLS calls (default 100), each
# fixing or freeing the PHI angles of ten residues in turn, after one read of
# the library and the sequence. With LIMIT=1 a steric lower limit is set by
# hand first (distances vdw), so that every call keeps it in force.
# The whole run is one process: time it from outside, e.g. against the build
# before a change with /usr/bin/time, and subtract a run with CALLS=0 for the
# cost of the calls alone.
# Usage: bench/anglesset.sh [program]   (default: the test driver of
#   build/release, which knows the words angles and distances)
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
prog=$(realpath "${1:-$src/build/release/tests/duomark_driver}")
calls=${CALLS:-100}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{ grep -v '^#' "$src/examples/ubiquitin.seq" | awk 'NF { print $1 }'
  grep -v '^#' "$src/examples/calmodulin.seq" | awk 'NF { print $1 }'; } >"$work/one.seq"
awk '{ r[NR] = $1 } END { for (i = 0; i < 600; i++) print r[i % NR + 1] }' "$work/one.seq" >"$work/p.seq"
{
  echo "read lib $src/lib/standard"
  echo "read seq p"
  [ -n "${LIMIT:-}" ] && echo 'distances vdw first="* 300" second="* 301" limit=2.5 levels=1..1'
  awk -v n="$calls" 'BEGIN { for (i = 0; i < n; i++) {
      r = 20 + (int(i / 2) % 50) * 10
      printf "angles set \"PHI %d..%d\" %s\n", r, r + 9, (i % 2) ? "free" : "fixed" } }'
  echo "quit"
} >"$work/run.tlx"
cd "$work"
TELVALIB=$src/lib TELVAINIT=./run "$prog" </dev/null >out.txt 2>&1 || { tail -5 out.txt; exit 1; }
grep -q "ERROR" out.txt && { grep -m3 "ERROR" out.txt; exit 1; }
[ -n "${SHOW:-}" ] && tail -n +6 out.txt
exit 0
