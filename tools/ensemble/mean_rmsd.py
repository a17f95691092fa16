#!/usr/bin/env python3
# Prints the RMSD of chosen models of a PDB file to their mean structure over
# chosen atom names (each model after superposition onto the first, then each
# model superposed onto the mean), with the quaternion superposition of
# make_rmsd_case.py: the reference of the structures command's mean action.
# Usage: python3 tools/ensemble/mean_rmsd.py FILE.pdb MODELS ATOMS
#   e.g. mean_rmsd.py tests/cases/struct_ensemble/ens.pdb 1,3 N,CA,C
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_rmsd_case as m  # noqa: E402


def models(path, names):
    out, cur = [], None
    for line in open(path):
        if line.startswith('MODEL'):
            cur = []
        elif line.startswith('ENDMDL'):
            out.append(cur)
        elif line.startswith('ATOM') and line[12:16].strip() in names:
            cur.append(tuple(float(line[30 + 8 * i:38 + 8 * i]) for i in range(3)))
    return out


def main():
    path, wanted, names = sys.argv[1], sys.argv[2], sys.argv[3].split(',')
    sets = models(path, names)
    pick = [sets[int(k) - 1] for k in wanted.split(',')]
    values = m.to_mean(pick)
    print('%.6f' % (sum(values) / len(values)))


if __name__ == '__main__':
    main()
