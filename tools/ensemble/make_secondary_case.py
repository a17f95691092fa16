#!/usr/bin/env python3
"""Writes the glycine chains of the secondary-structure case from standard
peptide geometry (bond lengths and angles of the planar trans peptide) and
chosen backbone torsion angles: an ideal alpha helix (two models, the second
with its last turn unwound), a beta hairpin, a chain with one 3-10 turn and
a helix with missing backbone atoms."""
import math

BOND = {"N-CA": 1.458, "CA-C": 1.525, "C-N": 1.329, "C-O": 1.231, "N-H": 1.01, "CA-HA": 1.09}
ANG = {"N-CA-C": 111.2, "CA-C-N": 116.2, "C-N-CA": 121.7, "CA-C-O": 120.5, "C-N-H": 119.5,
       "N-CA-HA": 109.5}


def place(a, b, c, length, angle, torsion):
    """Position of d with |cd| = length, angle b-c-d and torsion a-b-c-d (degrees)."""
    ang, tor = math.radians(angle), math.radians(torsion)
    bc = [c[i] - b[i] for i in range(3)]
    n = math.sqrt(sum(x * x for x in bc))
    bc = [x / n for x in bc]
    ab = [b[i] - a[i] for i in range(3)]
    nv = [ab[1] * bc[2] - ab[2] * bc[1], ab[2] * bc[0] - ab[0] * bc[2], ab[0] * bc[1] - ab[1] * bc[0]]
    n = math.sqrt(sum(x * x for x in nv))
    nv = [x / n for x in nv]
    m = [nv[1] * bc[2] - nv[2] * bc[1], nv[2] * bc[0] - nv[0] * bc[2], nv[0] * bc[1] - nv[1] * bc[0]]
    d2 = [-length * math.cos(ang), length * math.sin(ang) * math.cos(tor), length * math.sin(ang) * math.sin(tor)]
    return [c[i] + d2[0] * bc[i] + d2[1] * m[i] + d2[2] * nv[i] for i in range(3)]


def chain(torsions):
    """Atoms (residue, name, xyz) of a glycine chain; torsions is a list of (phi, psi)."""
    n = [0.0, 0.0, 0.0]
    ca = [BOND["N-CA"], 0.0, 0.0]
    c = place([0.0, 1.0, 0.0], n, ca, BOND["CA-C"], ANG["N-CA-C"], -60.0)
    atoms = []
    prev_c = None
    for k, (phi, psi) in enumerate(torsions):
        if k > 0:
            n = place(prev_n, prev_ca, prev_c, BOND["C-N"], ANG["CA-C-N"], prev_psi)
            ca = place(prev_ca, prev_c, n, BOND["N-CA"], ANG["C-N-CA"], 180.0)
            c = place(prev_c, n, ca, BOND["CA-C"], ANG["N-CA-C"], phi)
        res = k + 1
        atoms.append((res, "N", n))
        if prev_c is not None:
            atoms.append((res, "H", place(ca, prev_c, n, BOND["N-H"], ANG["C-N-H"], 180.0)))
        else:
            atoms.append((res, "H", place(c, ca, n, BOND["N-H"], 109.5, 180.0)))
        atoms.append((res, "CA", ca))
        atoms.append((res, "HA2", place(c, n, ca, BOND["CA-HA"], ANG["N-CA-HA"], 120.0)))
        atoms.append((res, "HA3", place(c, n, ca, BOND["CA-HA"], ANG["N-CA-HA"], -120.0)))
        atoms.append((res, "C", c))
        atoms.append((res, "O", place(n, ca, c, BOND["C-O"], ANG["CA-C-O"], psi + 180.0)))
        prev_n, prev_ca, prev_c, prev_psi = n, ca, c, psi
    return atoms


def write(name, models, drop=()):
    lines = ["HEADER    GLYCINE CHAIN FOR THE SECONDARY-STRUCTURE CASE",
             "REMARK   1 written by tools/ensemble/make_secondary_case.py"]
    for m, torsions in enumerate(models, 1):
        if len(models) > 1:
            lines.append("MODEL     %4d" % m)
        for serial, (res, atom, xyz) in enumerate(chain(torsions), 1):
            if (res, atom) in drop:
                continue
            lines.append("ATOM  %5d  %-3s GLY A%4d    %8.3f%8.3f%8.3f  1.00  0.00           %s"
                         % (serial, atom, res, xyz[0], xyz[1], xyz[2], atom[0]))
        if len(models) > 1:
            lines.append("ENDMDL")
    lines.append("END")
    with open(name + ".pdb", "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(name + ".seq", "w") as f:
        f.write(" ".join(["GLY"] * len(models[0])) + "\n")


def main():
    helix = [(-57.0, -47.0)] * 14
    unwound = [(-57.0, -47.0)] * 9 + [(-120.0, 130.0)] * 5
    write("helix", [helix, unwound])
    strand = [(-120.0, 130.0)] * 5
    write("hairpin", [strand + [(60.0, 30.0), (90.0, 0.0)] + strand])
    ext = [(-120.0, 130.0)] * 4
    write("turn310", [ext + [(-49.0, -26.0)] * 3 + ext])
    write("gapped", [helix], drop={(4, "H"), (8, "CA"), (9, "O")})


if __name__ == "__main__":
    main()
