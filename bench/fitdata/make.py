#!/usr/bin/env python3
"""Synthetic N-H couplings for the benchmarks of rdc fittensor.

  make.py NRES NRDC DA_HZ R SEED [OUTLIER_HZ]
writes prot.seq (NRES residues) and nh.rdc (NRDC couplings of the tensor
(DA_HZ, R) over uniformly distributed N-H directions, tolerance 0.1 Hz, in
the residues 2 .. NRDC + 1) in the current folder; with OUTLIER_HZ the
coupling of the middle residue reads that value instead.
Plain python3; nothing here runs at test time.
"""
import math
import random
import sys

NAMES = ["MET", "GLN", "ILE", "PHE", "VAL", "LYS", "THR", "LEU", "GLY", "GLU",
         "ALA", "SER", "ASP", "ASN", "ARG", "TYR", "HIS", "TRP", "CYS", "PRO"]


def main():
    nres, nrdc = int(sys.argv[1]), int(sys.argv[2])
    da, r, seed = float(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5])
    outlier = sys.argv[6] if len(sys.argv) > 6 else None
    names = [NAMES[(7 * i) % (len(NAMES) - 1)] if i else "MET" for i in range(nres)]
    with open("prot.seq", "w") as f:
        f.write("# %d residues\n" % nres)
        for i, n in enumerate(names):
            f.write("%s %6d\n" % (n, i + 1))
    rnd = random.Random(seed)
    with open("nh.rdc", "w") as f:
        f.write("# %d N-H couplings of a tensor Da %g Hz, R %g\n" % (nrdc, da, r))
        f.write("  1    0.000   0.000\n")
        for k in range(nrdc):
            z = 2 * rnd.random() - 1
            ph = 2 * math.pi * rnd.random()
            s = math.sqrt(1 - z * z)
            x, y = s * math.cos(ph), s * math.sin(ph)
            v = da * (3 * z * z - 1 + 1.5 * r * (x * x - y * y))
            res = k + 2
            text = "%12.3f" % v
            if outlier is not None and k == nrdc // 2:
                text = "%12s" % outlier
            f.write("%6d %-4s N %6d %-4s H %s    0.100   1.000  1\n"
                    % (res, names[res - 1], res, names[res - 1], text))


if __name__ == "__main__":
    main()
