#!/usr/bin/env python3
"""Independent scores of the RDC histogram fit for tests/cases/rdc_fittensor*.

Plain python3, no other packages. Run by hand; its figures are quoted in the
case's run.tlx; nothing here runs at test time.

The score of a trial tensor (Da, R) is the sum, over the couplings inside
the pattern, of the log of the rhombic powder pattern broadened by a Gaussian
of width s and normalised by the pattern's integral. Here the complete
elliptic integral comes from the arithmetic-geometric mean and every
integral from tanh-sinh quadrature split at the singular principal value,
the end points and the kinks where the ends are held, so that no point is
evaluated on a singularity or a kink.

  pattern_score.py grid [WIDTH_HZ]
      every point of the grid search (R = 0 .. 0.66, |Da| = 0.6 Da0 + k 0.1 Hz,
      both signs) and the best four, for the six couplings of the case.
  pattern_score.py local DA_HZ R [WIDTH_HZ [COUPLING_HZ ...]]
      the score at (DA_HZ, R) and the best score at the eight neighbours
      1e-5, 1e-4 and 1e-3 away (Da in Hz and R): a local maximum keeps offset
      (0, 0). Couplings given after the width replace the case's six.
WIDTH_HZ defaults to 0.001, the width the program takes for couplings
without tolerance.
"""
import math
import sys

# maximal N-H coupling (Hz) of the type made with distance 1.04 A
HN = 1.678404551022737e-42 * 267522128.0 * 27126000.0 / (1.04e-10) ** 3
COUPLINGS_HZ = [-0.991, 0.212, -0.092, 1.366, 1.064, 0.762]


def ellk(k):
    """Complete elliptic integral of the first kind, modulus k <= 1."""
    kc2 = (1.0 - k) * (1.0 + k)
    if kc2 < 1e-30:  # at the log singularity: K ~ ln(4 / k')
        return 0.5 * math.log(16.0 / max(kc2, 1e-300))
    a, b = 1.0, math.sqrt(kc2)
    for _ in range(60):
        if abs(a - b) <= 4e-16 * a:
            break
        a, b = 0.5 * (a + b), math.sqrt(a * b)
    return math.pi / (2.0 * a)


def pattern(d, da, r):
    x = d / da
    p = 3 * r / (3 + 1.5 * r)
    t = (1 + 1.5 * r + x) / (3 + 1.5 * r)
    a, b = (1 - t) * p, (1 - p) * t
    num, den = (b, a) if p > t else (a, b)
    if den == 0:
        den = 1e-10
    return 4 / math.sqrt(den) * ellk(num / den)


def held(d, da, r, s):
    """The pattern with both ends held one width inside the support."""
    edge = 2 * abs(da) - s
    if abs(d) > edge:
        d = math.copysign(edge, d)
    if da >= 0:
        d = max(d, s - da * (1 + 1.5 * r))
    else:
        d = min(d, -da * (1 + 1.5 * r) - s)
    return pattern(d, da, r)


def tanhsinh(f, lo, hi, h=4.0 / 128):
    c, w, s = 0.5 * (lo + hi), 0.5 * (hi - lo), 0.0
    n = int(4.0 / h)
    for k in range(-n, n + 1):
        u = 0.5 * math.pi * math.sinh(k * h)
        wk = 0.5 * math.pi * math.cosh(k * h) / math.cosh(u) ** 2
        x = c + w * math.tanh(u)
        if lo < x < hi and wk > 1e-300:
            s += wk * f(x)
    return s * h * w


def pieces(f, cuts):
    cuts = sorted(set(cuts))
    return sum(tanhsinh(f, cuts[i], cuts[i + 1]) for i in range(len(cuts) - 1))


def support(da, r):
    e = -da * (1 + 1.5 * r)
    return (e, 2 * da) if da > 0 else (2 * da, e)


def score(ds, da, r, s):
    lo, hi = support(da, r)
    mid = -da * (1 - 1.5 * r)
    aa = None
    total = 0.0
    for d in ds:
        if abs(d) > 2 * abs(da) + s:
            continue
        if (d < -(da * (1 + 1.5 * r) + s)) if da > 0 else (d > s - da * (1 + 1.5 * r)):
            continue
        if aa is None:
            aa = pieces(lambda x: held(x, da, r, s), [lo, hi] + [c for c in (mid, lo + s, hi - s) if lo < c < hi])
        a, b = max(d - 5 * s, lo), min(d + 5 * s, hi)
        fac = 1 / math.sqrt(2 * math.pi * s * s)
        g = lambda x: fac * math.exp(-0.5 * ((d - x) / s) ** 2) * held(x, da, r, s)
        total += math.log(pieces(g, [a, b] + [c for c in (mid, d, lo + s, hi - s) if a < c < b]) / aa)
    return total


def main():
    ds = [v / HN for v in COUPLINGS_HZ]
    if sys.argv[1] == "grid":
        s = float(sys.argv[2] if len(sys.argv) > 2 else 0.001) / HN
        da0, step = 0.5 * max(COUPLINGS_HZ, key=abs) / HN, 0.1 / HN
        n = int(0.7999999999999999 * abs(da0) / step)
        res = []
        for i in range(67):
            for k in range(n + 1):
                m = 0.6 * abs(da0) + k * step
                for t in (m, -m):
                    res.append((score(ds, t, 0.01 * i, s), t * HN, 0.01 * i))
        res.sort(reverse=True)
        for x in res[:4]:
            print("score %.6f  Da %.4f Hz  R %.2f" % x)
    else:
        if len(sys.argv) > 5:
            ds = [float(v) / HN for v in sys.argv[5:]]
        da, r = float(sys.argv[2]), float(sys.argv[3])
        s = float(sys.argv[4] if len(sys.argv) > 4 else 0.001) / HN
        print("score %.6f at Da %.5f Hz, R %.5f" % (score(ds, da / HN, r, s), da, r))
        for h in (1e-5, 1e-4, 1e-3):
            best = max((score(ds, (da + a * h) / HN, r + c * h, s), a, c) for a in (-1, 0, 1) for c in (-1, 0, 1))
            print("neighbours %g away: best %.6f at offset (%d, %d)" % (h, *best))


if __name__ == "__main__":
    main()
