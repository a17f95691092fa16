#!/usr/bin/env python3
# The distance of two atoms in each model of a PDB file, and its mean,
# standard deviation, minimum and maximum over the models that hold both, as
# "peaks distance" lists them; models without either are counted.
#   usage: check.py PDB ATOM:RES:NUM ATOM:RES:NUM
import math
import sys

pdb, first, second = sys.argv[1:4]


def key(text):
    atom, res, num = text.split(":")
    return atom, res, int(num)


want = [key(first), key(second)]
models, cur = [], {}
for line in open(pdb):
    if line.startswith("MODEL"):
        cur = {}
    elif line.startswith("ATOM"):
        k = (line[12:16].strip(), line[17:20].strip(), int(line[22:26]))
        cur[k] = tuple(float(line[30 + 8 * i:38 + 8 * i]) for i in range(3))
    elif line.startswith("ENDMDL"):
        models.append(cur)
if not models:
    models.append(cur)
d = [math.dist(m[want[0]], m[want[1]]) for m in models if want[0] in m and want[1] in m]
if not d:
    print("check.py: %s - %s: no model holds both atoms" % (first, second))
else:
    mean = sum(d) / len(d)
    sd = math.sqrt(max(0.0, sum(x * x for x in d) / len(d) - mean * mean))
    print("check.py: %s - %s in %d of %d models: %.2f %.2f %.2f %.2f"
          % (first, second, len(d), len(models), mean, sd, min(d), max(d)))
