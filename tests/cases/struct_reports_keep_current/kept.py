#!/usr/bin/env python3
"""Whether the current structure is the same before and after the reports.

usage: kept.py N

For K = 1 .. N: beforeK.pdb and afterK.pdb, the program's own files of the
current structure (the extra coordinate digits in the B-factor columns
restored), are compared atom by atom, chain by chain, without a fit: every
atom must lie within 0.0001 A of its place before and both files must hold
the same atoms; beforeK.ang and afterK.ang must hold the same angles.
"""
import math
import sys

from pdbdigits import models


def pdb_atoms(path):
    return models(path)[0]


def angles(path):
    return [line for line in open(path) if not line.startswith("#")]


for k in range(1, int(sys.argv[1]) + 1):
    a, b = pdb_atoms("before%d.pdb" % k), pdb_atoms("after%d.pdb" % k)
    chains = sorted({key[0] for key in a})
    parts = []
    for c in chains:
        keys = [key for key in a if key[0] == c]
        dev = max(math.dist(a[key], b[key]) if key in b else 1e10 for key in keys)
        parts.append("chain %s %d atoms, largest move %.4f A" % (c, len(keys), dev))
    same = set(a) == set(b) and all(math.dist(a[key], b[key]) <= 1e-4 for key in a)
    same_angles = angles("before%d.ang" % k) == angles("after%d.ang" % k)
    print("%d: %s; angles %s: %s" % (k, "; ".join(parts), "the same" if same_angles else "differ",
                                      "kept" if same and same_angles else "NOT kept"))
