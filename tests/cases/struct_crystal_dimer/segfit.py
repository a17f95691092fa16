#!/usr/bin/env python3
"""Where each chain and each segment of a crystal file lands after a read.

usage: segfit.py FILE WRITTEN LIMIT [CHAIN:OFFSET ...]

FILE is the crystal file, WRITTEN the program's file of the molecule read
from it. Atoms of ATOM records are matched by chain, residue number and atom
name; CHAIN:OFFSET says that the written numbers of a chain are the file's
plus OFFSET. The written structure is superposed on the file by chain A
(least squares, Horn's quaternion, found by repeated squaring of the shifted
key matrix), and the RMSD of every chain and of every segment of a chain
(residues numbered on without a gap) is printed; LIMIT (A) is the largest
allowed. The distances across the gaps are printed too.
"""
import math
import sys


def atoms(path, offsets):
    out = {}
    for line in open(path):
        if line.startswith("ATOM"):
            ch = line[21]
            num = int(line[22:26]) - offsets.get(ch, 0)
            out[(ch, num, line[12:16].strip())] = [float(line[30 + 8 * k:38 + 8 * k]) for k in range(3)]
    return out


def rotation(ref, mov):
    s = [[sum(m[i] * r[j] for m, r in zip(mov, ref)) for j in range(3)] for i in range(3)]
    (xx, xy, xz), (yx, yy, yz), (zx, zy, zz) = s
    n = [[xx + yy + zz, yz - zy, zx - xz, xy - yx],
         [yz - zy, xx - yy - zz, xy + yx, zx + xz],
         [zx - xz, xy + yx, -xx + yy - zz, yz + zy],
         [xy - yx, zx + xz, yz + zy, -xx - yy + zz]]
    shift = sum(abs(v) for row in n for v in row) + 1.0
    for i in range(4):
        n[i][i] += shift
    for _ in range(80):
        n = [[sum(n[i][k] * n[k][j] for k in range(4)) for j in range(4)] for i in range(4)]
        top = max(abs(v) for row in n for v in row)
        n = [[v / top for v in row] for row in n]
    col = max(range(4), key=lambda j: sum(n[i][j] ** 2 for i in range(4)))
    q = [n[i][col] for i in range(4)]
    norm = math.sqrt(sum(v * v for v in q))
    a, b, c, d = [v / norm for v in q]
    return [[a * a + b * b - c * c - d * d, 2 * (b * c - a * d), 2 * (b * d + a * c)],
            [2 * (b * c + a * d), a * a - b * b + c * c - d * d, 2 * (c * d - a * b)],
            [2 * (b * d - a * c), 2 * (c * d + a * b), a * a - b * b - c * c + d * d]]


def main():
    offsets = {a.split(":")[0]: int(a.split(":")[1]) for a in sys.argv[4:]}
    ref, out, limit = atoms(sys.argv[1], {}), atoms(sys.argv[2], offsets), float(sys.argv[3])
    common = [k for k in ref if k in out]
    akeys = [k for k in common if k[0] == "A"]
    cr = [sum(ref[k][i] for k in akeys) / len(akeys) for i in range(3)]
    co = [sum(out[k][i] for k in akeys) / len(akeys) for i in range(3)]
    rot = rotation([[ref[k][i] - cr[i] for i in range(3)] for k in akeys],
                   [[out[k][i] - co[i] for i in range(3)] for k in akeys])

    def moved(k):
        p = [out[k][i] - co[i] for i in range(3)]
        return [sum(rot[i][j] * p[j] for j in range(3)) + cr[i] for i in range(3)]

    def rms(keys):
        return math.sqrt(sum(math.dist(moved(k), ref[k]) ** 2 for k in keys) / len(keys))

    worst = 0.0
    for ch in sorted({k[0] for k in ref}):
        nums = sorted({k[1] for k in ref if k[0] == ch})
        segs, start = [], nums[0]
        for a, b in zip(nums, nums[1:] + [None]):
            if b != a + 1:
                segs.append((start, a))
                start = b
        keys = [k for k in common if k[0] == ch]
        missing = sum(1 for k in ref if k[0] == ch) - len(keys)
        worst = max(worst, rms(keys)) if keys else float("inf")
        parts = []
        for lo, hi in segs:
            sk = [k for k in keys if lo <= k[1] <= hi]
            r = rms(sk) if sk else float("inf")
            worst = max(worst, r)
            parts.append("%d-%d %.2f" % (lo, hi, r))
        print("chain %s %.2f (%d atoms%s): %s" % (ch, rms(keys) if keys else float("inf"), len(keys),
              ", %d of the file not written" % missing if missing else "", ", ".join(parts)))
        for (lo1, hi1), (lo2, hi2) in zip(segs, segs[1:]):
            c, n = ref.get((ch, hi1, "C")), ref.get((ch, lo2, "N"))
            if c and n:
                print("  gap %d-%d: %.1f A in the file" % (hi1 + 1, lo2 - 1, math.dist(c, n)))
    print("every chain and segment within %g A" % limit if worst <= limit else "a chain or segment off by more than %g A" % limit)


main()
