#!/bin/sh
# Times reading and completing protein sequences of 76, 300, 1000, 2000 and
# 3000 residues with the standard residue library and prints wall time and
# peak memory.
# The sequences repeat ubiquitin and calmodulin from examples/.
# Usage: bench/complete.sh [build dir]
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$src/build/bench}")
mkdir -p "$build"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target duomark >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
names() { grep -v '^#' "$src/examples/$1.seq" | awk 'NF { print $1 }'; }
names ubiquitin >"$work/ubq"
names calmodulin >"$work/cam"
cp "$work/ubq" "$work/s76.seq"
cat "$work/ubq" "$work/ubq" "$work/cam" | head -300 >"$work/s300.seq"
for n in 1000 2000 3000; do
  for i in $(seq 1 10); do cat "$work/ubq" "$work/ubq" "$work/cam"; done | head -$n >"$work/s$n.seq"
done
run() {  # prints "seconds kilobytes" of one run of the macro $1
  printf "read %s/lib/standard.lib\n%bquit\n" "$src" "$2" >"$work/$1.tlx"
  (cd "$work" && TELVALIB="$src/lib" TELVAINIT="./$1" /usr/bin/time -f '%e %M' \
    "$build/duomark" </dev/null 2>&1 >/dev/null | tail -1)
}
base=$(run base '')
echo "start-up and library read: ${base% *} s, ${base#* } KB"
for n in 76 300 1000 2000 3000; do
  r=$(run "r$n" "read seq s$n\n")
  t=$(echo "${r% *} ${base% *}" | awk '{ printf "%.2f", $1 - $2 }')
  echo "$n residues: completion $t s, peak memory ${r#* } KB"
done
