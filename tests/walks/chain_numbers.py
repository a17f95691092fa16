#!/usr/bin/env python3
"""Walk of chain layouts through the program's own PDB files.

For each layout (two to four chains: overlapping, colliding once their
numbers are raised, disjoint, descending, negative, with gaps; chains
numbered from 1 and from 101, in both orders of their letters) this writes a
PDB file of small residues, lets the program take the molecule from it and
write it back (three decimals, and extra digits), then reads each written
file onto the molecule in every read mode (plain, rigid, new, one structure
of an ensemble) and writes it again. From the written files alone it checks
that every residue keeps its chain, number, name and atoms, record for
record, that a file read with `new` (a molecule built afresh, its chains and
segments joined by linkers) keeps every chain where the file put it (each
model superposed on the file's by its first chain, then every atom of every
chain compared), and that the file from elsewhere still reads onto the
molecule by its own numbers. Last, a file that holds more than the molecule (every chain
running on before and after it, one residue numbered as a raised residue of
another chain, and a chain the molecule lacks) reads onto the molecule in
the look-up modes that pass over what the molecule lacks: one conformer,
every record on a residue of its own chain, and the residues passed over
named, chain by chain, exactly. And the layout read onto a molecule without
chain letters (from its sequence file written pure) stays one conformer, the residues whose
numbers a chain before them gave passed over and named exactly; onto the
molecule of the sequence file written with its chain tags, it reads as onto
the molecule taken from it, every record on its own residue.
  usage: chain_numbers.py PROGRAM LIBDIR [K/N]   (K/N: every N-th layout from the K-th, 0-based)
"""
import math
import os
import re
import subprocess
import sys
import tempfile

# Residues of one small peptide, hand-placed (ALA, LEU, SER, GLY).
TEMPLATES = {
    "ALA": [(" N  ", 1.371, 0.079, -2.021), (" H  ", 0.492, -0.080, -2.477),
            (" CA ", 2.605, 0.080, -2.779), (" HA ", 3.180, 0.816, -2.483),
            (" CB ", 3.440, -1.152, -2.429), (" HB1", 4.392, -1.295, -2.998),
            (" HB2", 3.672, -1.145, -1.360), (" HB3", 2.913, -2.213, -2.664),
            (" C  ", 2.310, 0.123, -4.258), (" O  ", 3.268, -0.232, -5.087)],
    "LEU": [(" N  ", 1.052, 0.386, -4.610), (" H  ", 0.424, 0.388, -3.923),
            (" CA ", 0.650, 0.456, -6.005), (" HA ", 1.632, 0.443, -6.642),
            (" CB ", -0.045, -0.844, -6.428), (" HB2", -0.774, -1.171, -5.788),
            (" HB3", -0.450, -0.694, -7.424), (" CG ", 0.926, -2.237, -6.522),
            (" HG ", 1.820, -1.813, -6.125), (" CD1", 0.377, -3.301, -5.598),
            ("HD11", 0.898, -4.060, -5.553), ("HD12", 0.354, -2.913, -4.583),
            ("HD13", -0.753, -3.448, -5.822), (" CD2", 0.998, -2.801, -7.944),
            ("HD21", 1.494, -3.586, -7.840), ("HD22", -0.004, -3.060, -8.276),
            ("HD23", 1.282, -1.960, -8.514), (" C  ", -0.159, 1.528, -6.338),
            (" O  ", -0.072, 2.708, -5.703)],
    "SER": [(" N  ", -1.201, 1.311, -7.132), (" H  ", -1.488, 0.461, -7.388),
            (" CA ", -2.155, 2.370, -7.458), (" HA ", -3.203, 1.957, -7.728),
            (" CB ", -2.538, 3.154, -6.201), (" HB2", -3.652, 3.698, -6.220),
            (" HB3", -2.625, 2.466, -5.368), (" OG ", -1.718, 4.173, -5.739),
            (" HG ", -1.821, 4.618, -5.100), (" C  ", -1.752, 3.362, -8.364),
            (" O  ", -0.679, 4.125, -8.244)],
    "GLY": [(" N  ", -2.305, 3.286, -9.569), (" H  ", -2.893, 2.622, -9.889),
            (" CA ", -1.861, 4.133, -10.664), (" HA2", -0.622, 4.044, -10.908),
            (" HA3", -2.502, 3.685, -11.981), (" C  ", -2.149, 5.539, -10.409),
            (" O  ", -2.082, 6.490, -11.438)],
}
NAMES = ["ALA", "LEU", "SER", "GLY"]


def span(a, b):
    return list(range(a, b + 1)) if a <= b else list(range(a, b - 1, -1))


# Layouts: name, then chains as (identifier, residue numbers, first type).
LAYOUTS = [
    ("overlap", [("A", span(1, 4), 0), ("B", span(1, 4), 1)]),
    ("collide", [("A", span(1, 4), 0), ("B", span(1, 4) + span(101, 104), 0)]),
    ("collide_names", [("A", span(6, 9), 0), ("B", span(6, 9) + span(106, 108), 1)]),
    ("disjoint", [("A", span(1, 4), 0), ("B", span(11, 14), 2)]),
    ("descending", [("A", span(11, 14), 0), ("B", span(1, 4) + span(101, 102), 3)]),
    ("negative", [("A", span(-3, 0), 0), ("B", span(-3, 0) + span(97, 99), 1)]),
    ("gaps", [("A", [1, 3, 5, 7], 0), ("B", [2, 4, 102, 104, 204], 2)]),
    ("letters_down", [("B", span(1, 3), 0), ("A", span(1, 3) + span(101, 103), 1)]),
    ("three", [("A", span(1, 3), 0), ("B", span(1, 3), 1),
               ("C", span(1, 2) + span(101, 102) + span(201, 202), 2)]),
    ("four", [("A", span(1, 2), 0), ("B", span(1, 2), 1), ("C", span(101, 102), 2),
              ("D", span(1, 2) + span(201, 202) + span(401, 402), 3)]),
    # Both chains numbered from 101; then the same in the other order of
    # letters, and chain B from 101 before chain A from 1.
    ("hundreds", [("A", span(101, 104), 0), ("B", span(101, 104), 1)]),
    ("hundreds_down", [("B", span(101, 104), 0), ("A", span(101, 104), 1)]),
    ("down_from_hundred", [("B", span(101, 103), 2), ("A", span(1, 3), 0)]),
    ("overlap_down", [("B", span(1, 4), 1), ("A", span(1, 4), 0)]),
]

# Read modes of a written file: the read command's options.
MODES = [("plain", ""), ("rigid", " rigid"), ("new", " new"), ("one", " structure=2")]


# The C-N peptide bond of the templates (ALA C to LEU N), 1.33 A.
BOND = (-1.258, 0.263, -0.352)


def atom_of(name, atom):
    return next((x, y, z) for a, x, y, z in TEMPLATES[name] if a == atom)


def fixture(chains, far=()):
    """PDB text of a layout: chains along y; a residue whose number follows
    the one before it bonded to it (its N 1.33 A on from that C), any other
    residue placed apart along z; residues (chain, number) in `far` placed
    60 A off along x."""
    lines, serial = ["HEADER    CHAIN LAYOUT"], 0
    for c, (ident, nums, first) in enumerate(chains):
        prev_c, prev_num = None, None
        for i, num in enumerate(nums):
            name = NAMES[(first + i) % len(NAMES)]
            n = atom_of(name, " N  ")
            if prev_c is not None and num == prev_num + 1:
                shift = [prev_c[k] + BOND[k] - n[k] for k in range(3)]
            else:
                shift = [0.0, 25.0 * c, -8.0 * i]
            cx = atom_of(name, " C  ")
            prev_c, prev_num = [cx[k] + shift[k] for k in range(3)], num
            dx = 60.0 if (ident, num) in far else 0.0
            for atom, x, y, z in TEMPLATES[name]:
                serial += 1
                lines.append("ATOM  %5d %-4s %3s %s%4d    %8.3f%8.3f%8.3f  1.00  0.00"
                             % (serial, atom, name, ident, num, x + shift[0] + dx, y + shift[1], z + shift[2]))
        lines.append("TER")
    return "\n".join(lines + ["END", ""])


def fuller(chains):
    """A layout holding more than the molecule taken from `chains`: each chain
    runs on one residue before and after it and holds one numbered 100 past
    its last (a raised number of a chain after it), and a chain of a letter
    the molecule lacks follows, numbered as the first chain. Returns the
    layout and the residues the molecule lacks, by chain."""
    out, extra = [], {}
    for ident, nums, first in chains:
        more = [n for n in (min(nums) - 1, max(nums) + 1, max(nums) + 100) if n not in nums]
        extra[ident] = set(more)
        out.append((ident, [more[0]] + nums + more[1:], (first - 1) % len(NAMES)))
    lacking = chr(max(ord(c[0]) for c in chains) + 1)
    out.append((lacking, list(chains[0][1]), 2))
    extra[lacking] = set(chains[0][1])
    return out, extra


def skipped(text):
    """Residues that the warnings of a read name as passed over, by chain."""
    out = {}
    for m in re.finditer(r"(?:residues? of chain (\S)|Chain (\S) not in the molecule, \d+ residues?|"
                         r"Residues of chain (\S))[^:]* skipped(?: \(continued\))?: ([-0-9, ]+)\.", text):
        chain = m.group(1) or m.group(2) or m.group(3)
        for item in m.group(4).split(", "):
            r = re.fullmatch(r"(-?\d+)(?:-(-?\d+))?", item.strip())
            lo, hi = int(r.group(1)), int(r.group(2) or r.group(1))
            out.setdefault(chain, set()).update(range(lo, hi + 1))
    return out


def digits(line):
    s = line[60:62].strip()
    code = int(s) if s else 0
    out = []
    for k, col in enumerate((62, 64, 65)):
        d = line[col] if len(line) > col and line[col] != " " else "0"
        out.append((-1 if code >> k & 1 else 1) * int(d) * 1e-4)
    return out


def models(path):
    """Models of a PDB file: lists of residues (chain, number, name, {atom: xyz})."""
    out, cur, extra = [], [], False
    with open(path) as f:
        for line in f.read().splitlines():
            if "B-FACTOR COLUMN STORES ADDITIONAL COORDINATE DIGITS" in line:
                extra = True
            if line.startswith("ENDMDL"):
                out.append(cur)
                cur = []
            if not line.startswith("ATOM "):
                continue
            key = (line[21], int(line[22:26]), line[17:20])
            xyz = [float(line[30:38]), float(line[38:46]), float(line[46:54])]
            if extra:
                xyz = [a + b for a, b in zip(xyz, digits(line))]
            if not cur or cur[-1][:3] != key:
                cur.append(key + ({},))
            atom = line[12:16].strip()
            if atom in cur[-1][3]:
                raise ValueError("%s: atom %s twice in residue %s" % (path, atom, key))
            cur[-1][3][atom] = xyz
    if cur:
        out.append(cur)
    return out


def raised(chains):
    """Residue numbers as the program numbers the chains it takes from a file:
    a chain whose numbers do not all lie above those before it is raised by
    the last number before it cut to a multiple of 100, plus 100, or past the
    largest number before it should that not lift it clear."""
    out, top = [], None
    for c, (ident, nums, _) in enumerate(chains):
        offset = 0
        if c > 0 and min(nums) <= top:
            prev = out[-1][1]
            offset = int(prev / 100) * 100 + 100
            if min(nums) + offset <= top:
                offset = int((top - min(nums)) / 100) * 100 + 100
        new = [n + offset for n in nums]
        top = max([top] + new) if top is not None else max(new)
        out.extend((ident, n) for n in new)
    return out


def distances(models):
    """Models with each atom's place given by its distances to the first atoms
    of the first, middle and last residues: what stays when a new molecule
    places the structure anew."""
    out = []
    for m in models:
        refs = [next(iter(m[i][3].values())) for i in (0, len(m) // 2, -1)]
        out.append([r[:3] + ({a: [math.dist(x, q) for q in refs] for a, x in r[3].items()},)
                    for r in m])
    return out


def polar(c):
    """Orthogonal polar factor of the 3 x 3 matrix c (Newton iteration)."""
    def inv_t(x):
        d = (x[0][0] * (x[1][1] * x[2][2] - x[1][2] * x[2][1]) - x[0][1] * (x[1][0] * x[2][2] - x[1][2] * x[2][0])
             + x[0][2] * (x[1][0] * x[2][1] - x[1][1] * x[2][0]))
        cof = [[x[(i + 1) % 3][(j + 1) % 3] * x[(i + 2) % 3][(j + 2) % 3]
                - x[(i + 1) % 3][(j + 2) % 3] * x[(i + 2) % 3][(j + 1) % 3] for j in range(3)] for i in range(3)]
        return [[cof[i][j] / d for j in range(3)] for i in range(3)]
    norm = math.sqrt(sum(v * v for row in c for v in row)) or 1.0
    x = [[v / norm for v in row] for row in c]
    for _ in range(100):
        y = inv_t(x)
        nxt = [[0.5 * (x[i][j] + y[i][j]) for j in range(3)] for i in range(3)]
        if max(abs(nxt[i][j] - x[i][j]) for i in range(3) for j in range(3)) < 1e-14:
            return nxt
        x = nxt
    return x


def superposed(a, b):
    """Models b moved onto models a by the atoms of the first chain of each
    model of a (least squares: centroids, then the rotation as the polar
    factor of the correlation matrix)."""
    out = []
    for ma, mb in zip(a, b):
        first = ma[0][0]
        pa = {(r[0], r[1], n): x for r in ma if r[0] == first for n, x in r[3].items()}
        pb = {(r[0], r[1], n): x for r in mb if r[0] == first for n, x in r[3].items()}
        keys = [k for k in pa if k in pb]
        if len(keys) < 3:
            out.append(mb)
            continue
        ca = [sum(pa[k][i] for k in keys) / len(keys) for i in range(3)]
        cb = [sum(pb[k][i] for k in keys) / len(keys) for i in range(3)]
        c = [[sum((pa[k][i] - ca[i]) * (pb[k][j] - cb[j]) for k in keys) for j in range(3)] for i in range(3)]
        r = polar(c)
        move = lambda x: [ca[i] + sum(r[i][j] * (x[j] - cb[j]) for j in range(3)) for i in range(3)]
        out.append([res[:3] + ({n: move(x) for n, x in res[3].items()},) for res in mb])
    return out


def compare(a, b, tol, what, placed=True):
    """Faults of file b against file a, residue by residue and atom by atom;
    unless placed, by the distances of each atom to three others."""
    if not placed and len(a) == len(b):
        a, b = distances(a), distances(b)
    faults = []
    if len(a) != len(b):
        return ["%s: %d models, expected %d" % (what, len(b), len(a))]
    for m, (ma, mb) in enumerate(zip(a, b)):
        na, nb = sum(len(r[3]) for r in ma), sum(len(r[3]) for r in mb)
        if na != nb:
            faults.append("%s model %d: %d atoms, expected %d" % (what, m + 1, nb, na))
        if [r[:3] for r in ma] != [r[:3] for r in mb]:
            faults.append("%s model %d: residues %s, expected %s"
                          % (what, m + 1, [r[:3] for r in mb], [r[:3] for r in ma]))
            continue
        for ra, rb in zip(ma, mb):
            if set(ra[3]) != set(rb[3]):
                faults.append("%s: atoms of %s differ" % (what, ra[:3]))
                continue
            for atom, xyz in ra[3].items():
                off = max(abs(p - q) for p, q in zip(xyz, rb[3][atom]))
                if off > tol:
                    faults.append("%s: %s %s moved %.4f" % (what, ra[:3], atom, off))
    return faults


def run(program, lib, work, name, chains):
    with open(os.path.join(work, name + ".pdb"), "w") as f:
        f.write(fixture(chains))
    macro = ["read lib %s/standard" % lib,
             "read pdb %s new chains=* unknown=skip" % name,
             "read pdb %s chains=* append flexible" % name,
             "write pdb %s_k1 bfactor=0 all" % name,
             "write pdb %s_d1 all" % name]
    for form in ("k1", "d1"):
        for mode, opt in MODES:
            macro += ["read pdb %s_%s chains=*%s" % (name, form, opt),
                      "write pdb %s_%s_%s bfactor=0%s" % (name, form, mode,
                                                          "" if mode == "one" else " all")]
        # Back to the molecule taken from the file from elsewhere.
        macro += ["read pdb %s new chains=* unknown=skip" % name]
    # The file from elsewhere read onto the molecule as before.
    macro += ["read pdb %s chains=* rigid" % name, "write pdb %s_other bfactor=0" % name,
              "quit", ""]
    with open(os.path.join(work, "run.tlx"), "w") as f:
        f.write("\n".join(macro))
    env = dict(os.environ, TELVALIB=lib, TELVAINIT="./run")
    p = subprocess.run([program], cwd=work, env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=300)
    faults = []
    if p.returncode != 0:
        faults.append("exit status %d" % p.returncode)
    for line in p.stdout.splitlines():
        if re.search(r"ERROR|WARNING", line):
            faults.append("message: " + line.strip())
    path = lambda s: os.path.join(work, "%s_%s.pdb" % (name, s))
    src = models(os.path.join(work, name + ".pdb"))[0]
    try:
        k1 = models(path("k1"))
    except (OSError, ValueError) as e:
        return faults + [str(e)]
    # The written file: two models, every residue of the layout once in each,
    # its chain raised where it must be, with the atoms of the file read.
    want = raised(chains)
    for m, model in enumerate(k1):
        got = [(r[0], r[1]) for r in model]
        if got != want:
            faults.append("k1 model %d numbered %s, expected %s" % (m + 1, got, want))
        for r, s in zip(model, src):
            if r[2] != s[2] or not set(r[3]) <= set(s[3]) or len(r[3]) < 4:
                faults.append("k1 residue %s holds %s of %s" % (r[:3], sorted(r[3]), s[:3]))
    if len(k1) != 2:
        faults.append("k1 holds %d models" % len(k1))
    for form in ("k1", "d1"):
        base = models(path(form))
        faults += compare(k1, base, 0.0006, form)
        for mode, _ in MODES:
            try:
                got = models(path("%s_%s" % (form, mode)))
            except (OSError, ValueError) as e:
                faults.append(str(e))
                continue
            expect = [base[1]] if mode == "one" else base
            # A flexible structure is rebuilt from its angles (some 0.02 A here);
            # chains joined by a linker are placed by its fitted angles; a new
            # molecule places the structure anew, so it is superposed on the
            # file's by its first chain and every chain then compared. Read
            # onto the molecule, the structure is compared where it lies: a
            # chain 80 A out along the layout moves with the whole by up to
            # 0.04 A. A record on a wrong residue lies 8 A or more away.
            tol = 0.0006 if mode == "rigid" else 0.03 if mode == "new" else 0.04
            if mode == "new" and len(got) == len(expect):
                got = superposed(expect, got)
            faults += compare(expect, got, tol, "%s read %s" % (form, mode))
    try:
        other = [[r for r in models(path("other"))[0]]]
        # The library residues lack some atoms of the file: those that agree.
        kept = [[r[:3] + ({a: x for a, x in s[3].items() if a in r[3]},)
                 for r, s in zip(other[0], src)]]
        if [(r[0], r[1], r[2]) for r in other[0]] != [w + (s[2],) for w, s in zip(want, src)] \
                or len(other[0]) != len(src):
            faults.append("file from elsewhere: residues %s" % [r[:3] for r in other[0]])
        faults += compare(kept, other, 0.002, "file from elsewhere", False)
    except (OSError, ValueError) as e:
        faults.append(str(e))
    return faults


def run_fuller(program, lib, work, name, chains):
    """Reads a file holding more than the molecule onto it (see fuller)."""
    full, extra = fuller(chains)
    far = {(c, n) for c, nums in extra.items() for n in nums}
    with open(os.path.join(work, name + ".pdb"), "w") as f:
        f.write(fixture(chains))
    with open(os.path.join(work, "full.pdb"), "w") as f:
        f.write(fixture(full, far))
    macro = ["read lib %s/standard" % lib, "read pdb %s new chains=* unknown=skip" % name]
    modes = ("warning", "skip")
    for mode in modes:
        macro += ["print \"mode %s\"" % mode,
                  "read pdb full chains=* rigid unknown=%s" % mode,
                  "write pdb full_%s bfactor=0" % mode]
    macro += ["quit", ""]
    with open(os.path.join(work, "run.tlx"), "w") as f:
        f.write("\n".join(macro))
    env = dict(os.environ, TELVALIB=lib, TELVAINIT="./run")
    p = subprocess.run([program], cwd=work, env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=300)
    faults = [] if p.returncode == 0 else ["fuller: exit status %d" % p.returncode]
    parts = re.split(r"^mode \w+$", p.stdout, flags=re.M)[1:]
    if len(parts) != len(modes):
        return faults + ["fuller: output %r" % p.stdout[-400:]]
    # The file's own numbers of the molecule's residues, in order.
    numbers = [(ident, n) for ident, nums, _ in chains for n in nums]
    src = {(r[0], r[1]): r for r in models(os.path.join(work, "full.pdb"))[0]}
    for mode, text in zip(modes, parts):
        what = "fuller %s" % mode
        if "read, 1 conformer." not in text:
            faults.append("%s: not one conformer: %s" % (what, text.strip().splitlines()[-1:]))
        got = skipped(text)
        if got != extra:
            faults.append("%s: named %s, expected %s" % (what, sorted(got.items()), sorted(extra.items())))
        for line in text.splitlines():
            if re.search(r"ERROR|WARNING", line) and "skipped" not in line:
                faults.append("%s message: %s" % (what, line.strip()))
        try:
            out = models(os.path.join(work, "full_%s.pdb" % mode))[0]
        except (OSError, ValueError, IndexError) as e:
            faults.append("%s: %s" % (what, e))
            continue
        if len(out) != len(numbers):
            faults.append("%s: %d residues written, expected %d" % (what, len(out), len(numbers)))
            continue
        # Each residue holds the records of its own chain and number in the file.
        for r, key in zip(out, numbers):
            s = src[key]
            if r[0] != key[0] or r[2] != s[2]:
                faults.append("%s: residue %s written for %s" % (what, r[:3], s[:3]))
                continue
            for atom, xyz in r[3].items():
                if atom not in s[3] or max(abs(a - b) for a, b in zip(xyz, s[3][atom])) > 0.0006:
                    faults.append("%s: %s %s not the file's record of %s" % (what, r[:3], atom, key))
    return faults


def implied_chains(chains):
    """The chains of the molecule taken from the layout's sequence file, as
    write pdb letters them: the layout's chains in order, each broken where
    its numbers jump (the fixture puts such residues apart, so a read with
    new parts them by linkers), lettered A, B, ... in that order. Returns
    {letter: {raised number: name}}."""
    numbers = iter(raised(chains))
    segments = []
    for ident, nums, first in chains:
        prev = None
        for i, num in enumerate(nums):
            if prev is None or num != prev + 1:
                segments.append({})
            segments[-1][next(numbers)[1]] = NAMES[(first + i) % len(NAMES)]
            prev = num
    return {chr(ord("A") + k): seg for k, seg in enumerate(segments)}


def shifts_by_letter(chains):
    """How the read places each chain of the layout on the molecule taken
    from its sequence file, by hand: a chain goes to the molecule's chain of
    its letter, by its numbers or by the shift of numbers that most residues
    of the same name vote for (the smallest such shift), where that puts
    every residue of it on a residue of its name. Returns {letter: shift}
    when every chain does so, else None (the records then go by their
    numbers as they stand)."""
    implied = implied_chains(chains)
    out = {}
    for ident, nums, first in chains:
        names = {num: NAMES[(first + i) % len(NAMES)] for i, num in enumerate(nums)}
        mol = implied.get(ident)
        if mol is None:
            return None
        fits = lambda d: sum(mol.get(num + d) == nm for num, nm in names.items())
        votes = {}
        for num, nm in names.items():
            for ir, mn in mol.items():
                if mn == nm:
                    votes[ir - num] = votes.get(ir - num, 0) + 1
        best_d, most = 0, 0
        for d in sorted(votes):
            if d != 0 and votes[d] > most:
                best_d, most = d, votes[d]
        shift, best = 0, fits(0)
        if best_d and fits(best_d) > best:
            shift, best = best_d, fits(best_d)
        if best < len(names):
            return None
        out[ident] = shift
    return out


def run_tagged(program, lib, work, name, chains):
    """Reads the layout onto the molecule of the sequence file written after
    the read with new: the file's chain tags give it the chains and numbers
    of that molecule, so that the file reads onto it as onto the molecule
    taken from it: every residue written in its chain, numbered as that
    molecule numbers it, nothing passed over, every atom the file's."""
    with open(os.path.join(work, name + ".pdb"), "w") as f:
        f.write(fixture(chains))
    macro = ["read lib %s/standard" % lib, "read pdb %s new chains=* unknown=skip" % name,
             "write seq %s" % name, "read seq %s" % name, "print \"reading\"",
             "read pdb %s chains=* rigid" % name,
             "write pdb %s_tag bfactor=0" % name, "quit", ""]
    with open(os.path.join(work, "run.tlx"), "w") as f:
        f.write("\n".join(macro))
    env = dict(os.environ, TELVALIB=lib, TELVAINIT="./run")
    p = subprocess.run([program], cwd=work, env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=300)
    what = "tagged sequence molecule"
    faults = [] if p.returncode == 0 else ["%s: exit status %d" % (what, p.returncode)]
    text = p.stdout.split("\nreading\n", 1)[-1]
    for line in text.splitlines():
        if re.search(r"ERROR|WARNING", line):
            faults.append("%s: message: %s" % (what, line.strip()))
    src = models(os.path.join(work, name + ".pdb"))[0]
    try:
        out = models(os.path.join(work, "%s_tag.pdb" % name))[0]
    except (OSError, ValueError, IndexError) as e:
        return faults + ["%s: %s" % (what, e)]
    want = [w + (s[2],) for w, s in zip(raised(chains), src)]
    if [tuple(r[:3]) for r in out] != want:
        faults.append("%s: residues %s, expected %s" % (what, [r[:3] for r in out], want))
        return faults
    for r, s in zip(out, src):
        for atom, xyz in r[3].items():
            if atom not in s[3] or max(abs(a - b) for a, b in zip(xyz, s[3][atom])) > 0.0006:
                faults.append("%s: %s %s not the record of %s" % (what, r[:3], atom, s[:2]))
    return faults


def run_sequence(program, lib, work, name, chains):
    """Reads the layout onto a molecule without chain letters of its own (its
    sequence written pure, without chain tags, and read back), whose chains take the letters write pdb
    gives them: where each chain of the file finds every residue in the
    molecule's chain of its letter (see shifts_by_letter), every residue
    written holds the records of its own chain and nothing is passed over;
    else the records go by the file's numbers as they stand: one conformer; a
    residue whose number a chain before it in the file already gave is passed
    over and named; every residue written holds the records of the first
    chain of the file that gave its number. Every atom is compared."""
    with open(os.path.join(work, name + ".pdb"), "w") as f:
        f.write(fixture(chains))
    macro = ["read lib %s/standard" % lib, "read pdb %s new chains=* unknown=skip" % name,
             "write seq %s pure" % name, "read seq %s" % name, "print \"reading\"",
             "read pdb %s chains=* rigid unknown=skip" % name,
             "write pdb %s_seq bfactor=0" % name, "quit", ""]
    with open(os.path.join(work, "run.tlx"), "w") as f:
        f.write("\n".join(macro))
    env = dict(os.environ, TELVALIB=lib, TELVAINIT="./run")
    p = subprocess.run([program], cwd=work, env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=300)
    what = "sequence molecule"
    faults = [] if p.returncode == 0 else ["%s: exit status %d" % (what, p.returncode)]
    text = p.stdout.split("\nreading\n", 1)[-1]
    if "read, 1 conformer." not in text:
        return faults + ["%s: not one conformer: %s" % (what, text.strip().splitlines()[-3:])]
    src = {(r[0], r[1]): r for r in models(os.path.join(work, name + ".pdb"))[0]}
    by_letter = shifts_by_letter(chains)
    if by_letter is not None:
        if "skipped" in text:
            faults.append("%s: residues passed over although every chain has its place" % what)
        try:
            out = models(os.path.join(work, "%s_seq.pdb" % name))[0]
        except (OSError, ValueError, IndexError) as e:
            return faults + ["%s: %s" % (what, e)]
        if len(out) != sum(len(nums) for _, nums, _ in chains):
            faults.append("%s: %d residues written" % (what, len(out)))
        for r in out:
            s = src.get((r[0], r[1] - by_letter.get(r[0], 0)))
            if s is None or s[2] != r[2]:
                faults.append("%s: residue %s written for no record of its chain" % (what, r[:3]))
                continue
            for atom, xyz in r[3].items():
                if atom not in s[3] or max(abs(a - b) for a, b in zip(xyz, s[3][atom])) > 0.0006:
                    faults.append("%s: %s %s not the record of %s" % (what, r[:3], atom, s[:2]))
        return faults
    numbers = {n for _, n in raised(chains)}
    # By hand: the numbers of each chain that a chain before it gave.
    given, fallen = {}, {}
    for ident, nums, _ in chains:
        for n in nums:
            if n not in numbers:
                continue
            if n in given:
                fallen.setdefault(ident, set()).add(n)
            else:
                given[n] = ident
    got = {}
    for m in re.finditer(r"residues? of chain (\S) falls? on (?:a residue|residues) that chain \S gave, "
                         r"skipped: ([-0-9, ]+)\.|Residues of chain (\S) skipped \(continued\): ([-0-9, ]+)\.",
                         text):
        chain, items = (m.group(1), m.group(2)) if m.group(1) else (m.group(3), m.group(4))
        for item in items.split(", "):
            r = re.fullmatch(r"(-?\d+)(?:-(-?\d+))?", item.strip())
            got.setdefault(chain, set()).update(range(int(r.group(1)), int(r.group(2) or r.group(1)) + 1))
    if got != fallen:
        faults.append("%s: named %s, expected %s" % (what, sorted(got.items()), sorted(fallen.items())))
    try:
        out = models(os.path.join(work, "%s_seq.pdb" % name))[0]
    except (OSError, ValueError, IndexError) as e:
        return faults + ["%s: %s" % (what, e)]
    for r in out:
        if r[1] not in given:
            faults.append("%s: residue %s written, given by no chain" % (what, r[:3]))
            continue
        s = src[(given[r[1]], r[1])]
        for atom, xyz in r[3].items():
            if atom not in s[3] or max(abs(a - b) for a, b in zip(xyz, s[3][atom])) > 0.0006:
                faults.append("%s: %s %s not the record of %s" % (what, r[:3], atom, s[:2]))
    return faults


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    program, lib = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    layouts = LAYOUTS
    if len(sys.argv) == 4:
        k, n = (int(v) for v in sys.argv[3].split("/"))
        layouts = LAYOUTS[k::n]
    bad = 0
    for name, chains in layouts:
        with tempfile.TemporaryDirectory() as work:
            faults = run(program, lib, work, name, chains)
        with tempfile.TemporaryDirectory() as work:
            faults += run_fuller(program, lib, work, name, chains)
        with tempfile.TemporaryDirectory() as work:
            faults += run_tagged(program, lib, work, name, chains)
        with tempfile.TemporaryDirectory() as work:
            faults += run_sequence(program, lib, work, name, chains)
        print("%-14s %s" % (name, "ok" if not faults else "%d faults" % len(faults)))
        for f in faults[:12]:
            print("    " + f)
        bad += bool(faults)
    print("%d of %d layouts fail" % (bad, len(layouts)))
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
