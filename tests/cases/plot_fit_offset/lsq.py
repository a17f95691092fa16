# Least squares of the fits of run.tlx by numpy, on the columns scaled to
# unit size (numpy's own default cut would drop the constant column of the
# raw powers of x near 1000); prints chi^2 of each fit and, for the flat
# data, the fitted value at x = 5.
import numpy as np

def table(name):
    rows = [l.split() for l in open(name) if l.strip() and not l.startswith('#')]
    return np.array([[float(v) for v in r] for r in rows])

d = table('poly.grf')
x, y = d[:, 0], d[:, 1]
for degree in (6, 4, 3):
    a = np.vander(x, degree + 1, increasing=True)
    size = np.abs(a).max(axis=0)
    c, *_ = np.linalg.lstsq(a / size, y, rcond=None)
    r = y - (a / size) @ c
    print(degree, repr(float(r @ r)), c / size)
f = table('flat.grf')
print('flat mean', f[:, 1].mean(), 'chi^2', ((f[:, 1] - f[:, 1].mean()) ** 2).sum())
