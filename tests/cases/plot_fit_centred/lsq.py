# Exact rational least squares of the quartic through quartic.grf over the
# columns as the program computes them in double precision (x*x*x*x from
# left to right), by the normal equations in fractions: prints chi^2.
from fractions import Fraction as F
rows = [l.split() for l in open('quartic.grf') if l.strip() and not l.startswith('#')]
cols = []
for r in rows:
    x = float(r[0])
    c, p = [1.0], 1.0
    for _ in range(4):
        p = p * x
        c.append(p)
    cols.append([F(v) for v in c])
y = [F(r[1]) for r in rows]
n, m = len(y), 5
A = [[sum(cols[i][j] * cols[i][k] for i in range(n)) for k in range(m)] for j in range(m)]
b = [sum(cols[i][j] * y[i] for i in range(n)) for j in range(m)]
for c in range(m):
    p = A[c][c]
    A[c] = [v / p for v in A[c]]
    b[c] /= p
    for r in range(m):
        if r != c:
            f = A[r][c]
            A[r] = [a - f * q for a, q in zip(A[r], A[c])]
            b[r] -= f * b[c]
chi2 = sum((y[i] - sum(b[j] * cols[i][j] for j in range(m))) ** 2 for i in range(n))
print('chi^2', float(chi2))
