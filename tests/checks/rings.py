#!/usr/bin/env python3
"""Whether the rings and links of written structures are closed as chemistry has them.

usage: rings.py [--links-open] SEQUENCE PDB...

Every proline of every model of each PDB file (MODEL records, or one model
without them) must have its ring closed: the bond CG-CD within 0.05 A of
1.50 A, and the five ring angles N-CA-CB, CA-CB-CG, CB-CG-CD, CG-CD-N and
CD-N-CA within 5 degrees of those of the proline of the residue library
($TELVALIB/standard.lib, its coordinates read here). Every "link" line of
the sequence file names a bridge: the two atoms within 0.05 A of 2.04 A when
both are sulfur (a disulfide), and the angles at them (from each heavy atom
bonded to one linked atom, as the library bonds it, to the other) within 5
degrees of 104 degrees. The script prints the counts and the largest
deviations found, and a line for every ring or link beyond its limit; the
exit status is 1 when there is one. With --links-open (a start structure,
whose links no torsion angle can close yet) only the rings must be closed;
the links are measured and printed all the same.
"""
import math
import os
import sys

RING = ("N", "CA", "CB", "CG", "CD")
ANGLES = [("N", "CA", "CB"), ("CA", "CB", "CG"), ("CB", "CG", "CD"), ("CG", "CD", "N"), ("CD", "N", "CA")]


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def dist(a, b):
    return math.sqrt(dot(sub(a, b), sub(a, b)))


def angle(a, b, c):
    u, v = sub(a, b), sub(c, b)
    x = dot(u, v) / math.sqrt(dot(u, u) * dot(v, v))
    return math.degrees(math.acos(max(-1.0, min(1.0, x))))


def library():
    """Coordinates of the proline ring atoms and the bonds of CYSS's SG, as the library lists them."""
    pro, bonds, res, own = {}, {}, None, (0, 0)
    path = os.path.join(os.environ.get("TELVALIB", "."), "standard.lib")
    for line in open(path):
        w = line.split()
        # RESIDUE name, angles, atoms, first and last atom of its own (the
        # others stand for the neighbouring residues).
        if line.startswith("RESIDUE"):
            res, own = w[1], (int(w[4]), int(w[5]))
            continue
        # Atom lines: number, name, type, two numbers, x, y, z, bonded atoms.
        if res and len(w) >= 8 and w[0].isdigit() and not w[2][0].isdigit() and own[0] <= int(w[0]) <= own[1]:
            if res == "PRO" and w[1] in RING:
                pro[w[1]] = [float(x) for x in w[5:8]]
            bonds.setdefault(res, {})[w[1]] = [b for b in w[8:] if b[0].isalpha()]
    return {(a, b, c): angle(pro[a], pro[b], pro[c]) for a, b, c in ANGLES}, bonds


def links(path):
    out = []
    for line in open(path):
        w = line.split()
        if len(w) == 5 and w[0] == "link":
            out.append(((w[1], int(w[2])), (w[3], int(w[4]))))
    return out


def models(path):
    out, cur = [], None
    for line in open(path):
        if line.startswith("MODEL") or (cur is None and line.startswith("ATOM")):
            cur = {}
            out.append(cur)
        if line.startswith(("ATOM", "HETATM")):
            cur[(line[12:16].strip(), int(line[22:26]))] = (
                line[17:21].strip(), [float(line[30 + 8 * k:38 + 8 * k]) for k in range(3)])
    return [m for m in out if m]


def main():
    args = sys.argv[1:]
    links_open = "--links-open" in args
    args = [a for a in args if a != "--links-open"]
    want, bonds = library()
    bridges = links(args[0])
    nring = nlink = 0
    worst = {"bond": 0.0, "angle": 0.0, "link": 0.0, "link angle": 0.0}
    bad = []
    for path in args[1:]:
        for m, atoms in enumerate(models(path), 1):
            where = "%s model %d" % (path, m)
            for (name, num), (res, _) in sorted(atoms.items(), key=lambda a: a[0][1]):
                if res != "PRO" or name != "CA":
                    continue
                x = {a: atoms[(a, num)][1] for a in RING}
                nring += 1
                d = abs(dist(x["CG"], x["CD"]) - 1.50)
                worst["bond"] = max(worst["bond"], d)
                a = max(abs(angle(x[p], x[q], x[r]) - want[(p, q, r)]) for p, q, r in ANGLES)
                worst["angle"] = max(worst["angle"], a)
                if d > 0.05 or a > 5.0:
                    bad.append("%s: PRO %d open (CG-CD off by %.2f A, a ring angle by %.1f degrees)" % (where, num, d, a))
            for (a1, r1), (a2, r2) in bridges:
                p, q = atoms[(a1, r1)], atoms[(a2, r2)]
                nlink += 1
                d = abs(dist(p[1], q[1]) - 2.04)
                worst["link"] = max(worst["link"], d)
                a = 0.0
                for (an, rn, x), (bn, y) in (((a1, r1, p[1]), (p[0], q[1])), ((a2, r2, q[1]), (q[0], p[1]))):
                    for c in bonds.get(bn, {}).get(an, []):
                        if (c, rn) in atoms and not c.startswith("H"):
                            a = max(a, abs(angle(atoms[(c, rn)][1], x, y) - 104.0))
                worst["link angle"] = max(worst["link angle"], a)
                if (d > 0.05 or a > 5.0) and not links_open:
                    bad.append("%s: link %s %d - %s %d open (off by %.2f A, an angle by %.1f degrees)"
                               % (where, a1, r1, a2, r2, d, a))
    print("%d proline rings: CG-CD within %.2f A of 1.50 A, ring angles within %.1f degrees of the library's"
          % (nring, worst["bond"], worst["angle"]))
    print("%d links: S-S within %.2f A of 2.04 A, C-S-S within %.1f degrees of 104"
          % (nlink, worst["link"], worst["link angle"]))
    for line in bad:
        print(line)
    sys.exit(1 if bad else 0)


main()
