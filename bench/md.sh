#!/bin/sh
# Times torsion-angle dynamics (md steps=1000) on ubiquitin and its threefold
# sequence: steps per second with the steric lists of the residue-box search against
# the all-pairs reference, and the share of accel; see bench/md.cpp.
# Usage: bench/md.sh [build dir]
# Against an older build (the same macros, run for run): bench/against.sh.
exec "$(dirname "$0")/cppbench.sh" md "$@"
