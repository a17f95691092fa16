#!/usr/bin/env python3
"""Writes a PDB file with its chains in another order: the records of the
chains named first, in that order, then the others, each chain with its TER
record, as a user's edit or another program leaves such a file.

usage: swapchains.py IN OUT ORDER   (ORDER: letters, "BA")
"""
import sys

src, out, order = sys.argv[1], sys.argv[2], sys.argv[3]
head, chains, tail = [], {}, []
for l in open(src):
    l = l.rstrip("\n")
    if l.startswith("ATOM"):
        chains.setdefault(l[21], []).append(l)
    elif l.startswith("TER"):
        continue
    elif chains:
        tail.append(l)
    else:
        head.append(l)
lines = head
for c in list(order) + [c for c in chains if c not in order]:
    lines += chains[c] + ["TER"]
open(out, "w").write("\n".join(lines + tail) + "\n")
