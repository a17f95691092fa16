# Backbone hydrogen bonds of a structure file recomputed as the DSSP method
# defines them: each amide H placed 1 A from N along the direction from the
# O to the C of the carbonyl before it, the electrostatic energy
# E = 27.888 (1/r(ON) + 1/r(CH) - 1/r(OH) - 1/r(CN)) kcal/mol, a bond where
# E <= -0.5 and the residues lie at least 2 apart; and the H...O distance
# and the N-H...O angle of each bond, for the table's limits.
import math
import sys

res = {}
for line in open(sys.argv[1]):
    if line.startswith(('ATOM', 'HETATM')):
        if line.startswith('ENDMDL'):
            break
        name, num = line[12:16].strip(), int(line[22:26])
        res.setdefault(num, {}).setdefault(name, tuple(float(line[30 + 8 * k:38 + 8 * k]) for k in range(3)))
    elif line.startswith('ENDMDL'):
        break

sub = lambda a, b: tuple(x - y for x, y in zip(a, b))
dist = lambda a, b: math.sqrt(sum(x * x for x in sub(a, b)))
nums = sorted(res)
hyd = {}
for i in nums[1:]:
    p, r = res.get(i - 1), res[i]
    if p and all(k in p for k in ('C', 'O')) and 'N' in r:
        co = sub(p['C'], p['O'])
        l = math.sqrt(sum(x * x for x in co))
        hyd[i] = tuple(n + x / l for n, x in zip(r['N'], co))
for j in nums:          # donor N-H of j
    for i in nums:      # acceptor C=O of i
        if abs(i - j) < 2 or j not in hyd or not all(k in res[i] for k in ('C', 'O')):
            continue
        o, c, n, h = res[i]['O'], res[i]['C'], res[j]['N'], hyd[j]
        e = 27.888 * (1 / dist(o, n) + 1 / dist(c, h) - 1 / dist(o, h) - 1 / dist(c, n))
        if e <= -0.5:
            v, w = sub(n, h), sub(o, h)
            ang = math.degrees(math.acos(sum(a * b for a, b in zip(v, w)) / (dist(n, h) * dist(o, h))))
            print("H %2d - O %2d: E %6.2f, H-O %.2f A, N-H-O %5.1f" % (j, i, e, dist(h, o), ang))
