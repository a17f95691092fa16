#!/usr/bin/env python3
"""Every atom of a written PDB file against the file that was read.

usage: atomfit.py SOURCE WRITTEN RMS MAX [--model K]

Each chain of WRITTEN (a run of ATOM records of one chain letter; where the
letters are blank, a run between TER records) is paired with the chain of
the same letter in SOURCE, or, where the letters differ,
with the chain in the same place in the file; its residues by number, after
the shift of numbers that pairs most residues of the same name (a chain
numbered on by the program); its atoms by name (a name whose first
character is a digit, "1HB", is read as "HB1"). Hydrogens are left out,
and so are atoms of one file only. For each chain it prints, over its heavy
atoms, the root-mean-square deviation and the largest one where WRITTEN
puts them (no superposition: a read keeps the file's place), and after
superposing the chain on its source alone (least squares, Horn's
quaternion). A chain passes where its RMSD as written is at most RMS and no
atom lies farther than MAX; the atoms beyond MAX are named.
"""
import math
import sys

from superpose import motion


def models(path):
    """Models of a file; chains without letters (a blank column 22, no
    segment identifier) parted by TER records take the letters A, B, ...
    in order."""
    out, cur = [], []
    ter = 0
    for line in open(path):
        if line.startswith("ENDMDL") and cur:
            out.append(cur)
            cur = []
        if line.startswith(("MODEL", "ENDMDL")):
            ter = 0
        if line.startswith("TER"):
            ter += 1
        if not line.startswith("ATOM") or line[21] == "-" or line[17:20] == "LNK":
            continue
        if line[21] == " " and not line[72:76].strip():
            line = line[:21] + chr(ord("A") + ter) + line[22:]
        name = line[12:16].strip()
        if name[0].isdigit():
            name = name[1:] + name[0]
        if name.startswith("H"):
            continue
        cur.append((line[21], int(line[22:26]), line[17:20].strip(), name,
                    tuple(float(line[30 + 8 * k:38 + 8 * k]) for k in range(3))))
    if cur:
        out.append(cur)
    return out


def chains(model):
    out, order = {}, []
    for ch, num, res, name, xyz in model:
        if ch not in out:
            out[ch] = {}
            order.append(ch)
        out[ch].setdefault(num, (res, {}))[1][name] = xyz
    return order, out


def shift(src, out):
    """The shift of residue numbers that pairs most residues of one name."""
    votes = {}
    for n, (res, _) in out.items():
        for m, (sres, _) in src.items():
            if res == sres:
                votes[n - m] = votes.get(n - m, 0) + 1
    return max(sorted(votes), key=lambda d: (votes[d], -abs(d))) if votes else 0


def main():
    args = sys.argv[1:]
    model = 1
    if "--model" in args:
        k = args.index("--model")
        model = int(args[k + 1])
        del args[k:k + 2]
    src_path, out_path, rms_limit, max_limit = args[0], args[1], float(args[2]), float(args[3])
    so, sc = chains(models(src_path)[model - 1])
    oo, oc = chains(models(out_path)[model - 1])
    fine = True
    for k, ch in enumerate(oo):
        sch = ch if ch in sc else (so[k] if k < len(so) else None)
        if sch is None:
            print("chain %s: no chain of the source" % ch)
            fine = False
            continue
        src, out = sc[sch], oc[ch]
        d = shift(src, out)
        pairs = []
        for n, (res, atoms) in sorted(out.items()):
            s = src.get(n - d)
            if not s or s[0] != res:
                continue
            for name, xyz in atoms.items():
                if name in s[1]:
                    pairs.append((xyz, s[1][name], "%s %d %s" % (res, n - d, name)))
        if len(pairs) < 4:
            print("chain %s: %d atoms paired" % (ch, len(pairs)))
            fine = False
            continue
        dist = [math.dist(p, q) for p, q, _ in pairs]
        move = motion([p for p, _, _ in pairs], [q for _, q, _ in pairs])
        fitted = [math.dist(move(p), q) for p, q, _ in pairs]
        rms = math.sqrt(sum(x * x for x in dist) / len(dist))
        far = [(x, what) for x, (_, _, what) in zip(dist, pairs) if x > max_limit]
        top = max(range(len(dist)), key=lambda i: dist[i])
        print("chain %s (%s of the source, %d heavy atoms): as written %.2f A, largest %.2f at %s; "
              "fitted alone %.2f A, largest %.2f" % (ch, sch, len(pairs), rms, dist[top], pairs[top][2],
                                                     math.sqrt(sum(x * x for x in fitted) / len(fitted)),
                                                     max(fitted)))
        for x, what in far:
            print("  %s %.2f A off" % (what, x))
        fine = fine and rms <= rms_limit and not far
    print("every chain within %g A, no atom beyond %g A" % (rms_limit, max_limit) if fine
          else "a chain or an atom beyond the limits")


main()
