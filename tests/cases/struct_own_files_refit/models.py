#!/usr/bin/env python3
"""Joins PDB files of one structure each into one file of models, as
ensemble files are written: the first file's header, then each file's
atom records between MODEL and ENDMDL records, then END.

usage: models.py OUT IN1 IN2 ...
"""
import sys

out, files = sys.argv[1], sys.argv[2:]
lines = [l.rstrip("\n") for l in open(files[0]) if not l.startswith(("ATOM", "HETATM", "TER", "END", "MODEL"))]
for k, path in enumerate(files, 1):
    lines.append("MODEL     %4d" % k)
    lines += [l.rstrip("\n") for l in open(path) if l.startswith(("ATOM", "HETATM", "TER"))]
    lines.append("ENDMDL")
lines.append("END")
open(out, "w").write("\n".join(lines) + "\n")
