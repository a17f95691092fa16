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


def jacobi4(a):
    v = [[float(i == j) for j in range(4)] for i in range(4)]
    for _ in range(60):
        if sum(a[p][q] ** 2 for p in range(4) for q in range(p + 1, 4)) < 1e-24:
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
                    a[k][p], a[k][q] = c * a[k][p] - s * a[k][q], s * a[k][p] + c * a[k][q]
                for k in range(4):
                    a[p][k], a[q][k] = c * a[p][k] - s * a[q][k], s * a[p][k] + c * a[q][k]
                for k in range(4):
                    v[k][p], v[k][q] = c * v[k][p] - s * v[k][q], s * v[k][p] + c * v[k][q]
    return [a[i][i] for i in range(4)], v


def motion(ys, xs):
    """The rigid motion taking points ys onto xs best."""
    n = len(xs)
    cx = [sum(p[k] for p in xs) / n for k in range(3)]
    cy = [sum(p[k] for p in ys) / n for k in range(3)]
    s = [[sum((y[i] - cy[i]) * (x[j] - cx[j]) for x, y in zip(xs, ys)) for j in range(3)] for i in range(3)]
    (xx, xy, xz), (yx, yy, yz), (zx, zy, zz) = s
    w, v = jacobi4([[xx + yy + zz, yz - zy, zx - xz, xy - yx],
                    [yz - zy, xx - yy - zz, xy + yx, zx + xz],
                    [zx - xz, xy + yx, -xx + yy - zz, yz + zy],
                    [xy - yx, zx + xz, yz + zy, -xx - yy + zz]])
    k = max(range(4), key=lambda i: w[i])
    q0, q1, q2, q3 = (v[i][k] for i in range(4))
    r = [[q0 * q0 + q1 * q1 - q2 * q2 - q3 * q3, 2 * (q1 * q2 - q0 * q3), 2 * (q1 * q3 + q0 * q2)],
         [2 * (q1 * q2 + q0 * q3), q0 * q0 - q1 * q1 + q2 * q2 - q3 * q3, 2 * (q2 * q3 - q0 * q1)],
         [2 * (q1 * q3 - q0 * q2), 2 * (q2 * q3 + q0 * q1), q0 * q0 - q1 * q1 - q2 * q2 + q3 * q3]]
    return lambda y: tuple(sum(r[i][j] * (y[j] - cy[j]) for j in range(3)) + cx[i] for i in range(3))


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
