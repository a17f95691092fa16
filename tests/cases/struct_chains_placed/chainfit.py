#!/usr/bin/env python3
"""Where each chain of a structure file lands after a read and a write.

usage: chainfit.py FILE WRITTEN LIMIT

Both files are PDB files of one or more models (MODEL/ENDMDL, or a repeated
first atom, start a new one). Atoms are matched by chain, residue number and
atom name (by number and name alone where the written chain letters differ
and the number is the file's only one); the models of WRITTEN are taken in turn against those of FILE.
Each written model is superposed on the file's by the atoms of the file's
first chain (least squares, quaternion method), and the RMSD of every chain
to the file is printed; LIMIT (Angstrom) is the largest one allowed.
"""
import math
import sys


def models(path):
    out, cur, first = [], {}, None
    with open(path) as f:
        for line in f:
            rec = line[:6]
            if rec.startswith("MODEL"):
                cur, first = {}, None
                out.append(cur)
                continue
            if not rec.startswith("ATOM"):
                continue
            key = (line[21], int(line[22:26]), line[12:16].strip())
            if first is None:
                first = key
                if not out or out[-1] is not cur:
                    out.append(cur)
            elif key == first:
                cur = {}
                out.append(cur)
            cur[key] = tuple(float(line[30 + 8 * k:38 + 8 * k]) for k in range(3))
    return [m for m in out if m]


def jacobi4(a):
    v = [[1.0 if i == j else 0.0 for j in range(4)] for i in range(4)]
    for _ in range(60):
        off = sum(a[p][q] ** 2 for p in range(4) for q in range(p + 1, 4))
        if off < 1e-24:
            break
        for p in range(4):
            for q in range(p + 1, 4):
                if abs(a[p][q]) < 1e-300:
                    continue
                th = (a[q][q] - a[p][p]) / (2 * a[p][q])
                t = (1 if th >= 0 else -1) / (abs(th) + math.sqrt(th * th + 1))
                c = 1 / math.sqrt(t * t + 1)
                s = t * c
                for k in range(4):
                    akp, akq = a[k][p], a[k][q]
                    a[k][p], a[k][q] = c * akp - s * akq, s * akp + c * akq
                for k in range(4):
                    apk, aqk = a[p][k], a[q][k]
                    a[p][k], a[q][k] = c * apk - s * aqk, s * apk + c * aqk
                for k in range(4):
                    vkp, vkq = v[k][p], v[k][q]
                    v[k][p], v[k][q] = c * vkp - s * vkq, s * vkp + c * vkq
    return [a[i][i] for i in range(4)], v


def superposer(xs, ys):
    """The motion taking points xs onto ys best."""
    n = len(xs)
    cx = [sum(p[k] for p in xs) / n for k in range(3)]
    cy = [sum(p[k] for p in ys) / n for k in range(3)]
    s = [[0.0] * 3 for _ in range(3)]
    for p, q in zip(xs, ys):
        for i in range(3):
            for j in range(3):
                s[i][j] += (p[i] - cx[i]) * (q[j] - cy[j])
    (xx, xy, xz), (yx, yy, yz), (zx, zy, zz) = s
    n4 = [[xx + yy + zz, yz - zy, zx - xz, xy - yx],
          [yz - zy, xx - yy - zz, xy + yx, zx + xz],
          [zx - xz, xy + yx, -xx + yy - zz, yz + zy],
          [xy - yx, zx + xz, yz + zy, -xx - yy + zz]]
    w, v = jacobi4(n4)
    top = max(range(4), key=lambda i: w[i])
    q0, q1, q2, q3 = (v[i][top] for i in range(4))
    r = [[q0 * q0 + q1 * q1 - q2 * q2 - q3 * q3, 2 * (q1 * q2 - q0 * q3), 2 * (q1 * q3 + q0 * q2)],
         [2 * (q1 * q2 + q0 * q3), q0 * q0 - q1 * q1 + q2 * q2 - q3 * q3, 2 * (q2 * q3 - q0 * q1)],
         [2 * (q1 * q3 - q0 * q2), 2 * (q2 * q3 + q0 * q1), q0 * q0 - q1 * q1 - q2 * q2 + q3 * q3]]

    def move(p):
        d = [p[k] - cx[k] for k in range(3)]
        return tuple(sum(r[i][k] * d[k] for k in range(3)) + cy[i] for i in range(3))
    return move


def main():
    ref, out, limit = models(sys.argv[1]), models(sys.argv[2]), float(sys.argv[3])
    if len(out) != len(ref):
        print(f"{len(out)} models written, {len(ref)} in the file")
    worst = 0.0
    for m, (a, written) in enumerate(zip(ref, out), 1):
        b, seen = dict(written), {}
        for (c, num, name), x in written.items():
            seen.setdefault((num, name), []).append(x)
        for (c, num, name) in a:
            if (c, num, name) not in b and len(seen.get((num, name), [])) == 1:
                b[(c, num, name)] = seen[(num, name)][0]
        chains = sorted({k[0] for k in a})
        first = chains[0]
        keys = [k for k in a if k[0] == first and k in b]
        move = superposer([b[k] for k in keys], [a[k] for k in keys])
        parts = []
        for c in chains:
            ks = [k for k in a if k[0] == c and k in b]
            if not ks:
                parts.append(f"{c} -")
                continue
            d = math.sqrt(sum(sum((x - y) ** 2 for x, y in zip(move(b[k]), a[k])) for k in ks) / len(ks))
            worst = max(worst, d)
            parts.append(f"{c} {d:.2f}")
        print(f"model {m}: " + ", ".join(parts))
    print(("every chain within " if worst <= limit else "a chain off by more than ") + f"{limit} A")


main()
