#!/usr/bin/env bash
# Builds duomark and runs the example macro on the shipped example protein.
set -e
cd "$(dirname "$0")/.."
tools/setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc 2>/dev/null || echo 2)" --target duomark
cd examples
echo example | TELVALIB=../lib ../build/release/duomark
