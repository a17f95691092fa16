#!/usr/bin/env python3
"""Every structure read back against the one written, atom by atom.

usage: backcheck.py

For every file b_K_M_F.pdb in the working directory (F read as kind K,
M n with new or s onto the molecule of its sequence file, and written back
as PDB) the models are paired in order with those of F.pdb, the file that
was written first, and their atoms by chain letter, residue number and atom
name (the extra coordinate digits of the B-factor columns restored). Each
model read back is superposed on the one written by the atoms of chain A
(least squares: Horn's quaternion, its largest eigenvector found by
repeated squaring of the shifted matrix); every atom must then lie within
0.05 A of where it was written (0.3 A for the coordinates of the complex
with the frame read with new, whose angles the reader fits to the file),
and both must hold the same atoms. The
read's own report t_K_M_F.txt gives the number of structures read
flexible. One line per file.
"""
import glob
import math
import re

from pdbdigits import models


def superposition(mov, ref):
    """The map that carries the points mov onto ref (least squares)."""
    n = len(mov)
    cm = [sum(p[i] for p in mov) / n for i in range(3)]
    cr = [sum(q[i] for q in ref) / n for i in range(3)]
    s = [[sum((p[i] - cm[i]) * (q[j] - cr[j]) for p, q in zip(mov, ref)) for j in range(3)] for i in range(3)]
    (xx, xy, xz), (yx, yy, yz), (zx, zy, zz) = s
    m = [[xx + yy + zz, yz - zy, zx - xz, xy - yx], [yz - zy, xx - yy - zz, xy + yx, zx + xz],
         [zx - xz, xy + yx, -xx + yy - zz, yz + zy], [xy - yx, zx + xz, yz + zy, -xx - yy + zz]]
    shift = sum(abs(v) for row in m for v in row) + 1.0
    m = [[m[i][j] + (shift if i == j else 0.0) for j in range(4)] for i in range(4)]
    for _ in range(40):
        m = [[sum(m[i][k] * m[k][j] for k in range(4)) for j in range(4)] for i in range(4)]
        top = max(abs(v) for row in m for v in row)
        m = [[v / top for v in row] for row in m]
    v = max(m, key=lambda row: sum(t * t for t in row))
    norm = math.sqrt(sum(t * t for t in v))
    a, b, c, d = (t / norm for t in v)
    r = [[a * a + b * b - c * c - d * d, 2 * (b * c - a * d), 2 * (b * d + a * c)],
         [2 * (b * c + a * d), a * a - b * b + c * c - d * d, 2 * (c * d - a * b)],
         [2 * (b * d - a * c), 2 * (c * d + a * b), a * a - b * b - c * c + d * d]]
    return lambda p: [sum(r[i][k] * (p[k] - cm[k]) for k in range(3)) + cr[i] for i in range(3)]


def check(path):
    kind, mode, name = re.match(r"b_(\w+?)_(\w)_(\w+)\.pdb$", path).groups()
    written, back = models(name + ".pdb"), models(path)
    report = open("t_%s_%s_%s.txt" % (kind, mode, name)).read()
    flexible = report.count("Flexible structure")
    limit = 0.3 if mode == "n" and kind != "ang" and name.endswith("frame") else 0.05
    off, missing = [], 0
    for k, (w, b) in enumerate(zip(written, back), 1):
        common = [x for x in w if x in b]
        missing += len(w) + len(b) - 2 * len(common)
        chain_a = [x for x in common if x[0] == "A"]
        move = superposition([b[x] for x in chain_a], [w[x] for x in chain_a])
        for x in common:
            dist = math.dist(move(b[x]), w[x])
            if dist > limit:
                off.append("model %d %s %d %s %.2f A" % ((k,) + x + (dist,)))
    text = "%s %s %-6s %d of %d structures, %d flexible" % (
        kind, "new " if mode == "n" else "onto", name, len(back), len(written), flexible)
    if missing:
        text += ", %d atoms in one file only" % missing
    if off:
        text += ", %d atoms beyond %.2f A (%s)" % (len(off), limit, "; ".join(off[:3]))
    elif not missing:
        text += ", every atom within %.2f A" % limit
    return text


for path in sorted(glob.glob("b_*_*_*.pdb")):
    print(check(path))
