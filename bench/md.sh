#!/bin/sh
# Times torsion-angle dynamics (md steps=1000) on ubiquitin and its threefold
# sequence: steps per second and the share of accel; see bench/md.cpp.
# Usage: bench/md.sh [build dir]
exec "$(dirname "$0")/cppbench.sh" md "$@"
