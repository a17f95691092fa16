#!/usr/bin/env python3
"""model.py FILE K OUT: the atom records of model K of FILE, as one structure."""
import sys

k, out, m = int(sys.argv[2]), [], 0
for line in open(sys.argv[1]):
    if line.startswith("MODEL"):
        m += 1
    elif line.startswith("ATOM") and m == k:
        out.append(line)
open(sys.argv[3], "w").writelines(out + ["END\n"])
