#!/bin/sh
# Times a small read (a file of 5 lines: upper limits, or with KIND=lol lower
# limits, KIND=peaks peaks, KIND=prot chemical shifts, KIND=aco torsion-angle
# restraints) in a session that holds only a sequence of 150 residues and in
# one that also holds 100,000 peaks, 100,000 distance restraints and a shift
# list (read with append, but for aco, so that every read meets
# them all): the processor time of one read, taken inside the program over
# READS reads (default 2000), the ratio of the large session's to the small
# one's (aim: at most 1.5), and the peak memory of the large session with
# one read against the same session without it (aim: at most 1.1). Best of
# REPEATS runs (default 3).
# Usage: bench/smallread.sh [build dir]
#   DUOMARK=program      time this program instead of building one
#   KEEPWORK=1           keep the scratch folder (its name is printed)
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
reads=${READS:-2000}
kind=${KIND:-upl}
work=$(mktemp -d)
[ -n "${KEEPWORK:-}" ] && echo "$work" >&2 || trap 'rm -rf "$work"' EXIT
. "$src/bench/lists.sh"
protein150 p.seq noproline
protons p.seq p.prot
upllist 100000 p.seq big.upl
upllist 5 p.seq small.upl
xeasy 100000
awk 'NR > 1 && NR <= 6 { printf "%4d %-5s PHI   -150.0  -60.0\n", NR, $1 }' "$work/p.seq" >"$work/small.aco"
cp "$work/small.upl" "$work/small.lol"
xeasy 5 && mv "$work/x5.peaks" "$work/small.peaks"
head -5 "$work/p.prot" >"$work/small.prot"
opt=" append"
case $kind in
  aco) opt="" ;;
  upl | lol | peaks | prot) ;;
  *) echo "KIND is one of upl, lol, aco, peaks, prot" >&2; exit 1 ;;
esac
run() {  # $1 program, $2 name, $3 macro body: prints "milliseconds kilobytes", the best time of one read
  printf "read %s/lib/standard.lib\nread seq p\n%b" "$src" "$3" >"$work/$2.tlx"
  printf 't0 := ${cputime}\ndo i 1 %s\nread %s small%s\nend do\nt1 := ${cputime}\n' "$reads" "$kind" "$opt" >>"$work/$2.tlx"
  printf 'print "per read ${(t1-t0)*1000/%s}"\nquit\n' "$reads" >>"$work/$2.tlx"
  k=0
  while [ "$k" -lt "$repeats" ]; do
    k=$((k + 1))
    m=$(cd "$work" && TELVALIB="$src/lib" TELVAINIT="./$2" /usr/bin/time -f '%M' "$1" </dev/null 2>&1 >"$work/$2.out" | tail -1)
    grep -q "\"small.$kind\" read, " "$work/$2.out" || { echo "the small read failed" >&2; exit 1; }
    echo "$(sed -n 's/^ *per read //p' "$work/$2.out") $m" | awk '{ printf "%.4f %s\n", $1, $2 }'
  done | sort -g | head -1
}
peak() {  # $1 program, $2 name, $3 macro body: the peak memory in KB
  printf "read %s/lib/standard.lib\nread seq p\n%bquit\n" "$src" "$3" >"$work/$2.tlx"
  (cd "$work" && TELVALIB="$src/lib" TELVAINIT="./$2" /usr/bin/time -f '%M' "$1" </dev/null 2>&1 >/dev/null | tail -1)
}
large="read prot p\nread peaks x100000\nread upl big\n"
figures() {  # $1 program, $2 label: prints the figures and leaves them in ps pl
  s=$(run "$1" small ''); l=$(run "$1" large "$large")
  m0=$(peak "$1" m0 "$large"); m1=$(peak "$1" m1 "${large}read $kind small\n")
  ps=${s% *} pl=${l% *}
  echo "$2: one small $kind read $ps ms with a sequence only, $pl ms with 100000 peaks and restraints" \
    "(ratio $(echo "$pl $ps" | awk '{ printf "%.2f", $1 / $2 }')); peak memory $m0 KB without" \
    "the read, $m1 KB with it (ratio $(echo "$m1 $m0" | awk '{ printf "%.2f", $1 / $2 }'))"
}
figures "$DUOMARK" "program"
if [ -n "${REFERENCE:-}" ]; then
  qs=$ps ql=$pl
  figures "$REFERENCE" "reference"
  echo "reference / program, time of one small $kind read: $(echo "$ps $qs" | awk '{ printf "%.2f", $1 / $2 }')" \
    "with a sequence only, $(echo "$pl $ql" | awk '{ printf "%.2f", $1 / $2 }') in the large session"
fi
