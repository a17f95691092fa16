#!/usr/bin/env python3
"""Writes a PDB file as another program writes one, from a PDB file of this
program (the residue library's bond lengths and angles).

usage: otherprog.py IN OUT [--tau SD] [--odd CHAIN:NUM:DEG] [--noh]
                   [--gap CHAIN:FIRST-LAST] [--cut CHAIN:NUM] [--copy CHAIN:DX]
                   [--residues FIRST-LAST] [--chains LETTERS] [--oxt] [--seed N]

Refinement programs hold bond angles near, not at, the library's: every
N-CA-C angle is opened or closed by a pseudo-random amount (standard
deviation SD degrees, 2 by default), and every side chain's CA-CB-CG angle
by half as much; the coordinates then carry noise of 0.005 A. --odd changes
one residue's N-CA-C angle by DEG more (a strained residue). --noh leaves
the hydrogens out (a crystal file), --gap a disordered loop, --cut the side
chain of one residue beyond CB (a disordered side chain), --oxt writes the
C-terminal OXT of each chain; --residues keeps those of the first chain
only; --copy adds a copy of the first chain (before its angles change) as
another chain, turned half round the z axis and moved DX along x;
--chains writes only the chains named. The file
has a header, a CRYST1 record, element symbols and a TER record after each chain.
"""
import math
import random
import sys

BACKBONE = {"N", "H", "CA", "HA", "HA2", "HA3", "C", "O", "CB", "HB", "HB1", "HB2", "HB3"}


def sub(a, b): return [a[i] - b[i] for i in range(3)]
def cross(a, b): return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]
def unit(a):
    n = math.sqrt(sum(x * x for x in a))
    return [x / n for x in a]


def turn(p, o, u, ang):
    """p turned by ang (radians) about the axis through o along unit u."""
    v = sub(p, o)
    c, s = math.cos(ang), math.sin(ang)
    d = sum(u[i] * v[i] for i in range(3))
    w = cross(u, v)
    return [o[i] + v[i] * c + w[i] * s + u[i] * d * (1 - c) for i in range(3)]


def main():
    args = sys.argv[1:]
    src, out = args[0], args[1]
    opts = {"--tau": [], "--odd": [], "--gap": [], "--cut": [], "--copy": [], "--seed": [], "--residues": [],
            "--chains": []}
    flags = set()
    k = 2
    while k < len(args):
        if args[k] in ("--noh", "--oxt"):
            flags.add(args[k])
            k += 1
        else:
            opts[args[k]].append(args[k + 1])
            k += 2
    sd = float(opts["--tau"][0]) if opts["--tau"] else 2.0
    random.seed(int(opts["--seed"][0]) if opts["--seed"] else 7)
    odd = {(c, int(n)): float(d) for c, n, d in (o.split(":") for o in opts["--odd"])}
    gaps = [(c, int(r.split("-")[0]), int(r.split("-")[1])) for c, r in (o.split(":") for o in opts["--gap"])]
    cut = {(c, int(n)) for c, n in (o.split(":") for o in opts["--cut"])}
    atoms = []  # [chain, num, res, name, xyz]
    for l in open(src):
        if l.startswith("ATOM"):
            atoms.append([l[21], int(l[22:26]), l[17:20], l[12:16].strip(), [float(l[30 + 8 * i:38 + 8 * i]) for i in range(3)]])
    if opts["--residues"]:
        lo, hi = map(int, opts["--residues"][0].split("-"))
        atoms = [a for a in atoms if lo <= a[1] <= hi]
    first = atoms[0][0]
    for c, dx in (o.split(":") for o in opts["--copy"]):
        atoms += [[c, a[1], a[2], a[3], [-a[4][0] + float(dx), -a[4][1], a[4][2]]] for a in atoms if a[0] == first]
    chains = []
    for a in atoms:
        if not chains or chains[-1] != a[0]:
            chains.append(a[0])
    for ch in chains:
        mine = [a for a in atoms if a[0] == ch]
        nums = sorted({a[1] for a in mine})
        for i, num in enumerate(nums):
            res = {a[3]: a for a in mine if a[1] == num}
            if not all(n in res for n in ("N", "CA", "C")):
                continue
            n, ca, c = res["N"][4], res["CA"][4], res["C"][4]
            axis = unit(cross(sub(n, ca), sub(c, ca)))
            ang = math.radians(random.gauss(0.0, sd) + odd.get((ch, num), 0.0))
            later = [a for a in mine if a[1] > num or (a[1] == num and a[3] in ("C", "O"))]
            for a in later:
                a[4] = turn(a[4], ca, axis, ang)
            if "CB" in res and ("CG" in res or "OG" in res or "SG" in res or "CG1" in res or "OG1" in res):
                g = res.get("CG") or res.get("OG") or res.get("SG") or res.get("CG1") or res.get("OG1")
                cb = res["CB"][4]
                axis2 = unit(cross(sub(ca, cb), sub(g[4], cb)))
                ang2 = math.radians(random.gauss(0.0, sd / 2))
                for a in res.values():
                    if a[3] not in BACKBONE:
                        a[4] = turn(a[4], cb, axis2, ang2)
    lines = ["HEADER    TRANSFERASE                             18-DEC-26   9ZZZ",
             "TITLE     A STRUCTURE WRITTEN AS ANOTHER PROGRAM WRITES ONE",
             "REMARK   2 RESOLUTION.    1.90 ANGSTROMS.",
             "CRYST1   90.000   90.000   90.000  90.00  90.00  90.00 P 1           1"]
    serial = 0
    for ch in chains:
        if opts["--chains"] and ch not in opts["--chains"][0]:
            continue
        mine = [a for a in atoms if a[0] == ch]
        last = None
        for a in mine:
            c, num, res, name, p = a
            if any(c == g[0] and g[1] <= num <= g[2] for g in gaps):
                continue
            if "--noh" in flags and name.startswith("H"):
                continue
            if (c, num) in cut and name not in BACKBONE:
                continue
            p = [p[0] + random.gauss(0, 0.005), p[1] + random.gauss(0, 0.005),
                 p[2] + random.gauss(0, 0.005)]
            serial += 1
            field = (" " + name) if len(name) < 4 else name
            lines.append("ATOM  %5d %-4s %3s %s%4d    %8.3f%8.3f%8.3f  1.00 20.00          %2s"
                         % (serial, field, res, c, num, p[0], p[1], p[2], name[0]))
            last = (res, c, num, a)
        if "--oxt" in flags and last:
            res, c, num, a = last
            at = {x[3]: x[4] for x in mine if x[1] == num}
            o, cc, ca = at["O"], at["C"], at["CA"]
            away = unit([2 * cc[i] - o[i] - ca[i] for i in range(3)])
            ox = [cc[i] + 1.25 * away[i] for i in range(3)]
            serial += 1
            lines.append("ATOM  %5d  OXT %3s %s%4d    %8.3f%8.3f%8.3f  1.00 20.00           O"
                         % (serial, res, c, num, ox[0], ox[1], ox[2]))
        serial += 1
        lines.append("TER   %5d      %3s %s%4d" % (serial, last[0], last[1], last[2]))
    lines.append("END")
    open(out, "w").write("\n".join(lines) + "\n")


main()
