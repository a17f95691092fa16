#!/usr/bin/env python3
# Writes the standard residue library (lib/standard.lib) from the residue models of residues.py,
# the shift statistics of shifts.py and the spectrum types below, then checks it with check_lib.py.
# Usage: python3 tools/reslib/make_standard_lib.py [output file, default lib/standard.lib]
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import geometry as g        # noqa: E402
import residues             # noqa: E402
import shifts               # noqa: E402
import check_lib            # noqa: E402

CORR14 = 0.20

# name, steric radius, hydrogen-bond class (1 donor proton, -1 acceptor), element number
ATOM_TYPES = [
    ('PSEUD', 0.00, 0, 0), ('H_ALI', 1.00, 0, 1), ('H_AMI', 1.00, 1, 1), ('H_ARO', 1.00, 0, 1),
    ('H_SUL', 1.00, 1, 1), ('H_OXY', 1.00, 1, 1), ('C_ALI', 1.60, 0, 6), ('C_BYL', 1.60, 0, 6),
    ('C_ARO', 1.60, 0, 6), ('C_VIN', 1.60, 0, 6), ('N_AMI', 1.55, 0, 7), ('N_SID', 1.55, 0, 7),
    ('O_BYL', 1.40, -1, 8), ('O_HYD', 1.40, -1, 8), ('O_CAR', 1.40, -1, 8), ('S_RED', 1.80, 0, 16),
    ('S_OXY', 1.80, 0, 16), ('N_AMO', 1.55, 0, 7),
    # frame atoms of orientation restraints: no element, no steric radius
    ('X_ORI', 0.00, 0, 111), ('X_AXS', 0.00, 0, 111), ('X_LNK', 0.00, 0, 111),
    # atoms of the linker between chains: no element, no steric radius; codes of 900 and more mark
    # a residue that divides the molecule into chains
    ('X_LIN', 0.00, 0, 900),
]
OBSERVABLE = set(range(1, 13)) | {18}

# Spectrum types: name, dimensions, paths (probability, atom-type patterns along bonds, both ways)
SPECTRA = [
    ('N15H1', 2, [(1.0, 'N_AMI H_AMI', False), (0.8, 'N_SID H_AMI', False)]),
    ('C13H1', 2, [(1.0, 'C_* H_*', False)]),
    ('HNCA', 3, [(1.0, 'H_AMI N_AMI C_ALI', False), (0.7, 'H_AMI N_AMI C_BYL C_ALI', False)]),
    ('HNCO', 3, [(1.0, 'H_AMI N_AMI C_BYL', False)]),
    ('HN_CO_CA', 3, [(1.0, 'H_AMI N_AMI C_BYL C_ALI', False)]),
    ('HN_CA_CO', 3, [(1.0, 'H_AMI N_AMI C_ALI C_BYL', False), (0.5, 'H_AMI N_AMI C_BYL', False)]),
    ('CBCANH', 3, [(1.0, 'H_AMI N_AMI C_ALI', False), (1.0, 'H_AMI N_AMI C_ALI C_ALI', False),
                   (0.7, 'H_AMI N_AMI C_BYL C_ALI', False), (0.7, 'H_AMI N_AMI C_BYL C_ALI C_ALI', False)]),
    ('CBCACONH', 3, [(1.0, 'H_AMI N_AMI C_BYL C_ALI', False), (1.0, 'H_AMI N_AMI C_BYL C_ALI C_ALI', False)]),
    ('HBHACONH', 3, [(1.0, 'H_AMI N_AMI C_BYL C_ALI H_ALI', False),
                     (1.0, 'H_AMI N_AMI C_BYL C_ALI C_ALI H_ALI', False)]),
    ('HNHA', 3, [(1.0, 'H_AMI N_AMI C_ALI H_ALI', False)]),
    ('HNHB', 3, [(1.0, 'H_AMI N_AMI C_ALI C_ALI H_ALI', False)]),
    ('HCACO', 3, [(1.0, 'H_ALI C_ALI C_BYL', False)]),
    ('COSY', 2, [(1.0, 'H_* * C_* H_*', True), (0.5, 'H_* C_* H_*', False)]),
    ('TOCSY', 2, [(1.0, 'H_* C_ALI H_*', False), (1.0, 'H_* * C_ALI H_*', True),
                  (0.9, 'H_* * C_ALI C_ALI H_*', True), (0.8, 'H_* * C_ALI C_ALI C_ALI H_*', True),
                  (0.7, 'H_* * C_ALI C_ALI C_ALI C_ALI H_*', True),
                  (0.6, 'H_* * C_ALI C_ALI C_ALI C_ALI C_ALI H_*', True)]),
    ('N15TOCSY', 3, [(1.0, 'H_AMI N_AMI C_ALI H_ALI', False), (0.9, 'H_AMI N_AMI C_ALI C_ALI H_ALI', False),
                     (0.8, 'H_AMI N_AMI C_ALI C_ALI C_ALI H_ALI', False),
                     (0.7, 'H_AMI N_AMI C_ALI C_ALI C_ALI C_ALI H_ALI', False)]),
    # NOE paths: proton pairs up to five bonds apart stand for short distances
    ('NOESY', 2, [(1.0, 'H_* * H_*', False), (1.0, 'H_* * * H_*', False), (0.8, 'H_* * * * H_*', False),
                  (0.5, 'H_* * * * * H_*', False)]),
    ('N15NOESY', 3, [(1.0, 'H_AMI N_* H_AMI', False), (1.0, 'H_AMI N_* * H_*', False),
                     (0.8, 'H_AMI N_* * * H_*', False), (0.5, 'H_AMI N_* * * * H_*', False)]),
    ('C13NOESY', 3, [(1.0, 'H_* C_* H_*', False), (1.0, 'H_* C_* * H_*', False),
                     (0.8, 'H_* C_* * * H_*', False), (0.5, 'H_* C_* * * * H_*', False)]),
]


def file_atoms(r):
    """Atoms in file order: CA, C, O of the preceding residue, own atoms, then the next residue's N."""
    atoms = ['-CA', '-C', '-O'] + r.order
    if '+N' in r.pos:
        atoms.append('+N')
    return atoms


def standard_frame(r, atoms):
    """Atom 1 at the origin, atom 3 on +x, atom 2 in the x-z plane at negative z (the reader's frame)."""
    o = r.pos[atoms[0]]
    a3, a2 = g.sub(r.pos[atoms[2]], o), g.sub(r.pos[atoms[1]], o)
    e1 = g.unit(a3)
    e2 = g.unit(g.cross(e1, a2))
    e3 = g.cross(e1, e2)
    for k in atoms:
        p = g.sub(r.pos[k], o)
        r.pos[k] = (g.dot(e1, p), g.dot(e2, p), g.dot(e3, p))


def ref(atoms, name):
    """Name-mode atom reference: prefix '-', '+' or blank, then at most four characters."""
    if name is None:
        return '     '
    if name[0] in '+-':
        return name[0] + name[1:5].ljust(4)
    return ' ' + name.ljust(4)


def residue_lines(r, types):
    atoms = file_atoms(r)
    standard_frame(r, atoms)
    num = {a: i + 1 for i, a in enumerate(atoms)}
    own_first, own_last = 4, 3 + len(r.order)
    lines = ['', 'RESIDUE   %-5s%5d%5d%5d%5d' % (r.name, len(r.torsions), len(atoms), own_first, own_last)]
    for j, (name, four, last) in enumerate(r.torsions, 1):
        s = '%4d %-5s%5d%5d%10.4f ' % (j, name, 0, 0, 0.0) + ''.join(ref(atoms, a) for a in four)
        s += ref(atoms, last)
        lines.append(s.rstrip())
    partners = {a: set() for a in atoms}
    for a, b in r.bonds:
        partners[a].add(b)
        partners[b].add(a)
    for a in atoms:
        x, y, z = (round(c, 4) + 0.0 for c in r.pos[a])
        bonded = sorted(partners[a], key=lambda n: num[n])
        assert len(bonded) <= 4, (r.name, a, bonded)
        slots = [ref(atoms, b) for b in bonded]
        if a in r.pseudo:
            slots += [' -   '] * (4 - len(slots)) + [ref(atoms, r.pseudo[a])]
        label = a.lstrip('+-')
        s = '%4d %-5s%-5s%5d%10.4f%10.4f%10.4f%10.4f ' % (num[a], label, r.type[a], 0, 0.0, x, y, z)
        lines.append((s + ''.join(slots)).rstrip())
    return lines


def shift_entries(r, stats, types):
    """(atom, count, mean, sd, low, high) for every observable own atom of r, in file order."""
    if r.name not in stats:
        return []
    table = dict(stats[r.name])
    members = {}
    for m, q in r.pseudo.items():
        members.setdefault(q, []).append(m)
    changed = True
    while changed:           # pseudo-atoms from members, then members from pseudo-atoms
        changed = False
        for q, ms in members.items():
            if q not in table and all(m in table for m in ms):
                means = [table[m][0] for m in ms]
                mean = sum(means) / len(means)
                sd = max(table[m][1] for m in ms) + (max(means) - min(means)) / 2.0
                table[q] = (round(mean, 2), round(sd, 2))
                changed = True
        for m, q in r.pseudo.items():
            if m not in table and q in table:
                table[m] = table[q]
                changed = True
    out = []
    for a in r.order:
        if types[r.type[a]] not in OBSERVABLE:
            continue
        assert a in table, 'no shift statistics for %s %s' % (r.name, a)
        mean, sd = table[a]
        n = shifts.COUNT_RARE if (r.name, a) in shifts.RARE or (r.name, r.pseudo.get(a)) in shifts.RARE \
            else shifts.COUNT
        out.append((a, n, mean, sd, mean - shifts.RANGE_SD * sd, mean + shifts.RANGE_SD * sd))
    for a in table:
        assert a in r.pos, 'shift entry for unknown atom %s %s' % (r.name, a)
    return out


def spectrum_lines(name, ndim, paths):
    lines = ['', 'SPECTRUM %s%5d%5d' % (name, ndim, len(paths))]
    for prob, patterns, both in paths:
        pats = patterns.split()
        s = '%5.3f' % prob + ''.join(' %-5s' % p for p in pats)
        if both:
            s += ' +'
        lines.append(s.rstrip())
    return lines


def build_lines():
    types = {t[0]: i for i, t in enumerate(ATOM_TYPES, 1)}
    res = residues.all_residues()
    stats = shifts.table()
    lines = ['# Standard residue library of duomark: the 20 amino acids (CYSS: disulfide-bonded',
             '# cysteine), the orientation frame ORI and the chain linker LNK. Generated by tools/reslib/make_standard_lib.py;',
             '# edit the generator, not this file.',
             'ATOMTYPES %5d%10.2f' % (len(ATOM_TYPES), CORR14)]
    for i, (name, rad, hb, el) in enumerate(ATOM_TYPES, 1):
        lines.append('%4d %-5s%10.2f%5d%5d' % (i, name, rad, hb, el))
    lines.append('')
    for r in res:
        lines += residue_lines(r, types)
    entries = [(r.name, e) for r in res for e in shift_entries(r, stats, types)]
    lines += ['', '', 'CSTABLE   %5d' % len(entries)]
    for k, (rn, (a, n, mean, sd, lo, hi)) in enumerate(entries, 1):
        lines.append('%4d %-5s %-5s%8d%8.2f%8.2f%8.2f%8.2f' % (k, rn, a, n, mean, sd, lo, hi))
    lines.append('')
    for name, ndim, paths in SPECTRA:
        lines += spectrum_lines(name, ndim, paths)
    return lines, res


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', '..', 'lib', 'standard.lib')
    lines, _ = build_lines()
    with open(out, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    check_lib.check(out)
    for p in check_lib.problems:
        print('PROBLEM:', p)
    sys.exit(1 if check_lib.problems else 0)


if __name__ == '__main__':
    main()
