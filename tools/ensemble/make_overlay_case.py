#!/usr/bin/env python3
"""Writes the ensemble of the structures-overlay case: a 12-residue alanine
chain in three models that agree to about 0.1 A over residues 1..9 and differ
by several Angstrom over the terminal residues 10..12."""
import math

OFFSETS = {"N": (-1.2, 0.4, 0.0), "CA": (0.0, 0.0, 0.0), "C": (1.2, 0.5, 0.3),
           "O": (1.5, 1.6, 0.6), "CB": (0.1, -1.1, 1.1)}


def main():
    lines = ["HEADER    ALANINE CHAIN FOR THE OVERLAY CASE",
             "REMARK   1 written by tools/ensemble/make_overlay_case.py"]
    serial = 0
    for model in range(1, 4):
        lines.append("MODEL     %4d" % model)
        for res in range(1, 13):
            base = (3.8 * res, 1.0 * math.sin(res), 0.8 * math.cos(res))
            for k, (name, off) in enumerate(OFFSETS.items()):
                serial += 1
                wobble = 0.1 * math.sin(7 * model + 3 * res + 5 * k)
                xyz = [base[i] + off[i] + wobble * (i + 1) / 3 for i in range(3)]
                if res >= 10:  # the terminal segment folds differently per model
                    ang = 0.9 * model * (res - 9)
                    xyz[1] += 3.0 * math.sin(ang)
                    xyz[2] += 3.0 * math.cos(ang) - 3.0
                lines.append("ATOM  %5d  %-3s ALA A%4d    %8.3f%8.3f%8.3f  1.00  0.00           %s"
                             % (serial, name, res, xyz[0], xyz[1], xyz[2], name[0]))
        lines.append("ENDMDL")
    lines.append("END")
    with open("ens.pdb", "w") as f:
        f.write("\n".join(lines) + "\n")
    with open("ala12.seq", "w") as f:
        f.write(" ".join(["ALA"] * 12) + "\n")


if __name__ == "__main__":
    main()
