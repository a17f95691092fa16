#!/usr/bin/env python3
"""Independent least-squares fits for the RDC and PCS statistics cases.

Plain python3, no other packages. Run by hand once; its output is committed
as the expected values of tests/cases/struct_oristat*; nothing here runs
at test time.

  orifit.py angles SEQ > ens.ang
      torsion angles of a ten-model ensemble: ubiquitin's secondary structure
      as backbone angles, each model perturbed by a seeded random walk.
  orifit.py data COORDS RDCFILE PCSFILE [SEQ]
      synthetic couplings of two alignment media (from model 1, with noise)
      and pseudocontact shifts of one metal (frame of model 1, with noise).
  orifit.py fit COORDS RDCFILE PCSFILE [FIRST LAST [SIGNIFICANT]]
      per model: the traceless tensor of each medium fitted by linear least
      squares (normal equations of the five independent elements), its axial
      component and rhombicity from the eigenvalues, correlation and Q
      factors; the shifts calculated in each model's own metal frame and
      their correlation; then the statistics over the models, and the RDC
      and PCS columns of the structural statistics (rms mode), over models
      FIRST..LAST (all by default); with SIGNIFICANT also the couplings and
      shifts violated beyond their cutoff in that many models or more.

COORDS is a PDB file of the ensemble or, better, the output of dump.tlx
(the program's own coordinates to 1e-7 A; a PDB file rounds to 1e-3 A,
which moves a coupling by about 0.01 Hz). Steps used for the cases:
  orifit.py angles ubqori.seq > ens.ang
  split ens.ang into m1.ang .. m10.ang (one model each), run dump.tlx
  orifit.py data dump.out ubq.rdc ubq.pcs ubqori.seq
  orifit.py fit dump.out ubq.rdc ubq.pcs
"""
import math
import random
import sys

# Secondary structure of ubiquitin: (first, last, phi, psi).
SEGMENTS = [
    (1, 7, -120.0, 130.0),  # strand 1
    (10, 17, -115.0, 125.0),  # strand 2
    (23, 34, -63.0, -42.0),  # helix
    (40, 45, -120.0, 130.0),  # strand 3
    (48, 49, -110.0, 120.0),  # strand 4
    (56, 59, -60.0, -30.0),  # 3-10 helix
    (66, 72, -125.0, 135.0),  # strand 5
]
LOOP = (-70.0, 145.0)
GLY_LOOP = (85.0, 5.0)


def read_seq(path):
    res = []
    for line in open(path):
        line = line.split("#")[0].split()
        if line:
            res.append((line[0], int(line[1])))
    return res


def backbone(num, name):
    for a, b, phi, psi in SEGMENTS:
        if a <= num <= b:
            return phi, psi
    return GLY_LOOP if name == "GLY" else LOOP


def cmd_angles(seq):
    rng = random.Random(67)
    base = {}
    for name, num in seq:
        if name != "ORI":
            base[num] = backbone(num, name)
    for model in range(1, 11):
        print("# Structure from TELVA, f = 0.00000E+00 model %d" % model)
        for name, num in seq:
            if name == "ORI":
                print("%3d %-5s %-5s %9.3f %-5s %9.3f %-5s %9.3f"
                      % (num, name, "ORI1", 180.0, "ORI2", 60.0 + 3.0 * (model - 1),
                         "ORI3", -90.0))
                continue
            phi, psi = base[num]
            if model > 1:
                phi += rng.gauss(0.0, 4.0)
                psi += rng.gauss(0.0, 4.0)
            print("%3d %-5s %-5s %9.3f %-5s %9.3f" % (num, name, "PHI", phi, "PSI", psi))


def read_pdb(path):
    """Models as dicts (residue number, atom name) -> (x, y, z), from a PDB
    file or from the lines "XYZ model residue atom x y z" (coordinates in
    units of 1e-7 A) that dump.tlx prints."""
    models, cur = [], None
    lines = open(path).read().splitlines()
    if any(line.startswith("XYZ ") for line in lines):
        for line in lines:
            w = line.split()
            if len(w) == 7 and w[0] == "XYZ":
                k = int(w[1])
                while len(models) < k:
                    models.append({})
                models[k - 1][(int(w[2]), w[3])] = tuple(int(v) * 1e-7 for v in w[4:7])
        return models
    for line in lines:
        rec = line[:6].strip()
        if rec == "MODEL":
            cur = {}
            models.append(cur)
        elif rec in ("ATOM", "HETATM"):
            if cur is None:
                cur = {}
                models.append(cur)
            name = line[12:16].strip()
            num = int(line[22:26])
            cur[(num, name)] = (float(line[30:38]), float(line[38:46]), float(line[46:54]))
        elif rec == "ENDMDL":
            cur = None
    return models


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def unit(a):
    n = math.sqrt(dot(a, a))
    return (a[0] / n, a[1] / n, a[2] / n)


def terms(u):
    x, y, z = u
    return [y * y - x * x, z * z - x * x, 2 * x * y, 2 * x * z, 2 * y * z]


def solve(a, b):
    """Gaussian elimination with partial pivoting."""
    n = len(b)
    m = [row[:] + [b[i]] for i, row in enumerate(a)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(m[r][c]))
        m[c], m[p] = m[p], m[c]
        for r in range(c + 1, n):
            f = m[r][c] / m[c][c]
            for k in range(c, n + 1):
                m[r][k] -= f * m[c][k]
    x = [0.0] * n
    for r in range(n - 1, -1, -1):
        x[r] = (m[r][n] - sum(m[r][k] * x[k] for k in range(r + 1, n))) / m[r][r]
    return x


def eigen_sym3(s):
    """Eigenvalues of a symmetric 3x3 matrix by cyclic Jacobi rotations."""
    a = [row[:] for row in s]
    for _ in range(100):
        off = a[0][1] ** 2 + a[0][2] ** 2 + a[1][2] ** 2
        if off < 1e-30:
            break
        for p, q in ((0, 1), (0, 2), (1, 2)):
            if abs(a[p][q]) < 1e-300:
                continue
            th = 0.5 * math.atan2(2 * a[p][q], a[q][q] - a[p][p])
            c, s_ = math.cos(th), math.sin(th)
            for k in range(3):
                akp, akq = a[k][p], a[k][q]
                a[k][p], a[k][q] = c * akp - s_ * akq, s_ * akp + c * akq
            for k in range(3):
                apk, aqk = a[p][k], a[q][k]
                a[p][k], a[q][k] = c * apk - s_ * aqk, s_ * apk + c * aqk
    return [a[0][0], a[1][1], a[2][2]]


def pearson(x, y):
    n = len(x)
    mx, my = sum(x) / n, sum(y) / n
    sxy = sum((a - mx) * (b - my) for a, b in zip(x, y))
    sxx = sum((a - mx) ** 2 for a in x)
    syy = sum((b - my) ** 2 for b in y)
    return sxy / math.sqrt(sxx * syy)


def rdc_of(tensor, u):
    """Coupling of unit vector u for tensor (Syy, Szz, Sxy, Sxz, Syz)."""
    return sum(c * t for c, t in zip(terms(u), tensor))


def fit_medium(model, rows):
    """rows: (res1, atom1, res2, atom2, value). Returns the fit summary."""
    a = [[0.0] * 5 for _ in range(5)]
    b = [0.0] * 5
    cs = []
    for r1, n1, r2, n2, v in rows:
        c = terms(unit(sub(model[(r1, n1)], model[(r2, n2)])))
        cs.append(c)
        for i in range(5):
            b[i] += c[i] * v
            for j in range(5):
                a[i][j] += c[i] * c[j]
    t = solve(a, b)
    syy, szz, sxy, sxz, syz = t
    sxx = -(syy + szz)
    ev = eigen_sym3([[sxx, sxy, sxz], [sxy, syy, syz], [sxz, syz, szz]])
    order = sorted(ev, key=abs)
    emin, emid, emax = order
    da = 0.5 * emax
    rh = ((emin - emid) / 3.0) / da
    obs = [r[4] for r in rows]
    calc = [sum(ci * ti for ci, ti in zip(c, t)) for c in cs]
    n = len(obs)
    rms = math.sqrt(sum((o - k) ** 2 for o, k in zip(obs, calc)) / n)
    q = rms / math.sqrt(sum(o * o for o in obs) / n)
    qn = rms / math.sqrt(2 * da * da * (3 * rh * rh + 4) / 5)
    return dict(r=pearson(obs, calc), q=q, qn=qn, mag=da, rh=rh, calc=calc)


def read_rdc(path):
    media, rows = {}, []
    for line in open(path):
        w = line.split("#")[0].split()
        if not w:
            continue
        if len(w) in (3, 4):
            media[int(w[0])] = (float(w[1]), float(w[2]))
        else:
            rows.append((int(w[0]), w[2], int(w[3]), w[5], float(w[6]), float(w[7]), int(w[9])))
    return media, rows


def read_pcs(path):
    metals, rows = {}, []
    for line in open(path):
        w = line.split("#")[0].split()
        if not w:
            continue
        if len(w) == 4:
            metals[int(w[0])] = (float(w[1]), float(w[2]), int(w[3]))
        else:
            rows.append((int(w[0]), w[2], float(w[3]), float(w[4]), int(w[6])))
    return metals, rows


def pcs_of(model, metal, atom):
    ax, rh, cres = metal
    a0 = model[(cres, "A0")]
    axes = [unit(sub(model[(cres, n)], a0)) for n in ("AX", "AY", "AZ")]
    r = sub(model[atom], a0)
    x, y, z = (dot(r, e) for e in axes)
    r2 = dot(r, r)
    r5 = r2 * r2 * math.sqrt(r2)
    return (1e4 / (12 * math.pi) * ax * (3 * z * z - r2) + 1e4 / (8 * math.pi) * rh * (x * x - y * y)) / r5


# Alignment tensors of the two media (Syy, Szz, Sxy, Sxz, Syz) in Hz on the
# N-H scale, and the metal: axial and rhombic anisotropy (1e-32 m^3).
MEDIA = {1: (-6.0, 14.0, 3.0, -4.5, 2.0), 2: (9.0, -5.0, -6.5, 2.5, 4.0)}
METAL = (-8.0, 3.0)


def cmd_data(pdb, rdcfile, pcsfile, seq=None):
    models = read_pdb(pdb)
    m1 = models[0]
    rng = random.Random(1967)
    nh = sorted(k[0] for k in m1 if k[1] == "H")
    out = ["# Backbone N-H couplings of ubiquitin in two alignment media (Hz),",
           "# made from two tensors on model 1 with Gaussian noise of 1 Hz.",
           "# orientation  Da  R"]
    for o in (1, 2):
        f = fit_medium(m1, [(r, "N", r, "H", rdc_of(MEDIA[o], unit(sub(m1[(r, "N")], m1[(r, "H")]))))
                            for r in nh])
        out.append("%3d %11.5f %9.5f" % (o, f["mag"], f["rh"]))
    out.append("# res name atom  res name atom   value  tol  weight  orientation")
    resname = {}
    for line in open(seq or "ubqori.seq"):
        w = line.split("#")[0].split()
        if w:
            resname[int(w[1])] = w[0]
    for o in (1, 2):
        for r in nh:
            if o == 2 and r % 5 == 0:
                continue  # a few couplings missing in the second medium
            v = rdc_of(MEDIA[o], unit(sub(m1[(r, "N")], m1[(r, "H")]))) + rng.gauss(0.0, 1.0)
            out.append("%6d %-5s %-4s %6d %-5s %-4s %10.3f %7.3f %7.3f %2d"
                       % (r, resname[r], "N", r, resname[r], "H", v, 1.0, 1.0, o))
    open(rdcfile, "w").write("\n".join(out) + "\n")
    cres = max(k[0] for k in m1 if k[1] == "A0")
    metal = (METAL[0], METAL[1], cres)
    rows = []
    for (r, n), xyz in sorted(m1.items()):
        if n != "H" or r == cres:
            continue
        d = math.sqrt(dot(sub(xyz, m1[(cres, "A0")]), sub(xyz, m1[(cres, "A0")])))
        if d < 8.0 or d > 28.0:
            continue
        rows.append((r, n, pcs_of(m1, metal, (r, n)) + rng.gauss(0.0, 0.02)))
    out = ["# Amide proton pseudocontact shifts of ubiquitin from one metal (ppm),",
           "# on the frame of model 1 with Gaussian noise of 0.02 ppm.",
           "  1 %11.5f %11.5f %7d" % (METAL[0], METAL[1], cres)]
    for r, n, v in rows:
        out.append("%6d %-5s %-4s %9.3f %7.3f %7.3f %2d" % (r, resname[r], n, v, 0.05, 1.0, 1))
    open(pcsfile, "w").write("\n".join(out) + "\n")


def stat(values, absrank=False):
    n = len(values)
    mean = sum(values) / n
    sd = math.sqrt(max(0.0, sum(v * v for v in values) / n - mean * mean))
    key = abs if absrank else (lambda v: v)
    return mean, sd, min(values, key=key), max(values, key=key)


def cmd_fit(pdb, rdcfile, pcsfile, first=None, last=None, significant=None):
    models = read_pdb(pdb)
    first = int(first or 1)
    last = int(last or len(models))
    numbers = list(range(first, last + 1))
    models = models[first - 1:last]
    media, rrows = read_rdc(rdcfile)
    metals, prows = read_pcs(pcsfile)
    fits = {o: [] for o in sorted(media)}
    rdcviol, pcsr, pcsviol = [], [], []
    for m in models:
        viols = []
        for o in sorted(media):
            rows = [(r[0], r[1], r[2], r[3], r[4]) for r in rrows if r[6] == o]
            f = fit_medium(m, rows)
            fits[o].append(f)
            for r, x in zip([r for r in rrows if r[6] == o], f["calc"]):
                lo, hi = r[4] - r[5], r[4] + r[5]
                viols.append(lo - x if x < lo else x - hi if x > hi else 0.0)
        rdcviol.append(viols)
        obs, calc, pv = [], [], []
        for r, n, v, tol, mt in prows:
            c = pcs_of(m, metals[mt], (r, n))
            obs.append(v)
            calc.append(c)
            pv.append(abs(c - v) - tol if abs(c - v) > tol else None)
        pcsr.append(pearson(obs, calc))
        pcsviol.append(pv)
    print("RDC statistics (each medium):")
    for o in sorted(media):
        fs = fits[o]
        best = max(range(len(fs)), key=lambda i: (abs(fs[i]["r"]), -i))
        print("Orientation %d:" % o)
        for key, scale, absrank in (("r", 1, True), ("q", 100, False), ("qn", 100, False),
                                    ("mag", 1, True), ("rh", 1, False)):
            mean, sd, lo, hi = stat([f[key] * scale for f in fs], absrank)
            print("  %-4s mean %.6f sd %.6f range %.6f .. %.6f" % (key, mean, sd, lo, hi))
        print("  best conformer %d, magnitude %.6f, rhombicity %.6f"
              % (numbers[best], fs[best]["mag"], fs[best]["rh"]))
    mean, sd, lo, hi = stat(pcsr)
    best = max(range(len(pcsr)), key=lambda i: (pcsr[i], -i))
    print("PCS correlation: mean %.6f sd %.6f range %.6f .. %.6f best conformer %d"
          % (mean, sd, lo, hi, numbers[best]))
    print("Structural statistics, rms mode (count, rms, max):")
    nr, npcs = len(rrows), len(prows)
    cols = []
    for i in range(len(models)):
        v = rdcviol[i]
        w = [x for x in pcsviol[i] if x is not None]
        row = (sum(1 for x in v if x > 5.0), math.sqrt(sum(x * x for x in v) / nr), max(v),
               sum(1 for x in w if x > 0.5), math.sqrt(sum(x * x for x in w) / npcs),
               max(w) if w else 0.0)
        cols.append(row)
        print("  %2d RDC %3d %7.4f %6.2f   PCS %3d %7.4f %6.2f" % ((numbers[i],) + row))
    n = len(cols)
    ave = [sum(c[k] for c in cols) / n for k in range(6)]
    dev = [math.sqrt(max(0.0, sum(c[k] ** 2 for c in cols) / n - ave[k] ** 2)) for k in range(6)]
    print("  Ave RDC %7.3f %7.4f %6.2f   PCS %7.3f %7.4f %6.2f" % tuple(ave))
    print("  +/- RDC %7.3f %7.4f %6.2f   PCS %7.3f %7.4f %6.2f" % tuple(dev))
    if significant is None:
        return
    significant = int(significant)
    print("Violated in %d or more structures (count, mean, max):" % significant)
    for idx, r in enumerate(rrows):
        v = [rdcviol[i][idx] for i in range(n)]
        cnt = sum(1 for x in v if x > 5.0)
        if cnt >= significant:
            print("  Ori %d %3d %s - %s %8.2f %3d %7.2f %7.2f"
                  % (r[6], r[0], r[1], r[3], r[4], cnt, sum(v) / n, max(v)))
    for idx, r in enumerate(prows):
        v = [pcsviol[i][idx] or 0.0 for i in range(n)]
        cnt = sum(1 for x in v if x > 0.5)
        if cnt >= significant:
            print("  PCS %d %3d %s %8.2f %3d %7.2f %7.2f"
                  % (r[4], r[0], r[1], r[2], cnt, sum(v) / n, max(v)))


def main():
    cmd = sys.argv[1] if len(sys.argv) > 1 else ""
    if cmd == "angles" and len(sys.argv) == 3:
        cmd_angles(read_seq(sys.argv[2]))
    elif cmd == "data" and len(sys.argv) in (5, 6):
        cmd_data(*sys.argv[2:])
    elif cmd == "fit" and len(sys.argv) in (5, 7, 8):
        cmd_fit(*sys.argv[2:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
