#!/bin/sh
# Times the molecule completion for peptides of 76, 300 and 1000 residues and
# prints time and peak memory of each. Usage: bench/complete.sh [build dir]
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build/bench}
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target dm_model dm_mervol >/dev/null
libs=""
for d in model mervol; do
  libs="$libs $build/libdm_$d.a"
done
${CXX:-g++} -std=c++20 -O2 -I"$src" "$src/bench/complete_bench.cpp" -Wl,--start-group $libs -Wl,--end-group \
  -o "$build/complete_bench"
for n in 76 300 1000; do
  "$build/complete_bench" $n
done
