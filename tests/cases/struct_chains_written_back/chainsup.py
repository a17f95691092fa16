#!/usr/bin/env python3
"""How far each chain of a structure file read back lies from where the file put it.

usage: chainsup.py REFERENCE WRITTEN LIMIT

Both are PDB files of one or more models (MODEL records). Atoms are matched
by chain letter, residue number and atom name, model by model. Each written
model is superposed on the reference model by the atoms of chain A (least
squares: Horn's quaternion, its largest eigenvector found by repeated
squaring of the shifted matrix), and every chain's RMSD after that superposition is
printed with two decimals; LIMIT (Angstrom) is the largest allowed.
"""
import math
import sys


def models(path):
    out = []
    cur = None
    for line in open(path):
        if line.startswith("MODEL") or cur is None and line.startswith("ATOM"):
            cur = {}
            out.append(cur)
        if line.startswith("ATOM"):
            key = (line[21], int(line[22:26]), line[12:16].strip())
            cur[key] = [float(line[30 + 8 * k:38 + 8 * k]) for k in range(3)]
    return [m for m in out if m]


def centre(pts):
    n = len(pts)
    return [sum(p[k] for p in pts) / n for k in range(3)]


def rotation(ref, mov):
    """Rotation matrix taking mov (centred) onto ref (centred)."""
    s = [[sum(m[i] * r[j] for m, r in zip(mov, ref)) for j in range(3)] for i in range(3)]
    (xx, xy, xz), (yx, yy, yz), (zx, zy, zz) = s
    n = [[xx + yy + zz, yz - zy, zx - xz, xy - yx],
         [yz - zy, xx - yy - zz, xy + yx, zx + xz],
         [zx - xz, xy + yx, -xx + yy - zz, yz + zy],
         [xy - yx, zx + xz, yz + zy, -xx - yy + zz]]
    shift = sum(abs(v) for row in n for v in row) + 1.0
    for i in range(4):
        n[i][i] += shift
    # Repeated squaring of the shifted (positive definite) matrix: its
    # columns turn to the eigenvector of the largest eigenvalue.
    for _ in range(80):
        n = [[sum(n[i][k] * n[k][j] for k in range(4)) for j in range(4)] for i in range(4)]
        top = max(abs(v) for row in n for v in row)
        n = [[v / top for v in row] for row in n]
    col = max(range(4), key=lambda j: sum(n[i][j] ** 2 for i in range(4)))
    q = [n[i][col] for i in range(4)]
    norm = math.sqrt(sum(v * v for v in q))
    q = [v / norm for v in q]
    a, b, c, d = q
    return [[a * a + b * b - c * c - d * d, 2 * (b * c - a * d), 2 * (b * d + a * c)],
            [2 * (b * c + a * d), a * a - b * b + c * c - d * d, 2 * (c * d - a * b)],
            [2 * (b * d - a * c), 2 * (c * d + a * b), a * a - b * b - c * c + d * d]]


def main():
    ref_models, out_models, limit = models(sys.argv[1]), models(sys.argv[2]), float(sys.argv[3])
    if len(ref_models) != len(out_models):
        print("models: %d in the reference, %d written" % (len(ref_models), len(out_models)))
        return
    worst = 0.0
    for k, (ref, out) in enumerate(zip(ref_models, out_models), 1):
        common = [key for key in ref if key in out]
        a_keys = [key for key in common if key[0] == "A"]
        cr = centre([ref[key] for key in a_keys])
        co = centre([out[key] for key in a_keys])
        rot = rotation([[ref[key][i] - cr[i] for i in range(3)] for key in a_keys],
                       [[out[key][i] - co[i] for i in range(3)] for key in a_keys])
        chains = sorted({key[0] for key in common})
        text = []
        for ch in chains:
            keys = [key for key in common if key[0] == ch]
            sq = 0.0
            for key in keys:
                p = [out[key][i] - co[i] for i in range(3)]
                moved = [sum(rot[i][j] * p[j] for j in range(3)) + cr[i] for i in range(3)]
                sq += sum((moved[i] - ref[key][i]) ** 2 for i in range(3))
            rms = math.sqrt(sq / len(keys))
            worst = max(worst, rms)
            text.append("%s %.2f (%d atoms)" % (ch, rms, len(keys)))
        missing = len(ref) - len(common)
        print("model %d: %s%s" % (k, ", ".join(text), "; %d atoms not written" % missing if missing else ""))
    print("every chain within %g A" % limit if worst <= limit else "a chain off by more than %g A" % limit)


main()
