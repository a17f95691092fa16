#!/usr/bin/env python3
"""Where each chain of a PDB file lands after a read and a write.

usage: placed.py FILE WRITTEN LIMIT
       placed.py FILE CN CHAIN NUM   (the C(NUM)-N(NUM+1) distance)

A chain is a run of ATOM records of one chain column, or, where the column
is blank, of one segment identifier (columns 73-76); linkers (LNK, chain
"-") are none. The chains of WRITTEN are matched with those of FILE in
order, their residues in order, their atoms by name. WRITTEN is superposed
on FILE by the first chain's atoms (least squares, quaternion method) and
every atom of every chain must lie within LIMIT Angstrom of its place.
"""
import math
import sys

from superpose import motion


def chains(path):
    out, order = {}, []
    with open(path, newline=None) as f:
        for line in f:
            if line.startswith("ENDMDL"):
                break
            if not line.startswith("ATOM") or line[17:20] == "LNK" or line[21] == "-":
                continue
            line = line.rstrip("\n")
            key = line[21] if line[21] != " " else line[72:76].strip()
            if key not in out:
                out[key] = {}
                order.append(key)
            res = out[key].setdefault(int(line[22:26]), {})
            res[line[12:16].strip()] = tuple(float(line[30 + 8 * k:38 + 8 * k]) for k in range(3))
    return [(k, out[k]) for k in order]


def pairs(c1, c2):
    return [(x, r2[name]) for r1, r2 in zip(c1.values(), c2.values()) for name, x in r1.items() if name in r2]


def main():
    if sys.argv[2] == "CN":
        res = dict(chains(sys.argv[1]))[sys.argv[3]]
        n = int(sys.argv[4])
        print("C %d - N %d: %.2f A" % (n, n + 1, math.dist(res[n]["C"], res[n + 1]["N"])))
        return
    ref, out, limit = chains(sys.argv[1]), chains(sys.argv[2]), float(sys.argv[3])
    if len(ref) != len(out):
        print("%d chains in the file, %d written" % (len(ref), len(out)))
    first = pairs(ref[0][1], out[0][1])
    move = motion([p[1] for p in first], [p[0] for p in first])
    for (k1, c1), (k2, c2) in zip(ref, out):
        dev = max(math.dist(x, move(y)) for x, y in pairs(c1, c2))
        verdict = "within %g A" % limit if dev <= limit else "OFF by %.2f A" % dev
        print("chain %s written as %s: %d of %d residues, %s" % (k1, k2, len(c2), len(c1), verdict))


main()
