#!/usr/bin/env python3
"""Whether two structure files hold the same structure, atom by atom, without a fit.

usage: same.py N

The pairs oneK.pdb and curK.pdb, and oneK.ang and curK.ang where they
exist, for K = 1 .. N, each told on one line. PDB files: the atoms of the first
models of REFERENCE and of OTHER are paired by chain letter, residue number and
atom name; the extra coordinate digits of the program's own files (the
B-factor columns after the remark that announces them) are restored. Every
atom must lie within 0.0005 A of its partner and both files must hold the
same atoms. Angle files: every angle of every residue line must have the
same value.
"""
import math
import os
import sys

from pdbdigits import models


def pdb_atoms(path, model):
    return models(path)[model - 1]


def angles(path):
    out, res = {}, None
    for line in open(path):
        w = line.split("#")[0].split() if not line.startswith("#") else []
        if not w:
            continue
        if w[0][0] in "-+0123456789":
            res, w = w[0], w[2:]
        for k in range(0, len(w), 2):
            out[(res, w[k])] = float(w[k + 1])
    return out


def compare(ref, other):
    if ref.endswith(".ang"):
        a, b = angles(ref), angles(other)
        off = [k for k in a if k not in b or abs(a[k] - b[k]) > 1e-9] + [k for k in b if k not in a]
        return "%s and %s: %d angles, %s" % (ref, other, len(a), "the same" if not off else "differ at %s" % off[:3])
    a, b = pdb_atoms(ref, 1), pdb_atoms(other, 1)
    common = [k for k in a if k in b]
    dev = {k: math.dist(a[k], b[k]) for k in common}
    worst = max(common, key=lambda k: dev[k])
    missing = len(a) + len(b) - 2 * len(common)
    text = "%s and %s: %d atoms, largest distance %.4f A (%s %d %s)" % (
        ref, other, len(common), dev[worst], worst[0], worst[1], worst[2])
    if missing:
        text += ", %d atoms in one file only" % missing
    return text + (": the same" if dev[worst] <= 0.0005 and not missing else ": NOT the same")


for k in range(1, int(sys.argv[1]) + 1):
    for ext in (".pdb", ".ang"):
        if os.path.exists("one%d%s" % (k, ext)):
            print(compare("one%d%s" % (k, ext), "cur%d%s" % (k, ext)))
