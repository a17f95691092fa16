#!/usr/bin/env python3
"""Least squares of the fits in run.tlx with exact rational arithmetic (the
normal equations solved in fractions): coefficients, chi^2 and the standard
errors (unweighted: scaled by sqrt(chi^2 / (n - m))). Not run by the tests;
it states where the expected values come from.
  usage: lsq.py
"""
from fractions import Fraction as F
from decimal import Decimal as D, getcontext

getcontext().prec = 30


def dec(f):
    return D(f.numerator) / D(f.denominator)


def fit(xs, ys, sig, basis):
    n, m = len(xs), len(basis)
    w = [F(1) / sig] * n if sig > 0 else [F(1)] * n
    a = [[basis[k](x) * w[i] for k in range(m)] for i, x in enumerate(xs)]
    b = [y * w[i] for i, y in enumerate(ys)]
    ata = [[sum(a[i][j] * a[i][k] for i in range(n)) for k in range(m)] for j in range(m)]
    atb = [sum(a[i][j] * b[i] for i in range(n)) for j in range(m)]
    # Inverse of the normal matrix by Gauss-Jordan in fractions.
    inv = [[F(int(j == k)) for k in range(m)] for j in range(m)]
    g = [row[:] for row in ata]
    for c in range(m):
        p = next(r for r in range(c, m) if g[r][c] != 0)
        g[c], g[p], inv[c], inv[p] = g[p], g[c], inv[p], inv[c]
        piv = g[c][c]
        g[c] = [v / piv for v in g[c]]
        inv[c] = [v / piv for v in inv[c]]
        for r in range(m):
            if r != c and g[r][c] != 0:
                f = g[r][c]
                g[r] = [u - f * v for u, v in zip(g[r], g[c])]
                inv[r] = [u - f * v for u, v in zip(inv[r], inv[c])]
    coef = [sum(inv[j][k] * atb[k] for k in range(m)) for j in range(m)]
    chi2 = sum((b[i] - sum(coef[k] * a[i][k] for k in range(m))) ** 2 for i in range(n))
    scale = chi2 / (n - m) if sig <= 0 and m < n else F(1)
    err = [dec(inv[j][j] * scale).sqrt() for j in range(m)]
    return coef, chi2, err

xs = [F(v) for v in (1, 2, 3, 4, 5)]
ys = [F(v) for v in ("1.4", "2.1", "2.4", "3.1", "3.4")]
big, small = F(10) ** 160, F(10) ** -160
cases = [
    ("1 x", 0, [lambda x: F(1), lambda x: x]),
    ("1 x*1e160", 0, [lambda x: F(1), lambda x: x * big]),
    ("1 x*1e-160", 0, [lambda x: F(1), lambda x: x * small]),
    ("1e-200 x*1e160", 0, [lambda x: F(10) ** -200, lambda x: x * big]),
    ("1 x*1e160, sigma 0.1", F("0.1"), [lambda x: F(1), lambda x: x * big]),
]
for name, sig, basis in cases:
    coef, chi2, err = fit(xs, ys, sig, basis)
    print("%-22s a = %s  chi^2 = %.6e  err = %s" % (name, " ".join("%.6e" % dec(c) for c in coef), dec(chi2), " ".join("%.6e" % e for e in err)))
hx = [F(10) ** 308, -F(10) ** 308, F(10) ** 308, F(5)]
hy = [F(1), F(2), F(3), F(4)]
coef, chi2, err = fit(hx, hy, 0, [lambda x: F(1), lambda x: x])
print("%-22s a = %s  chi^2 = %.6e  err = %s" % ("x of 1e308", " ".join("%.6e" % dec(c) for c in coef), dec(chi2), " ".join("%.6e" % e for e in err)))
