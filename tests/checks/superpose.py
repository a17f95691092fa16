"""Superposition of point sets for the checking scripts: the rigid motion
that takes one set onto another best (quaternion eigenvector, by Jacobi
rotations of the 4x4 key matrix)."""
import math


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
