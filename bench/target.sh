#!/bin/sh
# Times the target function: fcn and fcn+grad per second on ubiquitin
# and its threefold sequence, list sizes, gradient agreement; see bench/target.cpp.
# Usage: bench/target.sh [build dir]
exec "$(dirname "$0")/cppbench.sh" target "$@"
