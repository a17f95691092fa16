#!/usr/bin/env python3
"""Turn of the orientation frame between consecutive PDB files t0, t1, ...

The protein of each file is superposed onto the protein of the file before
(least squares over every protein atom, quaternion method) and the three
frame axes so turned are fitted by one rotation onto the axes before: the
angle of that rotation, the turn of the whole frame, is checked per model.
  usage: turn.py FILES... (in trip order)
"""
import math
import sys


def read_models(path):
    models, cur, seen, last = [], [], set(), None
    with open(path) as f:
        for line in f:
            if not line.startswith("ATOM "):
                continue
            num = int(line[22:26])
            if num != last and num in seen:
                models.append(cur)
                cur, seen = [], set()
            seen.add(num)
            last = num
            cur.append((num, line[17:21].strip(), line[12:16].strip(),
                        [float(line[30:38]), float(line[38:46]), float(line[46:54])]))
    models.append(cur)
    return models


def sub(a, b):
    return [a[k] - b[k] for k in range(3)]


def dot(a, b):
    return sum(a[k] * b[k] for k in range(3))


def top_eigenvector(m):
    """Eigenvector of the largest eigenvalue of a symmetric 4x4 matrix (Jacobi)."""
    a = [row[:] for row in m]
    v = [[float(i == j) for j in range(4)] for i in range(4)]
    for _ in range(100):
        if sum(a[i][j] ** 2 for i in range(4) for j in range(4) if i != j) < 1e-30:
            break
        for p in range(3):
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
    i = max(range(4), key=lambda j: a[j][j])
    return [v[r][i] for r in range(4)]


def rotation(fixed, moving):
    """Quaternion of the rotation that best turns moving onto fixed (both centred here)."""
    n = len(fixed)
    cf = [sum(p[k] for p in fixed) / n for k in range(3)]
    cm = [sum(p[k] for p in moving) / n for k in range(3)]
    s = [[0.0] * 3 for _ in range(3)]
    for p, q in zip(moving, fixed):
        a, b = sub(p, cm), sub(q, cf)
        for i in range(3):
            for j in range(3):
                s[i][j] += a[i] * b[j]
    (xx, xy, xz), (yx, yy, yz), (zx, zy, zz) = s
    return top_eigenvector([[xx + yy + zz, yz - zy, zx - xz, xy - yx],
                            [yz - zy, xx - yy - zz, xy + yx, zx + xz],
                            [zx - xz, xy + yx, -xx + yy - zz, yz + zy],
                            [xy - yx, zx + xz, yz + zy, -xx - yy + zz]])


def turned(q, a):
    q0, q1, q2, q3 = q
    r = [[q0 * q0 + q1 * q1 - q2 * q2 - q3 * q3, 2 * (q1 * q2 - q0 * q3), 2 * (q1 * q3 + q0 * q2)],
         [2 * (q1 * q2 + q0 * q3), q0 * q0 - q1 * q1 + q2 * q2 - q3 * q3, 2 * (q2 * q3 - q0 * q1)],
         [2 * (q1 * q3 - q0 * q2), 2 * (q2 * q3 + q0 * q1), q0 * q0 - q1 * q1 - q2 * q2 + q3 * q3]]
    return [dot(r[m], a) for m in range(3)]


def axes(model):
    pos = {atom: xyz for _, res, atom, xyz in model if res == "ORI"}
    out = []
    for a in ("AX", "AY", "AZ"):
        d = sub(pos[a], pos["A0"])
        out.append([c / math.sqrt(dot(d, d)) for c in d])
    return out


def frame_turn(mx, my):
    px = {(n, a): p for n, r, a, p in mx if r != "ORI"}
    keys = [(n, a) for n, r, a, p in my if r != "ORI" and (n, a) in px]
    py = {(n, a): p for n, r, a, p in my}
    q = rotation([px[k] for k in keys], [py[k] for k in keys])
    ax, ay = axes(mx), [turned(q, a) for a in axes(my)]
    w = rotation([[0, 0, 0]] + ax, [[0, 0, 0]] + ay)
    return math.degrees(2 * math.acos(min(1.0, abs(w[0]))))


files = [read_models(f) for f in sys.argv[1:]]
for t in range(1, len(files)):
    worst = max(frame_turn(a, b) for a, b in zip(files[t - 1], files[t]))
    print("trip %d (models: %d): every frame turned below 0.1 degrees: %s" %
          (t, len(files[t]), "yes" if worst < 0.1 else "no (%.3f)" % worst))
