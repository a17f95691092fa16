#!/bin/sh
# Times the distance kernels drange and dr6sum (ns per call, allocations) and
# angave on 1000 angles; see bench/kernels.cpp.
# Usage: bench/kernels.sh [build dir]
exec "$(dirname "$0")/cppbench.sh" kernels "$@"
