#!/bin/sh
# Builds the program's libraries (Release) and the benchmark bench/NAME.cpp
# against them, then runs it with the source directory as its argument.
# Usage: bench/cppbench.sh NAME [build dir]
set -e
name=$1
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${2:-$src/build/bench}")
mkdir -p "$build"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target duomark >/dev/null
libs=""
for d in mervol model files labelling peaks analysis assign orientation structure restraints main; do
  libs="$libs $build/libdm_$d.a"
done
${CXX:-c++} -std=c++20 -O2 -I"$src" "$src/bench/$name.cpp" -Wl,--start-group $libs -Wl,--end-group \
  -o "$build/$name"
"$build/$name" "$src"
