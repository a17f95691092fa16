#!/usr/bin/env bash
# Times rdc fittensor (simplex and grid search) on the 30 N-H couplings of
# tests/cases/rdc_fittensor_tolerance (Da 10 Hz) at tolerances from 0.1 Hz to
# the size of the couplings, also with the couplings times 1e-3 (from 1e-4 Hz)
# and times 10:
# processor seconds (best of REPEATS runs), the ratio to the same scale's
# lowest tolerance, the fitted components,
# and for each reference driver (for example a build of an older commit) its
# seconds and the ratio reference/this.
#   usage: bench/fittolerance.sh [driver [reference driver ...]]
# Environment: REPEATS (default 3); GRID=0 leaves out the grid search,
# BIG=1 adds the grid search on the couplings times 10 (minutes).
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
prog=$(realpath "${1:-$root/build/release/tests/duomark_driver}")
[ -x "$prog" ] || { echo "no driver at $prog (build the target duomark_driver first)"; exit 2; }
refs=()
for r in "${@:2}"; do
  [ -x "$r" ] || { echo "no reference driver at $r"; exit 2; }
  refs+=("$(realpath "$r")")
done
repeats=${REPEATS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/tests/cases/rdc_fittensor_tolerance/nh30.rdc" "$root/examples/ubiquitin.seq" "$work/"

# macro NAME METHOD SCALE TOLERANCE
macro() {
  {
    echo "read lib $root/lib/standard"
    echo "read seq ubiquitin"
    echo 'rdc distance atominfo="N H" distance=1.04'
    echo "rdc_potential := 0"
    echo "read rdc nh30"
    echo "rdc set selection=* value=\"value*$3\" tolerance=$4"
    echo "rdc fittensor method=$2"
    echo quit
  } > "$work/$1.tlx"
}

# run PROGRAM NAME TAG: best processor seconds in $secs, the fit in $fit
run() {
  local best= s
  for ((r = 0; r < repeats; ++r)); do
    (cd "$work" && TELVALIB="$root/lib" TELVAINIT="./$2" /usr/bin/time -f "%U %S" -o time.txt "$1" \
      < /dev/null > "$2.$3.out" 2>&1)
    s=$(tail -1 "$work/time.txt" | awk '{print $1 + $2}')
    if [ -z "$best" ] || awk "BEGIN{exit !($s < $best)}"; then best=$s; fi
  done
  secs=$best
  fit=$(awk '/component of orientation no/ {printf " %s", $NF}' "$work/$2.$3.out")
}

cases=()
for t in 0.1 0.5 1 2 3 5 10 20; do cases+=("simplex 1 $t"); done
for t in 0.0001 0.01 0.02; do cases+=("simplex 0.001 $t"); done
for t in 0.1 3 20 100; do cases+=("simplex 10 $t"); done
if [ "${GRID:-1}" != 0 ]; then
  for t in 0.1 1 3 10 20; do cases+=("gridsearch 1 $t"); done
fi
if [ "${BIG:-0}" != 0 ]; then
  for t in 0.1 20; do cases+=("gridsearch 10 $t"); done
fi

echo "this: $prog"
for i in "${!refs[@]}"; do echo "reference $((i + 1)): ${refs[$i]}"; done
echo "processor seconds, best of $repeats; /low = ratio to the lowest tolerance of the same method and"
echo "scale; reference columns: seconds, ratio reference/this, fitted Da (Hz) and R"
declare -A low
for c in "${cases[@]}"; do
  set -- $c
  name="${1}_${2}_${3}"
  macro "$name" "$1" "$2" "$3"
  run "$prog" "$name" 0
  mine=$secs
  key="$1 $2"
  [ -n "${low[$key]:-}" ] || low[$key]=$mine
  line=$(printf '%-10s x%-5s tol %-5s %8.3f s %6.2f /low %-20s' "$1" "$2" "$3" "$mine" \
    "$(awk "BEGIN{print $mine / (${low[$key]} > 0 ? ${low[$key]} : 1)}")" "$fit")
  for i in "${!refs[@]}"; do
    run "${refs[$i]}" "$name" $((i + 1))
    line+=$(printf ' | %8.3f s %6.2fx %s' "$secs" "$(awk "BEGIN{print $secs / ($mine > 0 ? $mine : 1)}")" "$fit")
  done
  echo "$line"
done
