#!/usr/bin/env python3
# Reads a residue library file the way the program's reader does and checks what the molecule
# build relies on. Usage: check_lib.py [file]; prints the findings, exit status 1 if any.
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import geometry as g        # noqa: E402

KEYWORDS = ('ATOMTYPES', 'RESIDUE', 'CSTABLE', 'SPECTRUM')
# plausible covalent bond lengths by element pair (A)
BOND_RANGE = {(1, 6): (1.05, 1.12), (1, 7): (0.98, 1.04), (1, 8): (0.94, 0.99), (1, 16): (1.30, 1.36),
              (6, 6): (1.33, 1.56), (6, 7): (1.30, 1.50), (6, 8): (1.20, 1.44), (6, 16): (1.78, 1.84)}

problems = []


def fail(msg):
    problems.append(msg)


def read_lines(path):
    out = []
    with open(path) as f:
        for n, raw in enumerate(f, 1):
            line = raw.rstrip('\n')[:100]
            if '#' in line:
                line = line[:line.index('#')]
            out.append((n, line))
    return out


def parse(path):
    lines = read_lines(path)
    lib = {'types': [], 'res': [], 'cs': [], 'spec': [], 'corr14': None}
    i = 0

    def block(count):
        nonlocal i
        got = []
        while len(got) < count and i < len(lines):
            n, l = lines[i]
            i += 1
            if l.strip():
                got.append((n, l))
        if len(got) < count:
            fail('file ends inside a section')
        return got

    while i < len(lines):
        n, l = lines[i]
        i += 1
        if not l[:8].strip():
            continue
        w = l.split()
        if w[0] not in KEYWORDS:
            continue
        if w[0] == 'ATOMTYPES':
            if len(w) >= 3:
                lib['corr14'] = float(w[2])
            for n2, l2 in block(int(w[1])):
                t = l2.split()
                if len(t) < 5:
                    fail('line %d: atom-type line needs 5 words' % n2)
                lib['types'].append((t[1][:5], float(t[2]), int(t[3]), int(t[4])))
        elif w[0] == 'RESIDUE':
            if len(w) < 6:
                fail('line %d: short RESIDUE header' % n)
            r = {'name': w[1][:5], 'ndih': int(w[2]), 'nat': int(w[3]), 'first': int(w[4]), 'last': int(w[5]),
                 'line': n}
            held = block(r['ndih'] + r['nat'])
            r['dih_lines'], r['atom_lines'] = held[:r['ndih']], held[r['ndih']:]
            lib['res'].append(r)
        elif w[0] == 'CSTABLE':
            for n2, l2 in block(int(w[1])):
                t = l2.split()[:10]
                if not (len(t) == 8 or len(t) >= 10):
                    fail('line %d: shift line needs 8 or 10 words' % n2)
                lib['cs'].append((n2, t[1][:5], t[2][:5], int(t[3][:10]), [float(x) for x in t[4:8]]))
        else:
            name, ndim, npath = w[1], int(w[2]), int(w[3])
            paths = []
            for n2, l2 in block(npath):
                t = l2.split()[:20]
                plus = t[-1].startswith('+')
                pats = t[1:-1] if plus else t[1:]
                paths.append((float(t[0]), [p[:5] for p in pats], plus))
            lib['spec'].append((name, ndim, paths))
    return lib


def libat(r, word, names, n):
    w = word[:5]
    if w == '-':
        return 0
    if w.isdigit():
        return int(w)
    if w[0] == '-':
        rng = range(1, r['first'])
        w = w[1:]
    elif w[0] == '+':
        rng = range(r['last'] + 1, r['nat'] + 1)
        w = w[1:]
    else:
        rng = range(r['first'], r['last'] + 1)
    for k in rng:
        if names[k] == w:
            return k
    fail('line %d: illegal atom pointer "%s" in %s' % (n, word, r['name']))
    return -1


def resolve(lib):
    tnames = [t[0] for t in lib['types']]
    for r in lib['res']:
        names = {k: l.split()[1][:5] for k, (n, l) in enumerate(r['atom_lines'], 1)}
        r['names'] = names
        r['dih'] = []
        for n, l in r['dih_lines']:
            w = l.split()[:10]
            if len(w) < 9:
                fail('line %d: angle line needs 9 words' % n)
            atoms = [libat(r, x, names, n) for x in w[5:9]]
            last = libat(r, w[9], names, n) if len(w) > 9 else 0
            r['dih'].append((w[1][:5], atoms, last))
        r['atoms'] = []
        for k, (n, l) in enumerate(r['atom_lines'], 1):
            w = l.split()[:13]
            if len(w) < 8:
                fail('line %d: atom line needs 8 words' % n)
            if w[2][:5] not in tnames:
                fail('line %d: illegal atom type %s' % (n, w[2]))
            t = tnames.index(w[2][:5]) + 1
            con = sorted(libat(r, x, names, n) for x in w[8:12])
            con = [c for c in con if c > 0] + [0] * 4
            pseudo = libat(r, w[12], names, n) if len(w) > 12 else 0
            r['atoms'].append({'name': w[1][:5], 'type': t, 'el': lib['types'][t - 1][3],
                               'xyz': tuple(float(x) for x in w[5:8]), 'con': con[:4], 'pseudo': pseudo})


def check_residue(lib, r, ref_backbone):
    at, nm = r['atoms'], r['name']
    nat, first, last = r['nat'], r['first'], r['last']
    pos = lambda k: at[k - 1]['xyz']
    # the library check of the program: duplicates, angles moving earlier angles' atoms
    own = [a['name'] for a in at[first - 1:last]]
    if len(set(own)) != len(own):
        fail('%s: duplicate atom names' % nm)
    if len({d[0] for d in r['dih']}) != len(r['dih']):
        fail('%s: duplicate angle names' % nm)
    for j, (dn, four, ld) in enumerate(r['dih']):
        a3, hi = four[2], (ld if ld > 0 else nat)
        for m in range(j):
            if any(a3 < x <= hi for x in r['dih'][m][1]):
                fail('%s: angle %s affects preceding angle' % (nm, dn))
    # pseudo-atom pointers
    members = {}
    for k, a in enumerate(at, 1):
        p = a['pseudo']
        if p > 0:
            if p > nat or at[p - 1]['el'] != 0 or (at[p - 1]['pseudo'] > 0 and at[at[p - 1]['pseudo'] - 1]['el'] != 0):
                fail('%s: wrong pseudo-atom pointer at %s' % (nm, a['name']))
            members.setdefault(p, []).append(k)
    for k, a in enumerate(at, 1):
        if a['el'] == 0 and first <= k <= last:
            if k not in members:
                fail('%s: pseudo-atom %s represents no atom' % (nm, a['name']))
                continue
            real = []
            todo = list(members[k])
            while todo:
                m = todo.pop()
                if at[m - 1]['el'] == 0:
                    todo += members.get(m, [])
                else:
                    real.append(m)
            c = g.centroid([pos(m) for m in real])
            if g.dist(c, pos(k)) > 0.001:
                fail('%s: pseudo-atom %s off the centroid by %.4f' % (nm, a['name'], g.dist(c, pos(k))))
    # bonds: symmetric, at most four, plausible lengths
    for k, a in enumerate(at, 1):
        for b in a['con']:
            if b == 0:
                continue
            if k not in at[b - 1]['con'] and (first <= b <= last):
                fail('%s: bond %s-%s listed one way only' % (nm, a['name'], at[b - 1]['name']))
            key = tuple(sorted((a['el'], at[b - 1]['el'])))
            if key in BOND_RANGE:
                lo, hi = BOND_RANGE[key]
                d = g.dist(pos(k), pos(b))
                if not lo <= d <= hi:
                    fail('%s: bond %s-%s of %.3f A' % (nm, a['name'], at[b - 1]['name'], d))
    # standard frame
    if g.norm(pos(1)) > 1e-4 or abs(pos(3)[1]) > 1e-4 or abs(pos(3)[2]) > 1e-4 or pos(3)[0] <= 0 \
            or abs(pos(2)[1]) > 1e-4 or pos(2)[2] >= 0:
        fail('%s: atoms 1-3 not in the standard frame' % nm)
    if ref_backbone and any(g.dist(pos(k), ref_backbone[k - 1]) > 2e-4 for k in (1, 2, 3)):
        fail('%s: atoms 1-3 differ from the other residue types' % nm)
    # rigid units: a bond leaving the range moved by a torsion must end on its axis (else a ring closure)
    closures = set()
    for dn, four, ld in r['dih']:
        a3, hi = four[2], (ld if ld > 0 else nat)
        for k in range(a3 + 1, hi + 1):
            for b in at[k - 1]['con']:
                if b and not (a3 < b <= hi) and b not in four[1:3]:
                    closures.add(tuple(sorted((at[k - 1]['name'], at[b - 1]['name']))))
        if not (a3 < four[3] <= hi or four[3] > last):
            fail('%s: angle %s does not move its fourth atom' % (nm, dn))
    return closures


def check(path):
    lib = parse(path)
    resolve(lib)
    if len(lib['types']) != 22:
        fail('expected 22 atom types')
    names = [r['name'] for r in lib['res']]
    want = 'ALA ARG ASN ASP CYS CYSS GLN GLU GLY HIS ILE LEU LYS MET PHE PRO SER THR TRP TYR VAL ORI LNK'.split()
    if names != want:
        fail('residue order %s' % names)
    ref = [a['xyz'] for a in lib['res'][0]['atoms'][:3]]
    closures = {}
    for r in lib['res']:
        c = check_residue(lib, r, ref)
        if c:
            closures[r['name']] = sorted(c)
    # every observable own atom has shift statistics with at least 5 observations
    seen = {}
    for n, rn, an, cnt, vals in lib['cs']:
        seen[(rn, an)] = cnt
        if not vals[2] <= vals[0] <= vals[3]:
            fail('line %d: mean outside range' % n)
    observable = set(range(1, 13)) | {18}
    for r in lib['res']:
        for a in r['atoms'][r['first'] - 1:r['last']]:
            if a['type'] in observable and seen.get((r['name'], a['name']), 0) < 5:
                fail('%s %s: no shift statistics' % (r['name'], a['name']))
    tnames = [t[0] for t in lib['types']]
    for name, ndim, paths in lib['spec']:
        for p, pats, plus in paths:
            if not 0 < p <= 1 or (ndim >= 3 and len(pats) < 2):
                fail('spectrum %s: bad path' % name)
    return lib, closures


if __name__ == '__main__':
    here = os.path.dirname(os.path.abspath(__file__))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', '..', 'lib', 'standard.lib')
    lib, closures = check(path)
    print('%d atom types, %d residue types, %d shift entries, %d spectrum types' %
          (len(lib['types']), len(lib['res']), len(lib['cs']), len(lib['spec'])))
    for rn, c in closures.items():
        print('ring-closing bonds of %s: %s' % (rn, ', '.join('-'.join(x) for x in c)))
    for p in problems:
        print('PROBLEM:', p)
    sys.exit(1 if problems else 0)
