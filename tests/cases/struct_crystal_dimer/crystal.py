#!/usr/bin/env python3
"""Turns the program's PDB file of one chain into a crystal file of a dimer.

usage: crystal.py MONOMER OUT GAPA GAPB

Chain A is the monomer; chain B is a copy turned 180 degrees about the z
axis and moved 60 A along x, far from chain A. Chain A lacks the residues
GAPA (first-last), chain B the residues GAPB. Residue 45 of chain A, a MET,
is written as the selenomethionine MSE in HETATM records (SD becomes SE), and
waters (HOH, HETATM) follow each chain after its TER record, as crystal
files hold them. Prints the distances across the gaps.
"""
import math
import random
import sys

mono, out, gapa, gapb = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
gap = {"A": tuple(map(int, gapa.split("-"))), "B": tuple(map(int, gapb.split("-")))}
atoms = [l.rstrip("\n") for l in open(mono) if l.startswith("ATOM")]
random.seed(5)


def xyz(l):
    return [float(l[30 + 8 * k:38 + 8 * k]) for k in range(3)]


def put(l, rec, serial, chain, p, name=None, res=None):
    l = rec + "%5d" % serial + l[11:]
    if name:
        l = l[:12] + name + l[16:]
    if res:
        l = l[:17] + res + l[20:]
    return l[:21] + chain + l[22:30] + "%8.3f%8.3f%8.3f" % tuple(p) + l[54:]


lines = ["HEADER    HYDROLASE                               17-DEC-26   XXXX",
         "TITLE     CRYSTAL STRUCTURE OF A DIMER WITH DISORDERED LOOPS",
         "REMARK   2 RESOLUTION.    2.10 ANGSTROMS.",
         "CRYST1  120.000   80.000   70.000  90.00  90.00  90.00 P 1           2"]
serial = 0
ends = {}
for chain in "AB":
    lo, hi = gap[chain]
    kept = []
    for l in atoms:
        num = int(l[22:26])
        if lo <= num <= hi:
            continue
        p = xyz(l)
        if chain == "B":
            p = [60.0 - p[0], -p[1], p[2]]
        serial += 1
        if chain == "A" and num == 45:
            name = "SE  " if l[12:16] == " SD " else None
            l = put(l, "HETATM", serial, chain, p, name, "MSE")
            if name:
                l = l[:76] + "SE" + l[78:]
        else:
            l = put(l, "ATOM  ", serial, chain, p)
        kept.append(l)
        if l[12:16] == " C  " and num == lo - 1:
            ends[chain, "C"] = p
        if l[12:16] == " N  " and num == hi + 1:
            ends[chain, "N"] = p
    lines += kept
    serial += 1
    last = kept[-1]
    lines.append("TER   %5d      %s %s%4d" % (serial, last[17:20], chain, int(last[22:26])))
    for w in range(15):
        host = xyz(random.choice(kept))
        p = [host[k] + random.uniform(-3.5, 3.5) for k in range(3)]
        serial += 1
        lines.append("HETATM%5d  O   HOH %s%4d    %8.3f%8.3f%8.3f  1.00 30.00           O"
                     % (serial, chain, 301 + w, p[0], p[1], p[2]))
lines.append("END")
open(out, "w").write("\n".join(lines) + "\n")
for chain in "AB":
    c, n = ends[chain, "C"], ends[chain, "N"]
    print("chain %s gap %d-%d: %.1f A" % (chain, gap[chain][0], gap[chain][1], math.dist(c, n)))
