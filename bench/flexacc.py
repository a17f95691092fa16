#!/usr/bin/env python3
"""A structure file written back against the file read, atom by atom.

usage: flexacc.py SOURCE WRITTEN [OTHER]

Models are paired in order, atoms by chain letter, residue number and atom
name (hydrogens and linker atoms left out; atoms of one file only too). For
each file it prints the structures compared and, over all of them, the
largest per-chain RMSD of the heavy atoms as written (no superposition:
a read keeps the file's place), the largest deviation of one atom, and the
residues with an atom beyond 1 A (the union over the structures). With
OTHER (the same read written by another build) it also prints the largest
distance of an atom between the two writes.
"""
import math
import sys


def models(path):
    out, cur = [], {}
    for line in open(path):
        if line.startswith("ENDMDL"):
            if cur:
                out.append(cur)
            cur = {}
        if not line.startswith(("ATOM", "HETATM")) or line[17:20] == "LNK":
            continue
        name = line[12:16].strip()
        if name[0].isdigit():
            name = name[1:] + name[0]
        if name.startswith("H") or name.startswith("Q"):
            continue
        key = (line[21], int(line[22:26]), name)
        cur[key] = (line[17:20].strip(), tuple(float(line[30 + 8 * k:38 + 8 * k]) for k in range(3)))
    if cur:
        out.append(cur)
    return out


def main():
    src, out = models(sys.argv[1]), models(sys.argv[2])
    n = min(len(src), len(out))
    worst_rms, worst, where, far = 0.0, 0.0, "", set()
    for s, o in zip(src, out):
        chains = {}
        for key, (res, p) in s.items():
            if key not in o:
                continue
            d = math.dist(p, o[key][1])
            chains.setdefault(key[0], []).append(d * d)
            if d > worst:
                worst, where = d, "%s %s%d %s" % (res, key[0], key[1], key[2])
            if d > 1.0:
                far.add("%s %s%d" % (res, key[0], key[1]))
        for c, v in chains.items():
            worst_rms = max(worst_rms, math.sqrt(sum(v) / len(v)))
    line = "%d structures: chain RMSD at most %.4f A, largest %.3f A (%s), %d residues beyond 1 A%s" % (
        n, worst_rms, worst, where, len(far), (" (" + ", ".join(sorted(far)[:6]) + ")") if far else "")
    if len(sys.argv) > 3:
        other = models(sys.argv[3])
        dd = 0.0
        for o, q in zip(out, other):
            for key, (res, p) in o.items():
                if key in q:
                    dd = max(dd, math.dist(p, q[key][1]))
        line += "; against the other build at most %.4f A" % dd
    print(line)


main()
