#!/usr/bin/env bash
# Builds and runs every test twice: a Release build, and a Debug build with
# AddressSanitizer and UndefinedBehaviorSanitizer (clang), which also builds
# the fuzz targets; then a short, fixed-size run of every fuzz target on its
# corpus. Ends with the time of each phase.
set -e
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

# Phase times: wall clock, and processor time (user + system) of the
# commands the phase ran, from the shell's own accounting of its children.
summary=()
times_file=$(mktemp)
cpu=0
snap() {  # cpu = the children's user + system seconds so far
  times > "$times_file"
  cpu=$(awk 'NR == 2 { s = 0; for (i = 1; i <= 2; i++) { split($i, a, /[ms]/); s += a[1] * 60 + a[2] } printf "%.1f", s }' "$times_file")
}
phase() {  # name command...
  local name=$1 start cpu0 rc=0
  shift
  start=$(date +%s)
  snap
  cpu0=$cpu
  "$@" || rc=$?
  snap
  summary+=("$(printf '%-16s %6d s wall %8.0f s processor%s' "$name" $(( $(date +%s) - start )) \
    "$(awk -v a="$cpu" -v b="$cpu0" 'BEGIN { print a - b }')" "$([ $rc = 0 ] || echo '  FAILED')")")
  return $rc
}
report() {
  local rc=$?
  echo
  echo "Test command phases ($jobs processors):"
  printf '  %s\n' "${summary[@]}"
  [ -d build ] && echo "  build/: $(du -sh build 2>/dev/null | cut -f1)"
  rm -f "$times_file"
  return $rc
}
trap report EXIT

phase setup env FUZZ=1 tools/setup.sh
phase release-build bash -c "cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null && cmake --build build/release -j $jobs"
phase release-tests bash -c "cd build/release && ctest --output-on-failure -j $jobs"
phase sanitizer-build bash -c "CXX=clang++ cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DDUOMARK_SANITIZE=ON -DDUOMARK_FUZZ=ON >/dev/null && cmake --build build/asan -j $jobs"
# Allocation stacks are not recorded (malloc_context_size=0): every check
# stays, but recording them on each allocation doubled the cost of the
# walks' forked trials. Rerun a failing test with
# ASAN_OPTIONS=malloc_context_size=30 to see where the memory was allocated.
phase sanitizer-tests bash -c "cd build/asan && ASAN_OPTIONS=detect_leaks=0:malloc_context_size=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $jobs"
phase fuzz-smoke env DUOMARK_FUZZ_BUILD=build/asan tools/fuzz.sh smoke 20000
