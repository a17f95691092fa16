#!/usr/bin/env python3
"""Independent count of the distinct symmetric copies of the restraints in
upl files for a multimer of equal molecules of `size` residues, from the
contact words, or "default" for the groups of "molecules define" (within a
molecule, between molecules).
usage: symcount.py nmol size 'contact words' file.upl [more.upl ...]
  python3 symcount.py 6 10 "1,2=2,3=3,4=4,5=5,6=6,1 2,1=3,2=4,3=5,4=6,5=1,6 1,1=2,2=3,3=4,4=5,5=6,6" hexamer.upl
  python3 symcount.py 4 10 default tetramer.upl
  python3 symcount.py 4 10 default tetramer.upl --check q1.upl
Each restraint is copied whole by every mapping of the molecules it touches
that keeps the contact group (in one of the two readings of the pair) of
each two of them that a line joins or that no chain of lines connects, and
of each molecule that holds a line within itself. Prints the number
of distinct restraints after symmetrizing, whether the result is closed
(symmetrizing it again adds nothing) and, with --check, whether a written
file holds the same restraints (as sets of unordered lines with bounds)."""
import sys

nmol, size = int(sys.argv[1]), int(sys.argv[2])
words = sys.argv[3].split()
files = sys.argv[4:]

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
    return (bound, tuple(sorted((min(a, b), max(a, b), w) for a, b, w in lines)))

def inmol(a, b):
    return mol(a[0]) and mol(b[0])

def mappings(mols, within, edges):
    """Injective maps of the molecules: two joined by a line, or in parts
    that no chain of lines connects, go to a pair of the same group in one
    of its two readings; a molecule with a line within itself goes to one
    of the same intramolecular group."""
    part = {m: {m} for m in mols}
    for x, y in edges:  # molecules connected by chains of lines
        joint = part[x] | part[y]
        for m in joint:
            part[m] = joint
    out = []
    def extend(image):
        if len(image) == len(mols):
            out.append(list(image))
            return
        i = len(image)
        for k in range(1, nmol + 1):
            if k in image:
                continue
            cand = image + [k]
            if mols[i] in within and ipp[(k, k)] != ipp[(mols[i], mols[i])]:
                continue
            if all(ipp[(cand[x], k)] == ipp[(mols[x], mols[i])] or ipp[(k, cand[x])] == ipp[(mols[i], mols[x])]
                   for x in range(i)
                   if (mols[x], mols[i]) in edges or (mols[i], mols[x]) in edges or mols[x] not in part[mols[i]]):
                extend(cand)
    extend([])
    return out

def symmetrize(restraints):
    """Each restraint is copied whole by each mapping of its molecules."""
    made, result = set(), []
    for bound, lines in restraints:
        mols = sorted({mol(x[0]) for a, b, w in lines if inmol(a, b) for x in (a, b)})
        within = {mol(a[0]) for a, b, w in lines if inmol(a, b) and mol(a[0]) == mol(b[0])}
        edges = {(mol(a[0]), mol(b[0])) for a, b, w in lines if inmol(a, b) and mol(a[0]) != mol(b[0])}
        for image in mappings(mols, within, edges):
            to = dict(zip(mols, image))
            copy = [(move(a, to[mol(a[0])]), move(b, to[mol(b[0])]), w) if inmol(a, b) else (a, b, w)
                    for a, b, w in lines]
            kk = key(bound, copy)
            if kk not in made:
                made.add(kk)
                result.append((bound, copy))
    return result

check = None
if "--check" in files:
    i = files.index("--check")
    check, files = files[i + 1], files[:i] + files[i + 2:]
rs = []
for f in files:
    rs += read(f)
once = symmetrize(rs)
twice = symmetrize(once)
print(len(once), "distinct restraints;", "closed" if {key(*x) for x in twice} == {key(*x) for x in once} else "not closed")
if check:
    got = sorted(key(*x) for x in read(check))
    same = got == sorted(key(*x) for x in once)
    print(("the same restraints as " if same else "other restraints than ") + check)
