#!/usr/bin/env python3
"""How close each structure of a calculated ensemble comes to a reference.

usage: converged.py REFERENCE ENSEMBLE FIRST LAST LIMIT [BEST]

Both are PDB files (the ensemble with MODEL records, or one model without
them). Each model is superposed on the reference by the backbone atoms N,
CA and C of residues FIRST to LAST (least squares, superpose.py) and its
root-mean-square deviation over them printed with one decimal. The exit
status is 1 when a model lacks one of those atoms or one of the first BEST
models (all without it; an ensemble sorted by its target function has its
best first) lies farther than LIMIT (Angstrom); the last line says how many
models are within LIMIT.
"""
import math
import sys

import superpose

BACKBONE = ("N", "CA", "C")


def models(path, first, last):
    out, cur = [], None
    for line in open(path):
        if line.startswith("MODEL"):
            cur = None
        if not line.startswith("ATOM"):
            continue
        if cur is None:
            cur = {}
            out.append(cur)
        num, name = int(line[22:26]), line[12:16].strip()
        if first <= num <= last and name in BACKBONE:
            cur[(num, name)] = [float(line[30 + 8 * k:38 + 8 * k]) for k in range(3)]
    return out


def main():
    ref_path, ens_path = sys.argv[1], sys.argv[2]
    first, last, limit = int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5])
    best = int(sys.argv[6]) if len(sys.argv) > 6 else None
    ref = models(ref_path, first, last)[0]
    keys = sorted(ref)
    within, bad = 0, False
    for m, atoms in enumerate(models(ens_path, first, last), 1):
        missing = [k for k in keys if k not in atoms]
        if missing:
            print("model %d lacks %s %d" % (m, missing[0][1], missing[0][0]))
            bad = True
            continue
        xs, ys = [ref[k] for k in keys], [atoms[k] for k in keys]
        move = superpose.motion(ys, xs)
        rms = math.sqrt(sum(sum((a - b) ** 2 for a, b in zip(move(y), x)) for x, y in zip(xs, ys)) / len(xs))
        print("model %d: backbone %d-%d %.1f A from the reference" % (m, first, last, rms))
        if rms <= limit:
            within += 1
        elif best is None or m <= best:
            bad = True
    print("%d models within %.1f A%s" % (within, limit, "" if best is None else ", the first %d %s" % (best, "not all" if bad else "among them")))
    sys.exit(1 if bad else 0)


main()
