#!/usr/bin/env bash
# Builds and runs every test twice: a Release build, and a Debug build with
# AddressSanitizer and UndefinedBehaviorSanitizer; then a short, fixed-size run
# of every fuzz target on its corpus.
set -e
cd "$(dirname "$0")/.."
tools/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$jobs"
(cd build/release && ctest --output-on-failure -j "$jobs")
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DDUOMARK_SANITIZE=ON
cmake --build build/asan -j "$jobs"
(cd build/asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j "$jobs")
tools/fuzz.sh smoke 20000
