#!/usr/bin/env bash
# Times rdc fittensor (simplex and grid search) on synthetic N-H couplings of
# several sizes (bench/fitdata/make.py) at tolerances from 0.1 Hz to twice the
# largest coupling, and on lists with one wrong coupling of 10000 Hz against
# the same list without it. Prints processor seconds (best of REPEATS runs),
# the ratio to the same list's 0.1 Hz time (to the list without the wrong
# coupling for the outlier rows), the simplex's evaluations where the program
# reports them (information level full), the fitted Da (Hz) and R; for each
# reference driver (for example a build of an older commit) its seconds and
# the ratio reference/this, a run cut at TIMEOUT seconds of wall time (on a
# loaded machine far more than its processor seconds) shown as ">TIMEOUT".
#   usage: bench/fitends.sh [driver [reference driver ...]]
# Environment: REPEATS (default 3), TIMEOUT (default 600), GRID=0 leaves out
# the grid search, SETS to choose the data sets (default "15 30 60"; also
# 30w 100w 300a 300b 300c 300w 1000a 1000w, w for a wide tensor of Da
# 15 Hz, R 0.05, where wide tolerances cost the most).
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
limit=${TIMEOUT:-600}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# data set NAME: couplings, Da (Hz), R, seed
declare -A setdef=([15]="15 -5.5 0.2 1" [30]="30 -5.5 0.0 2" [60]="60 10 0.4 3"
  [30w]="30 15 0.05 14" [100w]="100 15 0.05 14" [300a]="300 -5.5 0.2 1" [300b]="300 10 0.4 3"
  [300c]="300 -8 0.6 13" [300w]="300 15 0.05 14" [1000a]="1000 10 0.4 12" [1000w]="1000 15 0.05 14")
# dataset NAME [OUTLIER]: folder with prot.seq and nh.rdc
dataset() {
  local d="$work/$1${2:+_out}"
  mkdir -p "$d"
  set -- $1 ${setdef[$1]} "${2:-}"
  (cd "$d" && python3 "$root/bench/fitdata/make.py" $(($2 + 1)) "$2" "$3" "$4" "$5" ${6:+"$6"} > /dev/null)
  echo "$d"
}

# macro DIR METHOD TOLERANCE
macro() {
  {
    echo "read lib $root/lib/standard"
    echo "read seq prot"
    echo 'rdc distance atominfo="N H" distance=1.04'
    echo "rdc_potential := 0"
    echo "read rdc nh"
    echo "rdc set selection=* tolerance=$3"
    echo "info := full"
    echo "rdc fittensor method=$2"
    echo quit
  } > "$1/fit.tlx"
}

# run PROGRAM DIR TAG: best processor seconds (or >TIMEOUT) in $secs, the fit in $fit
run() {
  local best= s
  for ((r = 0; r < repeats; ++r)); do
    (cd "$2" && TELVALIB="$root/lib" TELVAINIT=./fit /usr/bin/time -f "%U %S" -o time.txt \
      timeout "$limit" "$1" < /dev/null > "out.$3" 2>&1)
    if grep -q "Command exited with non-zero status 124" "$2/time.txt"; then best=">$limit"; break; fi
    s=$(tail -1 "$2/time.txt" | awk '{print $1 + $2}')
    if [ -z "$best" ] || awk "BEGIN{exit !($s < $best)}"; then best=$s; fi
  done
  secs=$best
  fit=$(awk '/evaluations/ {e += $(NF - 1)} /component of orientation no/ {f = f " " $NF}
             END {printf "%6s %s", e ? e : "-", f}' "$2/out.$3")
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{if (a ~ />/ || b ~ />/) print "-"; else printf "%.2f", a / (b > 0 ? b : 0.01)}'; }

echo "this: $prog"
for i in "${!refs[@]}"; do echo "reference $((i + 1)): ${refs[$i]}"; done
echo "processor seconds, best of $repeats; /base = ratio to the 0.1 Hz time of the same list and method"
echo "(outlier rows: to the list without the wrong coupling at 0.1 Hz); evals = simplex evaluations;"
echo "reference columns: seconds, ratio reference/this"
methods="simplex"
[ "${GRID:-1}" != 0 ] && methods="simplex gridsearch"
for set in ${SETS:-15 30 60}; do
  dir=$(dataset "$set")
  big=$(awk 'NR > 2 {v = $7 < 0 ? -$7 : $7; if (v > m) m = v} END {printf "%.1f", 2 * m}' "$dir/nh.rdc")
  for m in $methods; do
    base=
    for t in 0.1 1 2 3 5 10 20 "$big" outlier; do
      d=$dir tol=$t
      if [ "$t" = outlier ]; then d=$(dataset "$set" 10000.000) tol=0.1; fi
      macro "$d" "$m" "$tol"
      run "$prog" "$d" 0
      [ -n "$base" ] || base=$secs
      mine=$secs
      line=$(printf '%5s rdc %-10s tol %-7s %8s s %6s /base %s' "$set" "$m" "$t" "$secs" "$(ratio "$secs" "$base")" "$fit")
      for i in "${!refs[@]}"; do
        run "${refs[$i]}" "$d" $((i + 1))
        line+=$(printf ' | %8s s %6sx %s' "$secs" "$(ratio "$secs" "$mine")" "$fit")
      done
      echo "$line"
    done
  done
done
