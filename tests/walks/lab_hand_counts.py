#!/usr/bin/env python3
"""Counts of the case lab_help_examples, made again from its input files.

The case runs the labelling commands on the sequence s19.seq and the
hand-made labelling hand.lab. This script knows nothing of the program: from
the sequence it counts the neighbouring type pairs, from the labelling it
forms each sample's 13C, 15N and doubly labelled types and their prices,
the pair-class totals per sample, the HTML fragment of the pairs that occur
once and the codes a further pair may take without sharing a code, and it
checks that the golden output of the case says the same. It also checks the
random shifts of the case lab_help_driver for their mean and spread, and the
stretch scores of its pattern optimiser (fixedlabeling).
  usage: lab_hand_counts.py [CASEDIR]
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CASE = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "tests", "cases", "lab_help_examples")

# Residue types in the order of the standard library (1..22).
TYPES = ["ALA", "ARG", "ASN", "ASP", "CYS", "CYSS", "GLN", "GLU", "GLY", "HIS", "ILE",
         "LEU", "LYS", "MET", "PHE", "PRO", "SER", "THR", "TRP", "TYR", "VAL", "ORI"]
LETTER = dict(zip(TYPES, "ARNDCCQEGHILKMFPSTWYV "))
NUM = {t: i + 1 for i, t in enumerate(TYPES)}

faults = []


def check(what, want, got):
    if want != got:
        faults.append("%s: counted %r, the case shows %r" % (what, want, got))


seq = [l.split()[0] for l in open(os.path.join(CASE, "s19.seq")) if l.strip()]
out = open(os.path.join(CASE, "expected.out")).read()


def section(cmd, nth=1):
    """Output lines of the nth run of a command line of the macro."""
    parts = out.split("  - run: " + cmd + "\n")
    if len(parts) <= nth:
        faults.append("no output of %r" % cmd)
        return []
    return parts[nth].split("  - run: ")[0].splitlines()


# Pair counts: every neighbouring pair; a pair ending in PRO gives no peak.
occ = {}
for a, b in zip(seq, seq[1:]):
    occ[(a, b)] = occ.get((a, b), 0) + 1
once = sorted(p for p, n in occ.items() if n == 1 and p[1] != "PRO")
banned = {"ASP", "ASN", "GLU", "GLN", "PRO"}
for cmd, limit, ban in (("showuniquepairs", 1, False), ("showuniquepairs multipair=2", 2, False),
                        ("showuniquepairs banscramble", 1, True)):
    want = sorted((a, b, n) for (a, b), n in occ.items()
                  if n <= limit and b != "PRO" and not (ban and (a in banned or b in banned)))
    got = sorted((m.group(1), m.group(2), int(m.group(3))) for m in
                 (re.search(r"Pair :\((\w+) +C13 (\w+) +N15\) occ:(\d+)", l) for l in section(cmd)) if m)
    check(cmd, want, got)

# The hand-made labelling: samples from the code bits.
lab = []
for line in open(os.path.join(CASE, "hand.lab")):
    f, e, c = (int(x) for x in line.split())
    if f <= 0 or e <= 0:
        break
    lab.append((TYPES[f - 1], TYPES[e - 1], c))
samples = {}
for f, e, c in lab:
    for s in range(20):
        if c >> s & 1:
            samples.setdefault(s + 1, []).append((f, e))

# Prices as the macro sets them; LYS keeps the price it had (no flag given).
price_c = {"ILE": 100, "SER": 20, "TRP": 3, "LEU": 900, "ALA": 120}
price_n = {"ALA": 1000, "PHE": 7000, "GLU": 50000, "LEU": 900}
lys_n = None
lines = section("showrecipe")
total = 0
blocks = []
for s in sorted(samples):
    fronts, ends = [], []
    for f, e in samples[s]:
        if f not in fronts:
            fronts.append(f)
        if e not in ends:
            ends.append(e)
    both = [t for t in fronts if t in ends]
    conly = [t for t in fronts if t not in both]
    nonly = [t for t in ends if t not in both]
    blocks.append((s, conly, nonly, both))
# Each block: "Labeling nr.s", "Label C13", names, price, "Label N15", names,
# price, "label complete amino acid", names, price, blank.
text = [l.strip() for l in lines]
at = 0
for s, conly, nonly, both in blocks:
    at = text.index("Labeling nr.%d" % s, at)
    check("recipe %d 13C types" % s, " ".join(conly), text[at + 2])
    check("recipe %d 15N types" % s, " ".join(nonly), text[at + 5])
    check("recipe %d both" % s, " ".join(both), text[at + 8])
    cp = sum(price_c.get(t, 0) for t in conly)
    check("recipe %d 13C price" % s, cp, int(text[at + 3]))
    npr = int(text[at + 6])
    known = sum(price_n.get(t, 0) for t in nonly if t != "LYS")
    if "LYS" in nonly:
        lys_n = npr - known
        check("LYS 15N price left as it was (not 8)", True, lys_n != 8)
    else:
        check("recipe %d 15N price" % s, known, npr)
    total += cp + npr
check("recipe total", total, int(text[at + 11]))
# The table: "N" 13C only, "C" 15N only, "B" both.
table = {l.split("|")[0]: l.split("|")[1] for l in text if "|" in l}
for t in TYPES:
    col = ""
    for s in range(1, 21):
        mark = "."
        for s2, conly, nonly, both in blocks:
            if s2 == s:
                mark = "N" if t in conly else "C" if t in nonly else "B" if t in both else "."
        col += mark
    check("recipe table %s" % t, col, table.get(t))

# HTML: bold where a pair touching the residue occurs once (any type).
u = [occ[(a, b)] == 1 for a, b in zip(seq, seq[1:])]
html, marks = "", ""
n = len(seq)
for i in range(n):
    b = (i < n - 1 and u[i]) or (i > 0 and u[i - 1])
    html += ("<b>%s</b>" % LETTER[seq[i]]) if b else LETTER[seq[i]]
    if 0 < i < n - 1 or b:
        marks += "X" if b else "_"
lines = [l.strip() for l in section("output_labeling_html")]
check("html sequence", html, lines[lines.index("<pre>") + 1])
check("html markers", marks, lines[lines.index("<pre>") + 2])
# Again with residues 1 to 10 selected: an inner bold residue shows "X" only
# when it and a neighbour are selected.
sel = [i < 10 for i in range(n)]
marks = ""
for i in range(n):
    b = (i < n - 1 and u[i]) or (i > 0 and u[i - 1])
    if 0 < i < n - 1:
        both = (sel[i] and sel[i + 1]) or (sel[i - 1] and sel[i])
        marks += "X" if b and both else "_"
    elif b:
        marks += "X" if sel[i] else "_"
lines = [l.strip() for l in section("output_labeling_html", 2)]
check("html markers, residues 1 to 10 selected", marks, lines[lines.index("<pre>") + 2])

# Pair classes: a class counts once per sample that labels both types.
classes = {frozenset(("ALA", "GLU")): 2, frozenset(("ILE", "ALA")): 5}
run, want = 0, []
for s in range(1, 21):
    types = set()
    for f, e in samples.get(s, []):
        types |= {f, e}
    run += sum(c for k, c in classes.items() if k <= types)
    want.append(run)
got = [int(float(m.group(2))) for m in
       (re.match(r"\s*sample\s+(\d+)\s+(\S+)", l) for l in section("scorethis")) if m]
check("scorethis running totals", want, got)

# Codes left for SER-THR: its code is c; it may not share a code with a pair
# of the labelling (none of whose codes change, as no new front-end
# combination of the samples occurs in the sequence).
taken = {c for f, e, c in lab}
want = [c for c in range(1, 1025) if c not in taken]
got = [int(m.group(1)) for m in
       (re.search(r"passt noch +SER +THR .*\( +(\d+) \)", l) for l in section("showwhatsleft front=17 rear=18")) if m]
check("showwhatsleft SER THR", want, got)
# With 2 pairs allowed per code SER-THR may join any one pair; with 0 there
# is no limit: every code passes.
for nth in (2, 3):
    got = [int(m.group(1)) for m in
           (re.search(r"passt noch +SER +THR .*\( +(\d+) \)", l)
            for l in section("showwhatsleft front=17 rear=18", nth)) if m]
    check("showwhatsleft SER THR, run %d" % nth, list(range(1, 1025)), got)
got = [int(m.group(1)) for m in
       (re.search(r"passt noch +ALA +ARG .*\( +(\d+) \)", l) for l in section("showwhatsleft front=1 rear=2")) if m]
check("showwhatsleft ALA ARG (no such pair: every code)", list(range(1, 1025)), got)

# Random shifts of the driver case: 10 + 10 g for each atom, so the mean
# of n shifts lies within 4 standard errors of 10 and the spread near 10.
drv = open(os.path.join(os.path.dirname(CASE), "lab_help_driver", "expected.out")).read()
vals = [float(m.group(1)) for m in re.finditer(r"^ +\S+ -999999 +(\S+) ", drv, re.M)]
n = len(vals)
mean = sum(vals) / max(n, 1)
spread = (sum((v - mean) ** 2 for v in vals) / max(n, 1)) ** 0.5
check("jumbleprots: shifts shown", True, n > 100)
check("jumbleprots: mean near 10 (%.2f)" % mean, True, abs(mean - 10) < 4 * 10 / max(n, 1) ** 0.5)
check("jumbleprots: spread near 10 (%.2f)" % spread, True, 8 < spread < 12)

# The pattern optimiser of the driver case: the residues of the sequence
# that lie in runs of at least m consecutive residues of six chosen types,
# the best over every six of the types 1 to 20 and the fixed pattern.
from itertools import combinations


def stretched(chosen, m):
    total = run = 0
    for t in seq + [None]:
        if t in chosen:
            run += 1
        else:
            total += run if run >= m else 0
            run = 0
    return total


morvek = {"PHE", "ALA", "GLY", "ILE", "LEU", "VAL"}
fixed = drv.split("  - run: fixedlabeling\n")[1]
scores = [float(x) for x in re.findall(r"^ (\d+\.\d+)$", fixed, re.M)]
for k, m in enumerate((2, 3)):
    best = max(stretched(set(c), m) for c in combinations(TYPES[:20], 6))
    check("fixedlabeling best, stretches of %d" % m, best, scores[2 * k] if len(scores) > 2 * k else None)
    check("fixedlabeling fixed pattern, stretches of %d" % m, stretched(morvek, m),
          scores[2 * k + 1] if len(scores) > 2 * k + 1 else None)

for f in faults:
    print(f)
print("%d faults" % len(faults))
sys.exit(1 if faults else 0)
