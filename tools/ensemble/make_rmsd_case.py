#!/usr/bin/env python3
# Writes the small peptide ensembles of the end-to-end case struct_rmsd and the
# reference values its macro checks against: a pentapeptide of standard
# geometry (the residue frames of lib/standard.lib chained at their peptide
# bonds), copies with small seeded perturbations moved as rigid bodies, and
# RMSD values and torsion-angle statistics computed here with Horn's
# quaternion superposition on the coordinates as written (three decimals).
# Usage: python3 tools/ensemble/make_rmsd_case.py [case folder]
import math
import os
import random
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'reslib'))
import geometry as g  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))
SEQUENCE = ['ALA', 'GLY', 'ALA', 'GLY', 'ALA']


# ---- peptide of standard geometry ----

def read_frames(path):
    """Residue name -> list of (atom name, type, (x, y, z)) of the library frame."""
    frames, lines = {}, open(path).read().splitlines()
    i = 0
    while i < len(lines):
        w = lines[i].split()
        if w and w[0] == 'RESIDUE':
            name, nang, nat = w[1], int(w[2]), int(w[3])
            atoms = []
            for line in lines[i + 1 + nang:i + 1 + nang + nat]:
                f = line.split()
                atoms.append((f[1], f[2], (float(f[5]), float(f[6]), float(f[7]))))
            frames[name] = atoms
            i += 1 + nang + nat
        else:
            i += 1
    return frames


def basis(a, b, c):
    e1 = g.unit(g.sub(b, a))
    u = g.sub(c, a)
    e2 = g.unit(g.sub(u, g.scale(e1, g.dot(u, e1))))
    return e1, e2, g.cross(e1, e2)


def frame_map(src, dst):
    """The rigid move that takes the three points src onto dst."""
    es, ed = basis(*src), basis(*dst)

    def move(p):
        d = g.sub(p, src[0])
        q = dst[0]
        for k in range(3):
            q = g.add(q, g.scale(ed[k], g.dot(d, es[k])))
        return q
    return move


def peptide(frames):
    """[(residue number, residue name, atom name, position)] without pseudo-atoms."""
    out, prev = [], None
    for num, res in enumerate(SEQUENCE, 1):
        frame = frames[res]
        # Entries 0..2 are the previous residue's CA, C and O, the last entry
        # is the next residue's N.
        own = frame[3:-1]
        if prev is None:
            move = (lambda p: p)
        else:
            move = frame_map([frame[k][2] for k in range(3)], prev)
        placed = {name: move(p) for name, typ, p in own}
        prev = [placed['CA'], placed['C'], placed['O']]
        out += [(num, res, name, placed[name]) for name, typ, p in own if typ != 'PSEUD']
    return out


# ---- ensembles ----

def rotation(rng):
    q = [rng.gauss(0, 1) for _ in range(4)]
    n = math.sqrt(sum(x * x for x in q))
    a, b, c, d = (x / n for x in q)
    return [[a*a + b*b - c*c - d*d, 2*(b*c - a*d), 2*(b*d + a*c)],
            [2*(b*c + a*d), a*a - b*b + c*c - d*d, 2*(c*d - a*b)],
            [2*(b*d - a*c), 2*(c*d + a*b), a*a - b*b - c*c + d*d]]


def model(base, rng, sigma):
    """Perturbed copy of the positions, moved as a rigid body, rounded as written."""
    r, t = rotation(rng), [rng.uniform(-8, 8) for _ in range(3)]
    out = []
    for p in base:
        p = tuple(x + rng.gauss(0, sigma) for x in p)
        p = tuple(sum(r[i][j] * p[j] for j in range(3)) + t[i] for i in range(3))
        out.append(tuple(round(x, 3) for x in p))
    return out


def write_pdb(path, atoms, models, missing=()):
    """One MODEL per coordinate set; (model, atom index) pairs in missing are left out."""
    lines = ['HEADER    PENTAPEPTIDE ENSEMBLE FOR THE RMSD FUNCTIONS',
             'REMARK   1 written by tools/ensemble/make_rmsd_case.py']
    for m, xyz in enumerate(models, 1):
        lines.append('MODEL     %4d' % m)
        serial = 0
        for k, ((num, res, name, _), p) in enumerate(zip(atoms, xyz)):
            if (m, k) in missing:
                continue
            serial += 1
            field = name if len(name) == 4 else ' ' + name
            lines.append('ATOM  %5d %-4s %3s A%4d    %8.3f%8.3f%8.3f  1.00  0.00           %s'
                         % (serial, field, res, num, p[0], p[1], p[2], name[0]))
        lines.append('ENDMDL')
    lines.append('END')
    with open(path, 'w') as f:
        f.write('\n'.join(lines) + '\n')


# ---- reference superposition (Horn's quaternion method) ----

def top_eigenvector(a):
    a = [row[:] for row in a]
    v = [[float(i == j) for j in range(4)] for i in range(4)]
    for _ in range(100):
        if sum(a[p][q] ** 2 for p in range(4) for q in range(p + 1, 4)) < 1e-30:
            break
        for p in range(4):
            for q in range(p + 1, 4):
                if abs(a[p][q]) < 1e-300:
                    continue
                th = (a[q][q] - a[p][p]) / (2 * a[p][q])
                t = (1.0 if th >= 0 else -1.0) / (abs(th) + math.sqrt(th * th + 1))
                c = 1 / math.sqrt(t * t + 1)
                s = t * c
                for k in range(4):
                    a[k][p], a[k][q] = c * a[k][p] - s * a[k][q], s * a[k][p] + c * a[k][q]
                for k in range(4):
                    a[p][k], a[q][k] = c * a[p][k] - s * a[q][k], s * a[p][k] + c * a[q][k]
                for k in range(4):
                    v[k][p], v[k][q] = c * v[k][p] - s * v[k][q], s * v[k][p] + c * v[k][q]
    best = max(range(4), key=lambda k: a[k][k])
    return [v[k][best] for k in range(4)]


def superposed(x, y):
    """x moved onto y by the optimal rotation and translation."""
    cx, cy = g.centroid(x), g.centroid(y)
    S = [[sum((p[i] - cx[i]) * (q[j] - cy[j]) for p, q in zip(x, y)) for j in range(3)] for i in range(3)]
    N = [[S[0][0] + S[1][1] + S[2][2], S[1][2] - S[2][1], S[2][0] - S[0][2], S[0][1] - S[1][0]],
         [S[1][2] - S[2][1], S[0][0] - S[1][1] - S[2][2], S[0][1] + S[1][0], S[2][0] + S[0][2]],
         [S[2][0] - S[0][2], S[0][1] + S[1][0], -S[0][0] + S[1][1] - S[2][2], S[1][2] + S[2][1]],
         [S[0][1] - S[1][0], S[2][0] + S[0][2], S[1][2] + S[2][1], -S[0][0] - S[1][1] + S[2][2]]]
    a, b, c, d = top_eigenvector(N)
    R = [[a*a + b*b - c*c - d*d, 2*(b*c - a*d), 2*(b*d + a*c)],
         [2*(b*c + a*d), a*a - b*b + c*c - d*d, 2*(c*d - a*b)],
         [2*(b*d - a*c), 2*(c*d + a*b), a*a - b*b - c*c + d*d]]
    return [tuple(cy[i] + sum(R[i][j] * (p[j] - cx[j]) for j in range(3)) for i in range(3)) for p in x]


def rms(x, y):
    return math.sqrt(sum(g.dot(g.sub(p, q), g.sub(p, q)) for p, q in zip(x, y)) / len(x))


def rmsd(x, y):
    return rms(superposed(x, y), y)


def stats(values):
    n = len(values)
    mean = sum(values) / n
    sd = math.sqrt(max(0.0, sum(v * v for v in values) / n - mean * mean))
    return {'mean': mean, 'std': sd, 'min': min(values), 'max': max(values)}


def to_mean(sets):
    fit = [sets[0]] + [superposed(s, sets[0]) for s in sets[1:]]
    mean = [tuple(sum(f[k][i] for f in fit) / len(fit) for i in range(3)) for k in range(len(fit[0]))]
    return [rmsd(s, mean) for s in sets]


def pairs(sets):
    return [rmsd(sets[i], sets[j]) for i in range(len(sets)) for j in range(i + 1, len(sets))]


def references(sets, current):
    return {'rmsdmean': stats(to_mean(sets)), 'rmsdpair': stats(pairs(sets)),
            'rmsdcurr': stats([rmsd(s, current) for s in sets])}


def circular(values):
    """Circular mean and spread (degrees) of angles in degrees, as dmean and dstddev take them."""
    v = [math.radians(x) for x in values]
    m = math.atan2(sum(math.sin(x) for x in v), sum(math.cos(x) for x in v))
    d = [abs(x - m) for x in v]
    d = [2 * math.pi - x if 2 * math.pi - x <= x else x for x in d]
    return math.degrees(m), math.degrees(math.sqrt(sum(x * x for x in d) / len(d)))


# ---- the case ----

def pick(atoms, xyz, keep):
    return [p for a, p in zip(atoms, xyz) if keep(a)]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'tests', 'cases', 'struct_rmsd')
    os.makedirs(out, exist_ok=True)
    atoms = peptide(read_frames(os.path.join(ROOT, 'lib', 'standard.lib')))
    base = [a[3] for a in atoms]
    # The chained frames give a helix without clashes between distant residues.
    close = min(g.dist(a[3], b[3]) for i, a in enumerate(atoms) for b in atoms[i + 1:] if b[0] - a[0] >= 2)
    assert close > 2.0, close
    rng = random.Random(30)
    four = [model(base, rng, 0.1) for _ in range(4)]
    two = [model(base, rng, 0.15) for _ in range(2)]
    one = [model(base, rng, 0.1)]
    three = [model(base, rng, 0.1) for _ in range(3)]
    write_pdb(os.path.join(out, 'four.pdb'), atoms, four)
    write_pdb(os.path.join(out, 'two.pdb'), atoms, two)
    write_pdb(os.path.join(out, 'one.pdb'), atoms, one)
    # CA of residue 3 is missing in model 2.
    gone = next(k for k, a in enumerate(atoms) if a[0] == 3 and a[2] == 'CA')
    write_pdb(os.path.join(out, 'miss.pdb'), atoms, three, missing={(2, gone)})

    backbone = lambda a: a[2] in ('N', 'CA', 'C')  # noqa: E731
    heavy = lambda a: a[2] in ('N', 'CA', 'C', 'O', 'CB')  # noqa: E731
    refs = []

    def add(label, sets, keep, n):
        sel = [pick(atoms, s, keep) for s in sets]
        assert len(sel[0]) == n
        # The case makes the structure of one.pdb the current structure.
        for name, st in references(sel, pick(atoms, one[0], keep)).items():
            refs.append((label, name, st))

    add('four backbone', four, backbone, 15)
    add('four heavy', four, heavy, 23)
    add('two backbone', two, backbone, 15)
    add('miss backbone', three, lambda a: backbone(a) and a[:3] != (3, 'ALA', 'CA'), 14)

    idx = {(a[0], a[2]): k for k, a in enumerate(atoms)}

    def phi(xyz, r):
        return g.dihedral(xyz[idx[(r - 1, 'C')]], xyz[idx[(r, 'N')]], xyz[idx[(r, 'CA')]], xyz[idx[(r, 'C')]])

    def psi(xyz, r):
        return g.dihedral(xyz[idx[(r, 'N')]], xyz[idx[(r, 'CA')]], xyz[idx[(r, 'C')]], xyz[idx[(r + 1, 'N')]])

    angles = [('two PHI.3', [phi(s, 3) for s in two]), ('two PSI.2', [psi(s, 2) for s in two]),
              ('one PHI.3', [phi(s, 3) for s in one])]
    with open(os.path.join(out, 'references.txt'), 'w') as f:
        f.write('# Reference values of run.tlx, from tools/ensemble/make_rmsd_case.py\n')
        for label, name, st in refs:
            f.write('%-14s %-8s mean %.6f std %.6f min %.6f max %.6f\n'
                    % (label, name, st['mean'], st['std'], st['min'], st['max']))
        for label, values in angles:
            m, sd = circular(values)
            f.write('%-14s values %s dmean %.6f dstddev %.6f\n'
                    % (label, ' '.join('%.6f' % v for v in values), m, sd))
    print(open(os.path.join(out, 'references.txt')).read(), end='')


if __name__ == '__main__':
    main()
