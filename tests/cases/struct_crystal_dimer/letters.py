#!/usr/bin/env python3
"""Prints the chain identifiers of a PDB file's ATOM records in order, each
with the first and last residue number it holds: "A 1-44, B 46-100, ..."."""
import sys

runs = []
for line in open(sys.argv[1], encoding="ascii"):
    if line.startswith("ATOM"):
        ch, num = line[21], int(line[22:26])
        if runs and runs[-1][0] == ch:
            runs[-1][2] = num
        else:
            runs.append([ch, num, num])
print("chains: " + ", ".join("%s %d-%d" % tuple(r) for r in runs))
