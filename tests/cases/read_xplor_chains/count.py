#!/usr/bin/env python3
# Counts the atom pairs of each distance restraint of an XPLOR table again,
# apart from the program: each selection is evaluated as a boolean
# expression over the atoms of the PDB file (chain = segid, the file's
# residue numbers), and compared with the pairs of the upper-limit file the
# program wrote, its pseudo atoms (QB, QQD) taken as the atoms they stand for.
#   usage: count.py TABLE PDB UPL
import fnmatch
import re
import sys

table, pdb, upl = sys.argv[1:4]

atoms = []  # (chain, number in the file, residue name, atom name)
for line in open(pdb):
    if line.startswith("ATOM"):
        atoms.append((line[21], int(line[22:26]), line[17:20].strip(), line[12:16].strip()))


def pattern(p):
    return p.replace("#", "*").replace("%", "?").replace("+", "?")


def python_of(sel):
    """The selection as a Python expression over c, n, rn, a."""
    toks = re.findall(r'"[^"]*"|[()]|[^\s()"]+', sel)
    out, k = [], 0
    while k < len(toks):
        w = toks[k].upper()
        if w in ("(", ")"):
            out.append(w)
        elif w in ("AND", "OR", "NOT"):
            out.append(w.lower())
        elif w.startswith("RESI"):
            v = toks[k + 1]
            lo, _, hi = v.partition(":")
            out.append("(%s <= n <= %s)" % (lo, hi or lo))
            k += 1
        elif w.startswith("SEGI"):
            out.append("(c == %r)" % toks[k + 1].strip('"').strip().upper())
            k += 1
        elif w.startswith("RESN"):
            out.append("(rn == %r)" % toks[k + 1].strip('"').strip().upper())
            k += 1
        elif w == "NAME":
            out.append("fnmatch.fnmatchcase(a, %r)" % pattern(toks[k + 1].upper()))
            k += 1
        else:
            raise SystemExit("count.py: word %r not known" % w)
        k += 1
    return " ".join(out)


def selected(sel):
    expr = python_of(sel)
    return {x for x in atoms if eval(expr, {"fnmatch": fnmatch}, {"c": x[0], "n": x[1], "rn": x[2], "a": x[3]})}


# Statements: "assign" starts a restraint, "or" adds pairs to it.
text = re.sub(r"!.*", "", open(table, newline="").read().replace("\r", ""))
text = re.sub(r"\{[^}]*\}", " ", text)
restraints, depth, start, groups = [], 0, 0, []
for m in re.finditer(r"[()]|[A-Za-z]+", text):
    t = m.group(0)
    if t == "(":
        depth += 1
        if depth == 1:
            start = m.end()
    elif t == ")":
        depth -= 1
        if depth == 0:
            groups.append(text[start:m.start()])
    elif depth == 0 and t.upper() in ("ASSIGN", "ASSI", "OR"):
        if t.upper() != "OR":
            restraints.append([])
        groups = []
        restraints[-1].append(groups)

table_pairs = []
for r in restraints:
    pairs = set()
    for g in r:
        for a in selected(g[0]):
            for b in selected(g[1]):
                if a != b:
                    pairs.add(frozenset((a, b)))
    table_pairs.append(pairs)


def real(num, name):
    chain, n = ("A", num) if num < 100 else ("B", num - 100) if num < 200 else ("C", num - 200)
    if name.startswith("QQ"):
        name = "H" + name[2:] + "*"
    elif name.startswith("Q"):
        name = "H" + name[1:] + "*"
    found = {x for x in atoms if x[0] == chain and x[1] == n and fnmatch.fnmatchcase(x[3], name)}
    if not found:
        raise SystemExit("count.py: no atom %s %d" % (name, num))
    return found


written = []
for line in open(upl):
    w = line.split()
    if not w or w[0].startswith("#"):
        continue
    if float(w[6]) != 0.0:
        written.append(set())
    for a in real(int(w[0]), w[2]):
        for b in real(int(w[3]), w[5]):
            written[-1].add(frozenset((a, b)))

print("count.py: %d restraints in the table, %d written" % (len(table_pairs), len(written)))
for k, (p, q) in enumerate(zip(table_pairs, written), 1):
    print("count.py: restraint %d: %d atom pairs in the table, %d written: %s"
          % (k, len(p), len(q), "same" if p == q else "DIFFERENT"))
