#!/usr/bin/env python3
"""Hydrogens of a written PDB file farther than 1 A from the file read.

usage: hfar.py SOURCE WRITTEN [MODEL]

Pairs the atoms of model MODEL (default 1) of SOURCE with those of the
same model of WRITTEN by chain, residue number and name, without
superposition, and prints how many hydrogens lie more than 1 A apart, in
how many residues, and the largest distance of a heavy atom.
"""
import math
import sys


def atoms(path, model):
    out, m = {}, 1
    for line in open(path):
        if line.startswith("MODEL"):
            m = int(line.split()[1])
        if m != model or not line.startswith("ATOM"):
            continue
        xyz = tuple(float(line[30 + 8 * k:38 + 8 * k]) for k in range(3))
        out[(line[21], int(line[22:26]), line[12:16].strip())] = xyz
    return out


model = int(sys.argv[3]) if len(sys.argv) > 3 else 1
src, back = atoms(sys.argv[1], model), atoms(sys.argv[2], model)
far, heavy = set(), 0.0
nh = 0
for key, xyz in src.items():
    if key not in back:
        continue
    d = math.dist(xyz, back[key])
    if key[2].startswith("H"):
        if d > 1.0:
            nh += 1
            far.add(key[:2])
    else:
        heavy = max(heavy, d)
print(f"model {model}: {nh} hydrogens of {len(far)} residues more than 1 A off; heavy atoms at most {heavy:.3f} A off")
