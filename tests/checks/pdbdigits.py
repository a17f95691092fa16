"""The structures of a PDB file as this program writes it, with the extra
coordinate digits its header may announce (a fourth and fifth decimal in
columns 61-66, their signs in a bit field): a list of models, each a dict
from (chain, residue number, atom name) to the coordinates."""


def models(path):
    out, cur, digits = [], None, False
    for line in open(path):
        if "ADDITIONAL COORDINATE DIGITS" in line:
            digits = True
        if line.startswith("MODEL") or (cur is None and line.startswith("ATOM")):
            cur = {}
            out.append(cur)
        if line.startswith("ATOM"):
            x = [float(line[30 + 8 * k:38 + 8 * k]) for k in range(3)]
            if digits:
                flags = int(line[60:62]) if line[60:62].strip() else 0
                for k, col in enumerate((62, 64, 65)):
                    x[k] += (-1 if flags >> k & 1 else 1) * int(line[col]) * 1e-4
            cur[(line[21], int(line[22:26]), line[12:16].strip())] = x
    return [m for m in out if m]
