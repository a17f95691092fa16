#!/usr/bin/env python3
"""Recomputes the distance-restraint columns of every "Structural statistics"
table in the program's output from the files it wrote: the ensemble (a PDB
file of every structure, MODEL k = structure k) and the upper and lower limit
files. A restraint is its first line and the lines with bound 0 after it (its
alternatives); its distance is the r^-6 sum over every atom pair of every
alternative (pseudo-atoms expanded to their protons); the rms and average of
a column run over restraints, not over lines or pairs.

usage: viomeans.py ENSEMBLE.pdb UPL LOL OUTPUT FIRST LAST
Checks tables FIRST to LAST of the output (counted from 1); "-" names no
lower limit file. Prints "viomeans: N cells agree", or the cells that do
not with the values recomputed.
"""
import math
import re
import sys


def read_models(path):
    """Atoms of each model; the extra coordinate digits of the program's own
    files (B-factor columns, announced by a remark) are restored."""
    models, cur, digits = {}, None, False
    for line in open(path):
        if "ADDITIONAL COORDINATE DIGITS" in line:
            digits = True
        if line.startswith("MODEL"):
            cur = int(line.split()[1])
            models[cur] = {}
        elif line.startswith(("ATOM", "HETATM")):
            if cur is None:
                cur = 1
                models[cur] = {}
            name = line[12:16].strip()
            num = int(line[22:26])
            xyz = [float(line[30:38]), float(line[38:46]), float(line[46:54])]
            if digits:
                flags = int(line[60:62]) if line[60:62].strip() else 0
                for k, col in enumerate((62, 64, 65)):
                    xyz[k] += (-1 if flags >> k & 1 else 1) * int(line[col]) * 1e-4
            models[cur][(num, name)] = tuple(xyz)
    return models


def read_restraints(path, sign):
    """Restraints as (bound, [(num1, atom1, num2, atom2), ...])."""
    out = []
    for line in open(path):
        f = line.split("#")[0].split()
        if len(f) < 7:
            continue
        pair = (int(f[0]), f[2], int(f[3]), f[5])
        bound = float(f[6])
        if bound == 0.0 and out:
            out[-1][1].append(pair)
        else:
            out.append((bound, [pair], sign))
    return out


def protons(model, num, atom):
    """The atoms a name stands for: itself, or the protons of a pseudo-atom."""
    if (num, atom) in model:
        return [model[(num, atom)]]
    if atom.startswith("Q"):
        suffix = atom[1:]
        got = [xyz for (n, a), xyz in model.items()
               if n == num and a.startswith("H" + suffix) and len(a) == len(suffix) + 2 and a[-1].isdigit()]
        if got:
            return got
    raise SystemExit("viomeans: no atom %s %d" % (atom, num))


def distance(model, alts):
    s = 0.0
    for n1, a1, n2, a2 in alts:
        for p in protons(model, n1, a1):
            for q in protons(model, n2, a2):
                d2 = sum((p[i] - q[i]) ** 2 for i in range(3))
                s += d2 ** -3
    return s ** (-1.0 / 6.0)


def column(model, restraints, cut, mode):
    """(count above cut, rms/average/sum, max) over the restraints."""
    vs = []
    for bound, alts, sign in restraints:
        r = distance(model, alts)
        v = r - bound if sign > 0 else bound - r
        vs.append(max(0.0, v))
    n = max(1, len(vs))
    count = sum(1 for v in vs if v > cut)
    if mode == "sum":
        val = sum(vs)
    elif mode == "ave":
        val = sum(vs) / n
    else:
        val = math.sqrt(sum(v * v for v in vs) / n)
    return count, val, max(vs) if vs else 0.0


def tables(path):
    """Each table: (modes per column, labels, rows {k: cells}, cuts)."""
    lines = open(path).read().splitlines()
    out = []
    i = 0
    while i < len(lines):
        if "Structural statistics:" not in lines[i]:
            i += 1
            continue
        while "str   target" not in lines[i]:
            i += 1
        labels = re.findall(r"upper limits|lower limits|van der Waals|torsion angles|J-couplings|RDCs|PCSs|"
                            r"identity|symmetry", lines[i])
        modes = re.findall(r"#\s+(rms|ave|sum)\s+max", lines[i + 1])
        rows, cuts = {}, None
        i += 2
        while i < len(lines) and "Cut" not in lines[i]:
            f = lines[i].split()
            if f and f[0].isdigit():
                rows[int(f[0])] = [f[2 + 3 * c: 5 + 3 * c] for c in range(len(labels))]
            i += 1
        cuts = [float(x) for x in lines[i].split()[1:]]
        out.append((modes, labels, rows, cuts))
    return out


def main():
    models = read_models(sys.argv[1])
    kinds = {"upper limits": read_restraints(sys.argv[2], 1)}
    if sys.argv[3] != "-":
        kinds["lower limits"] = read_restraints(sys.argv[3], -1)
    first, last = int(sys.argv[5]), int(sys.argv[6])
    bad = checked = 0
    for t, (modes, labels, rows, cuts) in enumerate(tables(sys.argv[4]), 1):
        if t < first or t > last:
            continue
        for k, cells in sorted(rows.items()):
            for c, label in enumerate(labels):
                if label not in kinds:
                    continue
                count, val, vmax = column(models[k], kinds[label], cuts[c], modes[c])
                got = cells[c]
                # Half a unit of the last digit printed, and the file's
                # rounding: each coordinate is written to 1e-4 (off by 5e-5
                # at most), so a distance recomputed from the file may be off
                # by 2*sqrt(3)*5e-5; so may an r^-6 sum's distance (its
                # weights add up to at most 1), each violation, their rms,
                # average and maximum, and their sum by that times their
                # number.
                rounding = 2 * math.sqrt(3) * 5e-5

                def near(text, x, times=1):
                    digits = len(text.split(".")[1]) if "." in text else 0
                    return abs(float(text) - x) <= 0.5 * 10 ** -digits + times * rounding
                times = len(kinds[label]) if modes[c] == "sum" else 1
                ok = int(got[0]) == count and near(got[1], val, times) and near(got[2], vmax)
                checked += 1
                if not ok:
                    print("table %d str %d %s: program %s %s %s, recomputed %d %.4f %.2f" %
                          (t, k, label, got[0], got[1], got[2], count, val, vmax))
                bad += not ok
    print("viomeans: %d cells agree" % checked if bad == 0 and checked else
          "viomeans: %d of %d cells differ" % (bad, checked))


main()
