#!/bin/sh
# Times torsion-angle dynamics (md steps=1000) on ubiquitin and its threefold
# sequence: steps per second and the share of accel; see bench/md.cpp.
# Usage: bench/md.sh [build dir]
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$src/build/bench}")
mkdir -p "$build"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target duomark >/dev/null
libs=""
for d in mervol model files labelling peaks analysis assign orientation structure restraints main; do
  libs="$libs $build/libdm_$d.a"
done
${CXX:-c++} -std=c++20 -O2 -I"$src" "$src/bench/md.cpp" -Wl,--start-group $libs -Wl,--end-group \
  -o "$build/md"
"$build/md" "$src"
