#!/usr/bin/env python3
"""Where the chains of a PDB file read back and written again lie, against the source file.

usage: chainfit.py SOURCE WRITTEN LIMIT

Both files hold one or more models (MODEL records). The chains of a model
are taken in the order they come and paired so (the first of the source
with the first written ...), their residues by their order in the chain and
their atoms by name, so that a chain renumbered or relettered still pairs.
Each written model is superposed on its source model by the atoms of the
first chain (least squares, Horn's quaternion: the eigenvector of the
largest eigenvalue found by power iteration of the shifted 4x4 matrix), and
every chain's RMSD after that superposition is printed with two decimals,
with the letters and residue numbers it was written with. LIMIT (Angstrom)
is the largest allowed.
"""
import math
import sys


def models(path):
    out, cur = [], None
    for line in open(path):
        if line.startswith("MODEL") or (cur is None and line.startswith("ATOM")):
            cur = []
            out.append(cur)
        if line.startswith("ATOM"):
            cur.append((line[21], int(line[22:26]), line[12:16].strip(),
                        [float(line[30 + 8 * k:38 + 8 * k]) for k in range(3)]))
    return [m for m in out if m]


def chains(model):
    """Chains in order: (letter, numbers, {(ordinal, atom): xyz})."""
    out = []
    for letter, num, atom, xyz in model:
        if not out or out[-1][0] != letter:
            out.append((letter, [], {}))
        nums = out[-1][1]
        if not nums or nums[-1] != num:
            nums.append(num)
        out[-1][2][(len(nums), atom)] = xyz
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
    q = [1.0, 0.3, 0.2, 0.1]
    for _ in range(2000):
        q = [sum(n[i][j] * q[j] for j in range(4)) for i in range(4)]
        norm = math.sqrt(sum(v * v for v in q))
        q = [v / norm for v in q]
    a, b, c, d = q
    return [[a * a + b * b - c * c - d * d, 2 * (b * c - a * d), 2 * (b * d + a * c)],
            [2 * (b * c + a * d), a * a - b * b + c * c - d * d, 2 * (c * d - a * b)],
            [2 * (b * d - a * c), 2 * (c * d + a * b), a * a - b * b - c * c + d * d]]


def span(nums):
    return "%d-%d" % (nums[0], nums[-1]) if len(nums) > 1 else "%d" % nums[0]


def main():
    src, out, limit = models(sys.argv[1]), models(sys.argv[2]), float(sys.argv[3])
    if len(src) != len(out):
        print("models: %d in the source, %d written" % (len(src), len(out)))
        return
    worst = 0.0
    for k, (sm, om) in enumerate(zip(src, out), 1):
        sc, oc = chains(sm), chains(om)
        if len(sc) != len(oc):
            print("model %d: %d chains in the source, %d written" % (k, len(sc), len(oc)))
            worst = math.inf
            continue
        keys = [key for key in sc[0][2] if key in oc[0][2]]
        cs = [sum(sc[0][2][key][i] for key in keys) / len(keys) for i in range(3)]
        co = [sum(oc[0][2][key][i] for key in keys) / len(keys) for i in range(3)]
        rot = rotation([[sc[0][2][key][i] - cs[i] for i in range(3)] for key in keys],
                       [[oc[0][2][key][i] - co[i] for i in range(3)] for key in keys])
        text = []
        for (sl, sn, sa), (ol, on, oa) in zip(sc, oc):
            common = [key for key in sa if key in oa]
            sq = 0.0
            for key in common:
                p = [oa[key][i] - co[i] for i in range(3)]
                moved = [sum(rot[i][j] * p[j] for j in range(3)) + cs[i] for i in range(3)]
                sq += sum((moved[i] - sa[key][i]) ** 2 for i in range(3))
            rms = math.sqrt(sq / len(common)) if common else math.inf
            worst = max(worst, rms)
            missing = len(sa) - len(common)
            text.append("%s %s as %s %s %.2f%s" % (sl, span(sn), ol, span(on), rms,
                                                    " (%d atoms not written)" % missing if missing else ""))
        print("model %d: %s" % (k, "; ".join(text)))
    print("every chain within %g A" % limit if worst <= limit else "a chain off by more than %g A" % limit)


main()
