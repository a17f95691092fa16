#!/usr/bin/env python3
"""Writes the chains of a PDB file as simulation programs write a complex:
no chain letters, no segment identifiers, chains parted by TER records,
each numbered on its own. The first chain is numbered from 5, the second
from 0, the third from 1 (below where the first began), the fourth opens
with an acetyl cap (ACE) in ATOM records and the fifth with one in HETATM
records, both numbered 0, the rest from 1.

usage: terchains.py IN OUT
"""
import math
import sys

src, out = sys.argv[1], sys.argv[2]
chains = {}
for l in open(src):
    if l.startswith("ATOM"):
        chains.setdefault(l[21], []).append(l.rstrip("\n"))
starts = [5, 0, 1, 1, 1]


def xyz(l):
    return [float(l[30 + 8 * k:38 + 8 * k]) for k in range(3)]


lines = ["REMARK   written by a simulation program: chains parted by TER records"]
serial = 0
for k, c in enumerate(chains):
    recs = chains[c]
    first = int(recs[0][22:26])
    if k >= 3:
        # The cap's C where the residue before the first would have its C,
        # 1.33 A from N away from the amide H; its O and methyl beside it.
        n = xyz(next(l for l in recs if l[12:16] == " N  " and int(l[22:26]) == first))
        h = xyz(next(l for l in recs if l[12:16] == " H  " and int(l[22:26]) == first))
        u = [(n[i] - h[i]) / math.dist(n, h) for i in range(3)]
        cc = [n[i] + 1.33 * u[i] for i in range(3)]
        cap = [(" C  ", cc), (" O  ", [cc[0] + 1.23, cc[1], cc[2]]), (" CH3", [cc[0], cc[1] + 1.5, cc[2]])]
        for name, p in cap:
            serial += 1
            rec = "ATOM  " if k == 3 else "HETATM"
            lines.append("%s%5d %s ACE  %4d    %8.3f%8.3f%8.3f  1.00  0.00           %s"
                         % (rec, serial, name, 0, p[0], p[1], p[2], name.strip()[0]))
    for l in recs:
        serial += 1
        num = int(l[22:26]) - first + starts[k]
        lines.append("ATOM  %5d" % serial + l[11:21] + " %4d" % num + l[26:])
    serial += 1
    lines.append("TER   %5d" % serial)
lines.append("END")
open(out, "w").write("\n".join(lines) + "\n")
