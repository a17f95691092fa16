# Least squares of the line through huge.grf, unweighted and with errors of
# 1e90, by numpy on the data scaled by 1e-100 (chi^2 scaled back); the
# program agrees to 1e-5, the rounding of residuals 1e-10 of the data.
import numpy as np
d = np.array([[float(v) for v in l.split()] for l in open('huge.grf') if l[0] != '#'])
x, y = d[:, 0], d[:, 1] / 1e100
a = np.vander(x, 2, increasing=True)
c, *_ = np.linalg.lstsq(a, y, rcond=None)
r = y - a @ c
print('coefficients', c * 1e100, 'chi^2', (r @ r) * 1e200, 'weighted chi^2', (r @ r) * 1e20)
