#!/usr/bin/env bash
# Times structure-calculation macros with this build's test driver against
# reference drivers (for example builds of older commits), run for run in
# turn: processor seconds (user + system, best of REPEATS runs) of each, the
# ratio reference/this, and whether the output is the same. Macros:
# torsion-angle dynamics (randomize seed=5, md) on ubiquitin and on its
# threefold sequence, dynamics followed by minimisation, and minimize from
# three random starts.
#   usage: bench/against.sh [driver [reference driver ...]]
# Environment: REPEATS (best of, default 3), MDSTEPS (default 4000), LONGSEQ=0
# leaves out the threefold sequence. Figures only; nothing here fails on a
# time.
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
steps=${MDSTEPS:-4000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seq1="$work/ubi.seq"
grep -v '^#' "$root/examples/ubiquitin.seq" | awk 'NF {print $1}' > "$seq1"
{ cat "$seq1"; cat "$seq1"; cat "$seq1"; } > "$work/ubi3.seq"

# run PROGRAM NAME: best processor seconds of $repeats runs of macro NAME in
# $secs; the output in NAME.PROGRAM-index.out.
run() {
  local p=$1 name=$2 best= s
  for ((r = 0; r < repeats; ++r)); do
    (cd "$work" && TELVALIB="$root/lib" TELVAINIT="./$name" /usr/bin/time -f "%U %S" -o time.txt "$p" \
      < /dev/null > "$name.$3.out" 2>&1)
    s=$(tail -1 "$work/time.txt" | awk '{print $1 + $2}')
    if [ -z "$best" ] || awk "BEGIN{exit !($s < $best)}"; then best=$s; fi
  done
  secs=$best
}

macro() {  # NAME SEQ COMMANDS...
  local name=$1 seq=$2; shift 2
  {
    echo 'read lib $telvalib/standard' | sed "s#\$telvalib#$root/lib#"
    echo "read seq $seq"
    printf '%s\n' "$@"
    echo 'print "tf ${tfcalc}"'
    echo quit
  } > "$work/$name.tlx"
}

names=()
macro md1 ubi "randomize seed=5" "md steps=$steps"; names+=(md1)
macro whole1 ubi "randomize seed=5" "md steps=$steps" "minimize steps=1000"; names+=(whole1)
if [ "${LONGSEQ:-1}" != 0 ]; then
  macro md3 ubi3 "randomize seed=5" "md steps=$((steps / 4))"; names+=(md3)
  macro whole3 ubi3 "randomize seed=5" "md steps=$((steps / 4))" "minimize steps=300"; names+=(whole3)
fi
for s in 3771 11 4242; do macro min$s ubi "randomize seed=$s" "minimize steps=500"; names+=(min$s); done

describe() {
  case $1 in
    md1) echo "ubiquitin: randomize seed=5, md steps=$steps" ;;
    whole1) echo "ubiquitin: randomize seed=5, md steps=$steps, minimize steps=1000" ;;
    md3) echo "threefold: randomize seed=5, md steps=$((steps / 4))" ;;
    whole3) echo "threefold: randomize seed=5, md steps=$((steps / 4)), minimize steps=300" ;;
    min*) echo "ubiquitin: randomize seed=${1#min}, minimize steps=500" ;;
  esac
}

echo "this: $prog"
for i in "${!refs[@]}"; do echo "reference $((i + 1)): ${refs[$i]}"; done
echo "processor seconds, best of $repeats; ratio = reference / this"
for name in "${names[@]}"; do
  run "$prog" "$name" 0
  mine=$secs
  line=$(printf '%-62s %7.3f s' "$(describe "$name")" "$mine")
  for i in "${!refs[@]}"; do
    run "${refs[$i]}" "$name" $((i + 1))
    same=same
    cmp -s <(grep -v "Library file" "$work/$name.0.out") <(grep -v "Library file" "$work/$name.$((i + 1)).out") ||
      same=DIFFERENT
    line+=$(printf ' | %7.3f s %5.2fx %s' "$secs" "$(awk "BEGIN{print $secs / $mine}")" "$same")
  done
  echo "$line"
done
