#!/usr/bin/env python3
"""The orientation frame through coordinate files: how far it turns.

For proteins of several sizes with the frame residue ORI at their end, single
structures and ensembles, this writes the structure in each coordinate format
(PDB with three decimals, PDB with extra digits, the own format), reads the
file back and writes it again, then compares the two written files:

  axes     the largest angle (degrees) between a frame axis of the second
           file and the same axis of the first, after the protein of the
           second is superposed onto the protein of the first (least squares
           over every protein atom, quaternion method)
  frame    the angle (degrees) of the rotation that best turns the three axes
           of the second file so placed onto those of the first: less touched
           by the rounding of single atoms (with three decimals an axis, 1 A
           long, is off by up to 0.0017 A, some 0.1 degree, in each file)
  dD frame the largest change of a predicted N-H coupling (Da 10 Hz, R 0.4)
           when the bond vectors of the first file are taken in the frame of
           the second instead of their own
  dD bonds the same for the bond vectors of the second file (superposed) in
           the frame of the first: what the rebuilt protein alone moves
  A0 shift the largest distance (A) between the frame centre A0 of the
           second file (superposed) and of the first
  rigid    the models whose protein the second file repeats as read (the
           reader kept them rigid, so nothing was rebuilt)

The frame alone should move the couplings less than the protein's own bonds.
The frame's three torsion angles turn it about three axes; where the third
axis comes to lie along the first (gimbal lock) the axes no longer span
every turn, and keeping the orientation exactly would swing the frame centre
A0 far round. With SCAN=1 a further table walks the second frame angle ORI2
round the circle (steps of 4 degrees, ORI3 at 0 and 60) and gives the worst
figures of each size and format: SCAN_SIZES (default 150), SCAN_KINDS
("single", "ensemble" or both), SCAN_FORMATS (default "pdb3 pdb cor"),
SCAN_STEP (degrees), JOBS (programs run at once, default 3).
MODELS sets the models of an ensemble (default 5). POINT="size ORI2 ORI3"
gives, for one frame set at those angles on an ensemble of MODELS models
built by randomize (20 at most in the check of large ensembles: MODELS=20),
the whole frame's turn of every model in each of TRIPS round trips (default
2; MINIMIZE=steps minimizes each model before the frame is set) through POINT_FORMAT (default pdb3), each trip reading the file the last
one wrote.
Plain python3, nothing else needed.
  usage: bench/frameturn.py [program] [sizes...]    (default 30 150 500)
Environment: KEEP=dir keeps the files written there; SCAN=1 (see above);
SCAN_ONLY=1 gives the scan alone; POINT (see above) gives that table alone.
"""
import math
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
AMINO = ("ALA ARG ASN ASP CYS GLN GLU GLY HIS ILE LEU LYS MET PHE PRO SER THR "
         "TRP TYR VAL").split()
FRAME = {"A0", "AX", "AY", "AZ"}
DA, RH = 10.0, 0.4
MODELS = int(os.environ.get("MODELS", "5"))


def sequence(n, seed):
    rnd = random.Random(seed)
    return [rnd.choice(AMINO) for _ in range(n)] + ["ORI"]


def macro(fmt, ensemble):
    """Macro that writes x, reads it back and writes y in one format."""
    opts = {"pdb3": ("pdb", " bfactor=0"), "pdb": ("pdb", ""), "cor": ("cor", "")}
    kind, extra = opts[fmt]
    lines = ["read lib %s/lib/standard" % ROOT, "read seq s"]
    if ensemble:
        for k in range(1, MODELS + 1):
            lines += ["randomize seed=%d" % (3 + k), "minimize steps=20", "write ang m%d" % k,
                      "read ang m%d%s" % (k, " append" if k > 1 else "")]
        lines += ["write %s x all%s" % (kind, extra), "read %s x" % kind,
                  "write %s y all%s" % (kind, extra)]
    else:
        lines += ["randomize seed=4", "minimize steps=20", "write %s x%s" % (kind, extra),
                  "read %s x" % kind, "write %s y%s" % (kind, extra)]
    return "\n".join(lines + ["quit", ""])


def digits(line):
    """Extra coordinate digits of a PDB record, as increments of x, y, z."""
    s = line[60:62].strip()
    code = int(s) if s else 0
    inc = []
    for k, col in enumerate((62, 64, 65)):
        d = line[col] if len(line) > col and line[col] != " " else "0"
        inc.append((-1 if code >> k & 1 else 1) * int(d) * 1e-4)
    return inc


def read_models(path):
    """Models of a coordinate file: lists of (residue number, residue, atom, xyz)."""
    models, cur, seen, last = [], [], set(), None
    extra = False
    with open(path) as f:
        lines = f.read().splitlines()
    own = path.endswith(".cor")
    for i, line in enumerate(lines):
        if own:
            if i < 3 or not line.strip():
                continue
            atom, num, res = line[6:11].strip(), int(line[11:17]), line[18:23].strip()
            xyz = [float(line[23:34]), float(line[34:45]), float(line[45:56])]
        else:
            if "B-FACTOR COLUMN STORES ADDITIONAL COORDINATE DIGITS" in line:
                extra = True
            if not line.startswith("ATOM "):
                continue
            atom, num, res = line[12:16].strip(), int(line[22:26]), line[17:21].strip()
            xyz = [float(line[30:38]), float(line[38:46]), float(line[46:54])]
            if extra:
                xyz = [c + d for c, d in zip(xyz, digits(line))]
        if num != last and num in seen:
            models.append(cur)
            cur, seen = [], set()
        seen.add(num)
        last = num
        cur.append((num, res, atom, xyz))
    models.append(cur)
    return models


def sub(a, b):
    return [a[0] - b[0], a[1] - b[1], a[2] - b[2]]


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def unit(a):
    n = math.sqrt(dot(a, a))
    return [c / n for c in a]


def jacobi4(m):
    """Eigenvalues and eigenvectors (columns) of a symmetric 4x4 matrix."""
    a = [row[:] for row in m]
    v = [[1.0 if i == j else 0.0 for j in range(4)] for i in range(4)]
    for _ in range(100):
        off = sum(a[i][j] ** 2 for i in range(4) for j in range(4) if i != j)
        if off < 1e-30:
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
                    akp, akq = a[k][p], a[k][q]
                    a[k][p], a[k][q] = c * akp - s * akq, s * akp + c * akq
                for k in range(4):
                    apk, aqk = a[p][k], a[q][k]
                    a[p][k], a[q][k] = c * apk - s * aqk, s * apk + c * aqk
                for k in range(4):
                    vkp, vkq = v[k][p], v[k][q]
                    v[k][p], v[k][q] = c * vkp - s * vkq, s * vkp + c * vkq
    return [a[i][i] for i in range(4)], v


def superposer(fixed, moving):
    """Function that maps points of moving onto fixed (least squares)."""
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
    k = [[xx + yy + zz, yz - zy, zx - xz, xy - yx],
         [yz - zy, xx - yy - zz, xy + yx, zx + xz],
         [zx - xz, xy + yx, -xx + yy - zz, yz + zy],
         [xy - yx, zx + xz, yz + zy, -xx - yy + zz]]
    w, v = jacobi4(k)
    i = max(range(4), key=lambda j: w[j])
    q0, q1, q2, q3 = (v[r][i] for r in range(4))
    r = [[q0 * q0 + q1 * q1 - q2 * q2 - q3 * q3, 2 * (q1 * q2 - q0 * q3), 2 * (q1 * q3 + q0 * q2)],
         [2 * (q1 * q2 + q0 * q3), q0 * q0 - q1 * q1 + q2 * q2 - q3 * q3, 2 * (q2 * q3 - q0 * q1)],
         [2 * (q1 * q3 - q0 * q2), 2 * (q2 * q3 + q0 * q1), q0 * q0 - q1 * q1 - q2 * q2 + q3 * q3]]

    def turn(a):
        return [dot(r[m], a) for m in range(3)]

    turn.angle = math.degrees(2 * math.acos(min(1.0, abs(q0))))
    return turn, cm, cf


def frame_axes(model, turn=None):
    pos = {atom: xyz for _, res, atom, xyz in model if res == "ORI" and atom in FRAME}
    axes = [unit(sub(pos[a], pos["A0"])) for a in ("AX", "AY", "AZ")]
    return [turn(a) for a in axes] if turn else axes


def nh_vectors(model, turn=None):
    pos = {}
    for num, res, atom, xyz in model:
        if atom in ("N", "H"):
            pos[(num, atom)] = xyz
    out = []
    for (num, atom), n in sorted(pos.items()):
        if atom == "N" and (num, "H") in pos:
            v = unit(sub(pos[(num, "H")], n))
            out.append(turn(v) if turn else v)
    return out


def coupling(v, axes):
    x, y, z = (dot(v, a) for a in axes)
    return DA * ((3 * z * z - 1) + 1.5 * RH * (x * x - y * y))


def compare(mx, my):
    """Frame turn (degrees) and coupling changes of model my against mx."""
    px = {(n, a): p for n, r, a, p in mx if r != "ORI"}
    keys = [(n, a) for n, r, a, p in my if r != "ORI" and (n, a) in px]
    py = {(n, a): p for n, r, a, p in my}
    turn, cm, cf = superposer([px[k] for k in keys], [py[k] for k in keys])
    ax, ay = frame_axes(mx), frame_axes(my, turn)
    whole = superposer([[0, 0, 0]] + ax, [[0, 0, 0]] + ay)[0].angle
    ang = max(math.degrees(math.acos(max(-1.0, min(1.0, dot(a, b))))) for a, b in zip(ax, ay))
    vx, vy = nh_vectors(mx), nh_vectors(my, turn)
    dframe = max(abs(coupling(v, ay) - coupling(v, ax)) for v in vx)
    dbonds = max(abs(coupling(w, ax) - coupling(v, ax)) for v, w in zip(vx, vy))
    rigid = all(px[k] == py[k] for k in keys)
    a0x = [p for n, r, a, p in mx if a == "A0"][0]
    a0y = turn(sub([p for n, r, a, p in my if a == "A0"][0], cm))
    shift = math.sqrt(sum((a0y[k] + cf[k] - a0x[k]) ** 2 for k in range(3)))
    return ang, dframe, dbonds, rigid, shift, whole


def run(prog, work, fmt, ensemble):
    with open(os.path.join(work, "run.tlx"), "w") as f:
        f.write(macro(fmt, ensemble))
    env = dict(os.environ, TELVALIB=os.path.join(ROOT, "lib"), TELVAINIT="./run")
    out = subprocess.run([prog], cwd=work, env=env, stdin=subprocess.DEVNULL,
                         capture_output=True, text=True)
    ext = ".cor" if fmt == "cor" else ".pdb"
    notes = [l.strip() for l in out.stdout.splitlines()
             if "read," in l or "not defined" in l or "missing" in l or "rror" in l]
    xs = read_models(os.path.join(work, "x" + ext))
    ys = read_models(os.path.join(work, "y" + ext))
    return [compare(a, b) for a, b in zip(xs, ys)], notes


def reframed(work, seeds, ori2, ori3):
    """Angle files g<seed> from base<seed> with the frame set at (ori2, ori3); the reads of them."""
    reads = []
    for k in seeds:
        with open(os.path.join(work, "base%d.ang" % k)) as f:
            a = f.read()
        a = re.sub(r"ORI2 +-?[0-9.]+", "ORI2 %8.3f" % ori2, a)
        a = re.sub(r"ORI3 +-?[0-9.]+", "ORI3 %8.3f" % ori3, a)
        with open(os.path.join(work, "g%d.ang" % k), "w") as f:
            f.write(a)
        reads.append("read ang g%d%s" % (k, " append" if reads else ""))
    return reads


def scan_point(args):
    """Figures of one frame set at (ori2, ori3) on one size, single or ensemble."""
    prog, size, ensemble, fmt, ori2, ori3 = args
    kind, opt = {"pdb3": ("pdb", " bfactor=0"), "pdb": ("pdb", ""), "cor": ("cor", "")}[fmt]
    work = tempfile.mkdtemp()
    env = dict(os.environ, TELVALIB=os.path.join(ROOT, "lib"), TELVAINIT="./run")

    def program(lines):
        with open(os.path.join(work, "run.tlx"), "w") as f:
            f.write("\n".join(["read lib %s/lib/standard" % ROOT, "read seq s"] + lines +
                              ["quit", ""]))
        subprocess.run([prog], cwd=work, env=env, stdin=subprocess.DEVNULL, capture_output=True)

    with open(os.path.join(work, "s.seq"), "w") as f:
        f.write("\n".join(sequence(size, size)) + "\n")
    seeds = range(4, 4 + (MODELS if ensemble else 1))
    program(["randomize seed=%d\nwrite ang base%d" % (k, k) for k in seeds])
    reads = reframed(work, seeds, ori2, ori3)
    every = " all" if ensemble else ""
    program(reads + ["write %s x%s%s" % (kind, every, opt), "read %s x" % kind,
                     "write %s y%s%s" % (kind, every, opt)])
    xs = read_models(os.path.join(work, "x." + kind))
    ys = read_models(os.path.join(work, "y." + kind))
    shutil.rmtree(work)
    return ori2, ori3, [compare(a, b) for a, b in zip(xs, ys)]


def framed_ensemble(prog, work, size, ori2, ori3):
    """Reads for an ensemble of randomized models with the frame set at (ori2, ori3)."""
    env = dict(os.environ, TELVALIB=os.path.join(ROOT, "lib"), TELVAINIT="./run")
    with open(os.path.join(work, "s.seq"), "w") as f:
        f.write("\n".join(sequence(size, size)) + "\n")
    seeds = range(4, 4 + MODELS)
    steps = int(os.environ.get("MINIMIZE", "0"))
    minimize = "minimize steps=%d\n" % steps if steps else ""
    with open(os.path.join(work, "run.tlx"), "w") as f:
        f.write("\n".join(["read lib %s/lib/standard" % ROOT, "read seq s"] +
                          ["randomize seed=%d\n%swrite ang base%d" % (k, minimize, k) for k in seeds] +
                          ["quit", ""]))
    subprocess.run([prog], cwd=work, env=env, stdin=subprocess.DEVNULL, capture_output=True)
    return reframed(work, seeds, ori2, ori3)


def point(prog):
    """Turn of the whole frame of every model in each of several round trips."""
    size, ori2, ori3 = os.environ["POINT"].split()
    size, ori2, ori3 = int(size), float(ori2), float(ori3)
    fmt = os.environ.get("POINT_FORMAT", "pdb3")
    trips = int(os.environ.get("TRIPS", "2"))
    kind, opt = {"pdb3": ("pdb", " bfactor=0"), "pdb": ("pdb", ""), "cor": ("cor", "")}[fmt]
    work = tempfile.mkdtemp()
    env = dict(os.environ, TELVALIB=os.path.join(ROOT, "lib"), TELVAINIT="./run")
    lines = framed_ensemble(prog, work, size, ori2, ori3)
    lines.append("write %s t0 all%s" % (kind, opt))
    for t in range(1, trips + 1):
        lines += ["read %s t%d" % (kind, t - 1), "write %s t%d all%s" % (kind, t, opt)]
    with open(os.path.join(work, "run.tlx"), "w") as f:
        f.write("\n".join(["read lib %s/lib/standard" % ROOT, "read seq s"] + lines +
                          ["quit", ""]))
    subprocess.run([prog], cwd=work, env=env, stdin=subprocess.DEVNULL, capture_output=True)
    files = [read_models(os.path.join(work, "t%d.%s" % (t, kind))) for t in range(trips + 1)]
    print("size %d, %d models, ORI2 %g, ORI3 %g, %s: turn of the whole frame (degrees) "
          "per model and trip" % (size, len(files[0]), ori2, ori3, fmt))
    print("%-6s" % "model" + "".join("%16s" % ("trip %d: frame" % t) + "%7s" % "axes"
                                     for t in range(1, trips + 1)))
    worst = [0.0] * (2 * trips)
    for m in range(len(files[0])):
        turns = []
        for t in range(1, trips + 1):
            r = compare(files[t - 1][m], files[t][m])
            turns += [r[5], r[0]]
        worst = [max(w, v) for w, v in zip(worst, turns)]
        print("%-6d" % (m + 1) + "".join("%16.4f%7.4f" % (turns[2 * t], turns[2 * t + 1])
                                         for t in range(trips)))
    print("%-6s" % "worst" + "".join("%16.4f%7.4f" % (worst[2 * t], worst[2 * t + 1])
                                     for t in range(trips)), flush=True)
    shutil.rmtree(work)


def scan(prog):
    """Worst figures over frames set round the circle of ORI2, per size and format."""
    from concurrent.futures import ProcessPoolExecutor
    sizes = [int(v) for v in os.environ.get("SCAN_SIZES", "150").split()]
    step = int(os.environ.get("SCAN_STEP", "4"))
    fmts = os.environ.get("SCAN_FORMATS", "pdb3 pdb cor").split()
    kinds = [k == "ensemble" for k in os.environ.get("SCAN_KINDS", "single").split()]
    jobs = int(os.environ.get("JOBS", "3"))
    print("ORI2 round the circle (steps of %d degrees, ORI3 at 0 and 60): worst of each" % step)
    print("%-5s %-8s %-5s %8s %8s %9s %9s %8s %5s  %s" % (
        "size", "kind", "fmt", "axes", "frame", "dD frame", "dD bonds", "A0 shift", "rigid",
        "ORI2 of the worst frame"))
    with ProcessPoolExecutor(jobs) as pool:
        for size in sizes:
            for ensemble in kinds:
                for fmt in fmts:
                    points = [(prog, size, ensemble, fmt, o2, o3)
                              for o2 in range(-180, 180, step) for o3 in (0, 60)]
                    worst, at = [0.0] * 6, None
                    for o2, o3, res in pool.map(scan_point, points):
                        for r in res:
                            if float(r[5]) > worst[5]:
                                at = (o2, o3)
                            worst = [max(w, float(v)) for w, v in zip(worst, r)]
                    print("%-5d %-8s %-5s %8.4f %8.4f %9.4f %9.4f %8.4f %5d  %s" % (
                        size, "ensemble" if ensemble else "single", fmt, worst[0], worst[5],
                        worst[1], worst[2], worst[4], worst[3], at), flush=True)


def main():
    prog = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else \
        os.path.join(ROOT, "build/release/duomark")
    sizes = [int(s) for s in sys.argv[2:]] or [30, 150, 500]
    if os.environ.get("SCAN_ONLY"):
        return scan(prog)
    if os.environ.get("POINT"):
        return point(prog)
    print("%-5s %-8s %-5s %-6s %8s %8s %9s %9s %8s %5s" % (
        "size", "kind", "fmt", "models", "axes", "frame", "dD frame", "dD bonds", "A0 shift",
        "rigid"))
    for n in sizes:
        for ensemble in (False, True):
            for fmt in ("pdb3", "pdb", "cor"):
                work = tempfile.mkdtemp()
                with open(os.path.join(work, "s.seq"), "w") as f:
                    f.write("\n".join(sequence(n, n)) + "\n")
                res, notes = run(prog, work, fmt, ensemble)
                print("%-5d %-8s %-5s %-6d %8.4f %8.4f %9.4f %9.4f %8.4f %5d" % (
                    n, "ensemble" if ensemble else "single", fmt, len(res),
                    max(r[0] for r in res), max(r[5] for r in res), max(r[1] for r in res),
                    max(r[2] for r in res), max(r[4] for r in res), sum(r[3] for r in res)),
                    flush=True)
                if notes and "read," not in notes[-1]:
                    print("      " + notes[-1])
                keep = os.environ.get("KEEP")
                if keep:
                    dest = os.path.join(keep, "%d-%s-%s" % (n, "ens" if ensemble else "one", fmt))
                    shutil.rmtree(dest, ignore_errors=True)
                    shutil.copytree(work, dest)
                shutil.rmtree(work)
    if os.environ.get("SCAN"):
        scan(prog)


if __name__ == "__main__":
    main()
