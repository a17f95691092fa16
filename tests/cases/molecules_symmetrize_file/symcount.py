#!/usr/bin/env python3
"""Independent count of the distinct symmetric copies of the restraints in
upl files for a multimer of equal molecules of `size` residues (atoms H and
HA only), from the contact words, or "default" for the groups of "molecules
define" (within a molecule, between molecules).
usage: symcount.py nmol size 'contact words' file.upl [more.upl ...]
  python3 symcount.py 6 10 "1,2=2,3=3,4=4,5=5,6=6,1 2,1=3,2=4,3=5,4=6,5=1,6 1,1=2,2=3,3=4,4=5,5=6,6" hexamer.upl
  python3 symcount.py 4 10 default tetramer.upl
Prints the number of distinct restraints after symmetrizing, and whether the
result is closed (symmetrizing it again adds nothing)."""
import sys

nmol, size = int(sys.argv[1]), int(sys.argv[2])
words = sys.argv[3].split()
files = sys.argv[4:]
ORDER = {"H": 0, "HA": 1}

def mol(res):
    return (res - 1) // size + 1 if 1 <= res <= nmol * size else 0

# contact groups: listed words first, the other ordered pairs one group each
ipp = {}
if words == ["default"]:  # the groups of "molecules define": intra 1, inter 2
    ipp = {(a, b): 1 if a == b else 2 for a in range(1, nmol + 1) for b in range(1, nmol + 1)}
    words = []
for k, w in enumerate(words, 1):
    for p in w.split("="):
        a, b = map(int, p.split(","))
        ipp.setdefault((a, b), k)
c = len(words) + 1
for a in range(1, nmol + 1):
    for b in range(1, nmol + 1):
        if (a, b) not in ipp:
            ipp[(a, b)] = c
            c += 1
pairs = {}
for a in range(1, nmol + 1):
    for b in range(1, nmol + 1):
        pairs.setdefault(ipp[(a, b)], []).append((a, b))

def idx(at):  # the order of atoms in the molecule model
    res, name = at
    return (res, ORDER[name])

def rel(at):
    res, name = at
    return ((res - 1) % size, ORDER[name]) if mol(res) else (10**6 + res, ORDER[name])

def move(at, m):
    res, name = at
    return ((m - 1) * size + (res - 1) % size + 1, name)

def read(path):
    out, cur = [], None
    for raw in open(path):
        l = raw.split("#")[0].split()
        if not l:
            continue
        a, b = (int(l[0]), l[2]), (int(l[3]), l[5])
        bound = float(l[6])
        weight = float(l[7]) if len(l) > 7 else 1.0
        if bound != 0.0:
            cur = [bound, []]
            out.append(cur)
        cur[1].append((a, b, weight))
    return out

def key(bound, lines):
    return (bound, tuple(sorted((min(a, b, key=idx), max(a, b, key=idx), w) for a, b, w in lines)))

def inmol(a, b):
    return mol(a[0]) and mol(b[0])

def grp(a, b):
    return ipp[(mol(a[0]), mol(b[0]))]

def onetoone(g):
    p = pairs[g]
    return len(p) == nmol and sorted(a for a, b in p) == list(range(1, nmol + 1)) \
        and sorted(b for a, b in p) == list(range(1, nmol + 1))

def oriented(lines):
    """Each line in the reading of the lower group (then lower places); when
    every group met is one-to-one, lines touching the anchor's molecule start
    there."""
    def k(a, b):
        return (grp(a, b), rel(a), rel(b), idx(a), idx(b))
    inm = [(a, b) for a, b, w in lines if inmol(a, b)]
    ring = all(onetoone(grp(a, b)) and onetoone(grp(b, a)) for a, b in inm)
    anchor = None
    if inm and ring:
        least = min(min(k(a, b), k(b, a)) for a, b in inm)
        anchor = mol(least[3][0])
    out = []
    for a, b, w in lines:
        if inmol(a, b):
            ma, mb = mol(a[0]), mol(b[0])
            if anchor and ma == anchor and mb != anchor:
                pass
            elif anchor and mb == anchor and ma != anchor:
                a, b = b, a
            elif k(b, a) < k(a, b):
                a, b = b, a
        out.append((a, b, w))
    return out

def symmetrize(restraints):
    made, result = set(), []
    for bound, lines in restraints:
        lines = oriented(lines)
        rmax = max([len(pairs[grp(a, b)]) for a, b, w in lines if inmol(a, b)] + [1])
        for r in range(rmax):
            copy = []
            for a, b, w in lines:
                if inmol(a, b):
                    g = pairs[grp(a, b)]
                    k1, k2 = g[r % len(g)]
                    a, b = move(a, k1), move(b, k2)
                copy.append((a, b, w))
            kk = key(bound, copy)
            if kk not in made:
                made.add(kk)
                result.append((bound, copy))
    return result

rs = []
for f in files:
    rs += read(f)
once = symmetrize(rs)
twice = symmetrize(once)
print(len(once), "distinct restraints;", "closed" if {key(*x) for x in twice} == {key(*x) for x in once} else "not closed")
