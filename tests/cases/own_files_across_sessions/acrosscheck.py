#!/usr/bin/env python3
"""Files across sessions: what a fresh session read back against what the
first one wrote, from the files alone.

usage: acrosscheck.py NAME ...

For each subject NAME the first session wrote NAME.seq and NAME.pdb (and the
own coordinate and angle files); the fresh session read each kind K (pdb,
cor, ang) with new (n) and onto the molecule of NAME.seq (s) and wrote
M_K_NAME.seq and M_K_NAME.pdb. Each sequence file is read as the program
reads it: residue lines, chain tags (#TELVACHAIN letter first last own)
or, without tags, chains parted by linkers (LNK) as A, B, ...; link lines.
Its molecule is the list of residues that are no linker, each with its
chain letter, number and type; the breaks (a linker between two residues of
one chain); the links (atom and residue number, both ways). These must be
those of NAME.seq (the number of linkers in a gap may differ: a read with
new sizes them to the gap). The PDB files (extra coordinate digits
restored) are paired model by model and atom by atom by chain letter,
residue number and atom name: the same atoms, each, hydrogens too, within
0.001 A where it lies (no fit): the files hold four decimals, and a file
read back comes back as written. Angle files hold no place, and their
angles three decimals of a degree: the structure read from one is
superposed as a whole on the first one by the atoms of its first chain,
and every atom then compared within 0.01 A; from the angle file of a structure kept rigid
as read ("rigid") the molecule alone is compared. One line per subject and
file, and the faults under it.
"""
import math
import sys

from pdbdigits import models
from superpose import motion

TOL = {"pdb": 0.001, "cor": 0.001, "ang": 0.01}
# Subjects whose chains lie far apart (four: chain D some 80-90 A from chain
# A, three linkers between): an angle's rounding to a thousandth of a degree
# turns a far chain by it as a whole (some 8e-4 A at 90 A per angle), so of
# their angle files each chain is superposed apart.
APART = {"four"}


def sequence(path):
    res, tags, links = [], [], []
    for line in open(path):
        w = line.split()
        if line.startswith("#TELVACHAIN") and len(w) == 5:
            tags.append((w[1], int(w[2]), int(w[3]), int(w[4])))
            continue
        w = line.split("#")[0].split()
        if not w:
            continue
        if w[0] == "link":
            links.append((w[1], int(w[2]), w[3], int(w[4])))
            continue
        for word in w:
            if word[0] in "+-0123456789":
                res[-1][1] = int(word)
            else:
                res.append([word.upper(), res[-1][1] + 1 if res else 1])
    chains, k, letter, started, gap = [], 0, "A", False, False
    for name, num in res:
        if name == "LNK":
            gap = started
            chains.append("-")
            continue
        if tags:
            while k < len(tags) and not tags[k][1] <= num <= tags[k][2]:
                k += 1
            chains.append(tags[k][0] if k < len(tags) else "?")
        else:
            if gap:
                letter = chr(ord(letter) + 1)
            chains.append(letter)
        started, gap = True, False
    own = [(c, n, r) for (r, n), c in zip(res, chains) if c != "-"]
    breaks = set()
    for i in range(1, len(res) - 1):
        if res[i][0] != "LNK" or res[i - 1][0] == "LNK":
            continue
        j = i
        while j < len(res) and res[j][0] == "LNK":
            j += 1
        if j < len(res) and chains[i - 1] == chains[j]:
            breaks.add((chains[j], res[i - 1][1], res[j][1]))
    both = {frozenset([(a, r), (b, s)]) for a, r, b, s in links}
    return own, breaks, both



def compare_atoms(first, back, place, tol, apart=False):
    faults = []
    if len(first) != len(back):
        return ["%d models, %d written first" % (len(back), len(first))]
    for m, (a, b) in enumerate(zip(first, back)):
        if set(a) != set(b):
            only = sorted(set(a) ^ set(b))[:3]
            faults.append("model %d: atoms of one file only, as %s" % (m + 1, only))
            continue
        if not place:
            moved = {}
            for chain in sorted({k[0] for k in a}) if apart else [min(k[0] for k in a)]:
                keys = [k for k in a if k[0] == chain]
                move = motion([b[k] for k in keys], [a[k] for k in keys])
                moved.update({k: move(x) for k, x in b.items() if not apart or k[0] == chain})
            b = moved
        far = [(math.dist(a[k], b[k]), k) for k in a]
        worst = max(far)
        if worst[0] > tol:
            faults.append("model %d: %s %.4f A off" % (m + 1, worst[1], worst[0]))
    return faults


def main():
    bad = 0
    for name in sys.argv[1:]:
        mol = sequence(name + ".seq")
        first = models(name + ".pdb")
        for how in "ns":
            for kind in ("pdb", "cor", "ang"):
                base = "%s_%s_%s" % (how, kind, name)
                faults = []
                try:
                    got = sequence(base + ".seq")
                    for what, x, y in zip(("residues", "breaks", "links"), mol, got):
                        if x != y:
                            faults.append("%s %s, written first %s" % (what, sorted(y)[:4], sorted(x)[:4]))
                    if not (kind == "ang" and name == "rigid"):
                        faults += compare_atoms(first, models(base + ".pdb"), kind != "ang", TOL[kind], name in APART)
                except (OSError, ValueError, IndexError) as e:
                    faults.append(str(e))
                atoms = "molecule alone" if kind == "ang" and name == "rigid" else \
                    "every atom within %g A" % TOL[kind] + (" (each chain superposed)" if kind == "ang" and name in APART
                                                            else " (superposed)" if kind == "ang" else "")
                print("%-10s %s %s: %s" % (name, kind, "new " if how == "n" else "onto", "ok, " + atoms if not faults else "FAULTS"))
                for f in faults[:5]:
                    print("    " + f)
                bad += bool(faults)
    print("%d files with faults" % bad)


if __name__ == "__main__":
    main()
