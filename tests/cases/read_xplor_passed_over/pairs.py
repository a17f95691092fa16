#!/usr/bin/env python3
# Recomputes, apart from the program, what a read of an XPLOR table with
# unknown=skip keeps: each selection is evaluated over the ATOM records of the
# PDB file (HETATM records are not read), so that an alternative without
# atoms adds no pair and a restraint without any pair is not kept. Compares
# the atom pairs and bounds of each restraint kept with the upper- and
# lower-limit files the program wrote.
#   usage: pairs.py TABLE PDB UPL LOL
import fnmatch
import re
import sys

table, pdb, upl, lol = sys.argv[1:5]

atoms = []  # (chain, number in the file, atom name)
for line in open(pdb):
    if line.startswith("ATOM  "):
        atoms.append((line[21], int(line[22:26]), line[12:16].strip()))


def selected(sel):
    toks = re.findall(r"[()]|[^\s()]+", sel.upper())
    expr, k = [], 0
    while k < len(toks):
        w = toks[k]
        if w in ("(", ")"):
            expr.append(w)
        elif w in ("AND", "OR"):
            expr.append(w.lower())
        elif w.startswith("RESI"):
            expr.append("(n == %d)" % int(toks[k + 1]))
            k += 1
        elif w.startswith("SEGI"):
            expr.append("(c == %r)" % toks[k + 1])
            k += 1
        elif w == "NAME":
            expr.append("fnmatch.fnmatchcase(a, %r)" % toks[k + 1].replace("#", "*").replace("%", "?"))
            k += 1
        else:
            raise SystemExit("pairs.py: word %r not known" % w)
        k += 1
    e = " ".join(expr)
    return {x for x in atoms if eval(e, {"fnmatch": fnmatch}, {"c": x[0], "n": x[1], "a": x[2]})}


# Statements: "assign" opens a restraint with its numbers, "or" adds pairs.
text = re.sub(r"!.*", "", open(table, newline="").read().replace("\r", ""))
restraints = []  # [pairs, upper, lower]
for m in re.finditer(r"(?is)\b(assign|or)\b((?:\s*\((?:[^()]|\((?:[^()]|\([^()]*\))*\))*\)){2})([-\d.\s]*)", text):
    groups, depth, start = [], 0, 0
    for i, ch in enumerate(m.group(2)):
        if ch == "(":
            depth += 1
            if depth == 1:
                start = i + 1
        elif ch == ")":
            depth -= 1
            if depth == 0:
                groups.append(m.group(2)[start:i])
    if m.group(1).lower() == "assign":
        d, dm, dp = (float(x) for x in m.group(3).split()[:3])
        restraints.append([set(), d + dp, d - dm])
    pairs = restraints[-1][0]
    for a in selected(groups[0]):
        for b in selected(groups[1]):
            if a != b:
                pairs.add(frozenset((a, b)))


def real(num, name):
    chain, n = ("A", num) if num < 100 else ("B", num - 100)
    if name.startswith("Q"):
        name = "H" + name[1:] + "*"
    found = {x for x in atoms if x[0] == chain and x[1] == n and fnmatch.fnmatchcase(x[2], name)}
    if not found:
        raise SystemExit("pairs.py: no atom %s %d" % (name, num))
    return found


def written(path):
    out = []
    for line in open(path):
        w = line.split()
        if not w or w[0].startswith("#"):
            continue
        if float(w[6]) != 0.0:
            out.append([set(), float(w[6])])
        for a in real(int(w[0]), w[2]):
            for b in real(int(w[3]), w[5]):
                out[-1][0].add(frozenset((a, b)))
    return out


kept = [r for r in restraints if r[0]]
ups, lows = written(upl), written(lol)
print("pairs.py: %d restraints in the table, %d with atom pairs, %d upper and %d lower limits written"
      % (len(restraints), len(kept), len(ups), len(lows)))
want_lows = [r for r in kept if r[2] > 0.001]
for k, (r, w) in enumerate(zip(kept, ups), 1):
    print("pairs.py: restraint %d: %d pairs, upper %.2f; written %d pairs, upper %.2f: %s"
          % (k, len(r[0]), r[1], len(w[0]), w[1], "same" if r[0] == w[0] and abs(r[1] - w[1]) < 0.005 else "DIFFERENT"))
for k, (r, w) in enumerate(zip(want_lows, lows), 1):
    print("pairs.py: lower limit %d: %d pairs, %.2f; written %d pairs, %.2f: %s"
          % (k, len(r[0]), r[2], len(w[0]), w[1], "same" if r[0] == w[0] and abs(r[2] - w[1]) < 0.005 else "DIFFERENT"))
if len(ups) != len(kept) or len(lows) != len(want_lows):
    print("pairs.py: COUNTS DIFFER")
