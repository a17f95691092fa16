#!/usr/bin/env python3
# Writes lib/brmb.txt, the fixed-column shift-statistics table read by the
# command readbrmb: one line per real atom (no pseudo-atoms) of the 20 amino
# acids, from the same average shifts as the residue library (shifts.py).
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_standard_lib as lib  # noqa: E402
import residues                  # noqa: E402
import shifts                    # noqa: E402

AMINO_ACIDS = ('ALA ARG ASN ASP CYS GLN GLU GLY HIS ILE LEU LYS MET PHE PRO SER THR TRP TYR '
               'VAL').split()


def line(res, atom, n, mean, sd, low, high):
    """Columns: residue 1-4, atom 6-15, count 25-35, minimum 37-45, maximum 47-61,
    mean 62-72, standard deviation 73-80."""
    s = '%-4s %-10s%9s%11d %9.3f %15.3f%11.3f%8.3f' % (res, atom, '', n, low, high, mean, sd)
    assert len(s) == 80, s
    return s


def build_lines():
    types = {t[0]: i for i, t in enumerate(lib.ATOM_TYPES, 1)}
    res = {r.name: r for r in residues.all_residues()}
    stats = shifts.table()
    out = []
    for name in AMINO_ACIDS:
        r = res[name]
        for a, n, mean, sd, low, high in lib.shift_entries(r, stats, types):
            if r.type[a] == 'PSEUD':
                continue
            out.append(line(name, a, n, mean, sd, low, high))
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', '..', 'lib', 'brmb.txt')
    lines = build_lines()
    with open(path, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    print('%d lines written to %s' % (len(lines), path))


if __name__ == '__main__':
    main()
