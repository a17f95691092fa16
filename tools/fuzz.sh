#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# in build/fuzz and runs them on their seed corpora in tests/fuzz/corpus/.
#
#   tools/fuzz.sh smoke [runs]          every target, a fixed number of runs
#                                       (default 20000), one per processor at
#                                       once; fails on any finding
#   tools/fuzz.sh run [-t seconds] [-n runs] [-j parallel] [-w workers] [-k] [target...]
#                                       long runs by hand (default 600 s each,
#                                       3 targets at once, -w worker processes
#                                       per target, -k: go on after a crash); prints executions,
#                                       executions per second and coverage
#
# New inputs of long runs go to build/fuzz/corpus/<target>/, of smoke runs to a
# fresh build/fuzz/smoke/<target>/ (the seed corpus is only read),
# findings to build/fuzz/artifacts/. Reproduce one with
#   DUOMARK_FUZZ_VERBOSE=1 build/fuzz/tests/fuzz/<target> <file>
set -e
cd "$(dirname "$0")/.."
root=$(pwd)
# DUOMARK_FUZZ_BUILD names another build folder configured with
# -DDUOMARK_FUZZ=ON (the test command's sanitizer build, which builds the
# targets with the tests): its targets are used as they stand.
build=$root/build/fuzz
[ -n "${DUOMARK_FUZZ_BUILD:-}" ] && build=$(cd "$DUOMARK_FUZZ_BUILD" && pwd)

configure() {
  local jobs
  jobs=$(nproc 2>/dev/null || echo 2)
  if [ -n "${DUOMARK_FUZZ_BUILD:-}" ]; then
    grep -q '^DUOMARK_FUZZ:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null ||
      { echo "fuzz: $build is not configured with -DDUOMARK_FUZZ=ON" >&2; exit 1; }
    cmake --build "$build" -j "$jobs" --target fuzz
    return
  fi
  FUZZ=1 tools/setup.sh
  command -v clang++ >/dev/null 2>&1 || { echo "fuzz: clang++ is not installed" >&2; exit 1; }
  CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUOMARK_FUZZ=ON \
    -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" -j "$jobs" --target fuzz
}

targets() { cat "$build/fuzz_targets.txt"; }

# Runs of a target in the smoke run: a whole session costs about as much as
# a hundred single commands, so the session target runs a tenth of them.
smoke_runs() { case $1 in fuzz_session) echo $(( $2 / 10 )) ;; *) echo "$2" ;; esac; }

# Seconds one input may take in a long run before it counts as a hang: a
# whole session runs up to 40 commands (dynamics, minimisation, grid searches)
# under the sanitizers, every other target one command.
input_limit() { case $1 in fuzz_session) echo 30 ;; *) echo 1 ;; esac; }

# Options of a target: a session of 40 commands takes about 120 bytes.
target_options() { case $1 in fuzz_session) echo -max_len=160 ;; esac; }

# Runs one target on the corpus directory $1 (new inputs go there) and its
# seed corpus; its log goes to build/fuzz/logs/<target>.log.
fuzz_one() {
  local corpus=$1 t=$2
  shift 2
  mkdir -p "$corpus" "$build/artifacts" "$build/logs"
  local seeds=$root/tests/fuzz/corpus/$t
  [ -d "$seeds" ] || { echo "fuzz: no seed corpus $seeds" >&2; return 1; }
  # shellcheck disable=SC2046
  (cd "$build" && "$build/tests/fuzz/$t" "$corpus" "$seeds" -print_final_stats=1 \
     -artifact_prefix="$build/artifacts/$t-" $(target_options "$t") "$@") >"$build/logs/$t.log" 2>&1
}

# Every seed corpus has a target and every target a seed corpus, so that a
# target cannot drop out of the runs unnoticed.
check_targets() {
  local t d ok=0
  [ -s "$build/fuzz_targets.txt" ] || { echo "fuzz: no targets built" >&2; return 1; }
  for t in $(targets); do
    [ -x "$build/tests/fuzz/$t" ] || { echo "fuzz: target $t not built" >&2; ok=1; }
    [ -d "$root/tests/fuzz/corpus/$t" ] || { echo "fuzz: target $t has no seed corpus" >&2; ok=1; }
  done
  for d in "$root"/tests/fuzz/corpus/*/; do
    t=$(basename "$d")
    targets | grep -qx "$t" || { echo "fuzz: corpus $t has no target" >&2; ok=1; }
  done
  return $ok
}

# One line per target from its log: runs, time, speed, coverage, features.
summary() {
  local t=$1 status=$2
  local log=$build/logs/$t.log
  local runs secs speed cov ft
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  cov=$(grep -E '^#[0-9]+:?[[:space:]].*cov: ' "$log" | tail -1 | sed -n 's/.* cov: \([0-9]*\).*/\1/p')
  ft=$(grep -E '^#[0-9]+:?[[:space:]].*ft: ' "$log" | tail -1 | sed -n 's/.* ft: \([0-9]*\).*/\1/p')
  secs=$(( ${speed:-0} > 0 ? ${runs:-0} / speed : 0 ))
  # Worker processes (-w): the last status line counts all of them.
  if [ -z "$runs" ]; then
    local last
    last=$(grep -E '^#[0-9]+: cov: ' "$log" | tail -1)
    runs=$(sed -n 's/^#\([0-9]*\):.*/\1/p' <<<"$last")
    secs=$(sed -n 's/.* time: \([0-9]*\)s.*/\1/p' <<<"$last")
    speed=$(( ${secs:-0} > 0 ? ${runs:-0} / secs : 0 ))
  fi
  printf '%-16s %-8s runs %9s  %6s s  %6s exec/s  cov %6s  ft %7s\n' "$t" "$status" \
    "${runs:-?}" "$secs" "${speed:-?}" "${cov:-?}" "${ft:-?}"
}

smoke() {
  local runs=${1:-20000} failed=0 t start i par
  configure
  check_targets
  start=$(date +%s)
  rm -rf "$build/smoke"
  # Up to one target per processor at once; the summaries follow in the
  # targets' order once all have ended.
  par=$(nproc 2>/dev/null || echo 2)
  local pids=() names=()
  for t in $(targets); do
    while [ "$(jobs -rp | wc -l)" -ge "$par" ]; do sleep 1; done
    # A fixed number of runs; the time limit only ends a run on a very slow
    # machine, and the per-input limit only catches a real hang.
    # Each run leaves its status in a file: bash may forget the status of a
    # job that ended while the loop above listed the running ones.
    ( fuzz_one "$build/smoke/$t" "$t" -runs="$(smoke_runs "$t" "$runs")" -max_total_time=240 -timeout=300 -seed=1
      echo $? > "$build/smoke/$t.status" ) &
    pids+=($!)
    names+=("$t")
  done
  wait
  for i in "${!pids[@]}"; do
    t=${names[$i]}
    if [ "$(cat "$build/smoke/$t.status" 2>/dev/null)" = 0 ]; then
      summary "$t" ok
    else
      summary "$t" FAILED
      grep -E 'ERROR|duomark fuzz|SUMMARY|Test unit written' "$build/logs/$t.log" | head -20
      failed=1
    fi
  done
  echo "fuzz smoke: $(( $(date +%s) - start )) s"
  return $failed
}

long() {
  local secs=600 runs=0 par=3 workers=0 keep=0 opt
  OPTIND=1
  while getopts "t:n:j:w:k" opt; do
    case $opt in
      t) secs=$OPTARG ;;
      n) runs=$OPTARG ;;
      j) par=$OPTARG ;;
      w) workers=$OPTARG ;;
      k) keep=1 ;;
      *) exit 2 ;;
    esac
  done
  shift $((OPTIND - 1))
  configure
  check_targets
  local list=("$@")
  [ ${#list[@]} -gt 0 ] || mapfile -t list < <(targets)
  local limit=(-max_total_time="$secs")
  [ "$runs" -gt 0 ] && limit=(-runs="$runs")
  # With -w each target runs in that many worker processes at once (libFuzzer
  # -fork), which share its corpus; the limits then hold for all together.
  # They stop at the first crash unless -k keeps them going (every crash is
  # then saved in build/fuzz/artifacts/ and the run goes on).
  local extra=()
  [ "$workers" -gt 0 ] && extra=(-fork="$workers" -ignore_crashes="$keep")
  local pids=() names=() i
  for t in "${list[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$par" ]; do sleep 1; done
    fuzz_one "$build/corpus/$t" "$t" "${limit[@]}" -timeout="$(input_limit "$t")" "${extra[@]}" &
    pids+=($!)
    names+=("$t")
  done
  local failed=0
  for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then summary "${names[$i]}" ok; else summary "${names[$i]}" FAILED; failed=1; fi
  done
  return $failed
}

case "${1:-}" in
  smoke) shift; smoke "$@" ;;
  run) shift; long "$@" ;;
  *) sed -n '2,17p' "$0"; exit 2 ;;
esac
