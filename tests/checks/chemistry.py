#!/usr/bin/env python3
"""Whether written structures hold the covalent geometry of the residue library.

usage: chemistry.py [--off LIST] [--quiet] FILE...

Reads every structure of each file (PDB: MODEL records or one model without
them; the program's own coordinate format: an atom met again begins the next
structure) and checks, against the library $TELVALIB/standard.lib (its
coordinates read here, nothing taken from the program):

- every covalent bond the library lists between two atoms the file holds,
  hydrogens included, the peptide bond to the residue before too: its length
  within BOND_TOL of the library's;
- every bond angle at an atom of a residue between two atoms bonded to it
  (hydrogens included; the angles of the peptide bond too): within ANGLE_TOL
  of the library's; the proline ring, whose closure CG-CD no torsion angle
  holds, is measured so like every other part;
- chirality: the handedness of every CA (but glycine's) and of the CB of
  threonine and isoleucine, as the library has it;
- declared disulfide bridges: two cysteines named by an SSBOND record, or
  two bridged cysteines (CYSS, which have no HG: a PDB file writes them as
  CYS without it) whose sulfur atoms lie within 2.5 A of each other, must
  have them 2.0 to 2.1 A apart, with each C-S-S angle within
  LINK_ANGLE_TOL of 104 degrees. A bridge still open (a start structure) is
  not seen as one.

Residues the library lacks (linkers, renamed residues) and atoms it lacks
(terminal H1..H3 and OXT) are counted and passed over; a bond to an atom the
file lacks is not measured. Consecutive residues of one chain (numbers one
apart) are joined by the peptide bond, unless their C and N lie farther
apart than 2 A (a chain break, counted).

LIST names files written off the library on purpose, one a line: the file
name (a shell pattern) and why; "#" begins a comment. Listed files are not
checked; a listed name that matches none of the files given is an error, so
the list does not outlive the files it excuses.

Prints one summary line per file and a line per fault (the first 20 of a
file); the exit status is 1 when there is a fault.
"""
import fnmatch
import math
import os
import sys

# A structure of the torsion-angle model has its bonds and angles exact but
# where a ring or link closes: there the closure restraints hold them within
# some hundredths of an Angstrom and a few degrees, also in a structure of a
# short calculation. A ring flipped under its hydrogens is off by 30
# degrees and more.
BOND_TOL = 0.05
ANGLE_TOL = 5.0
# Farther apart than this the C and N of consecutive residues are a chain
# break, as the readers take it.
PEPTIDE_BREAK = 2.0
SS_RANGE = (2.0, 2.1)
SS_NEAR = 2.5
LINK_ANGLE = 104.0
LINK_ANGLE_TOL = 5.0
# Centres whose handedness is checked: residue ("*" any), centre, and the
# three neighbours whose signed volume gives it.
CHIRAL = [("*", "CA", ("N", "C", "CB")), ("THR", "CB", ("CA", "OG1", "CG2")), ("ILE", "CB", ("CA", "CG1", "CG2"))]
MAX_LINES = 20


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dist(a, b):
    d = sub(a, b)
    return math.sqrt(dot(d, d))


def angle(a, b, c):
    u, v = sub(a, b), sub(c, b)
    x = dot(u, v) / math.sqrt(dot(u, u) * dot(v, v))
    return math.degrees(math.acos(max(-1.0, min(1.0, x))))


def volume(c, a, b, d):
    return dot(sub(a, c), cross(sub(b, c), sub(d, c)))


class Entry:
    """One residue of the library: coordinates by name ("-C" and "+N" for the
    neighbours' atoms the entry holds), bonds and angles among them."""

    def __init__(self, name):
        self.name = name
        self.xyz = {}
        self.own = set()
        self.nbrs = {}

    def finish(self):
        self.bonds = {}
        self.angles = {}
        for a in sorted(self.own):
            for b in self.nbrs.get(a, []):
                if b in self.xyz and (b, a) not in self.bonds:
                    self.bonds[(a, b)] = dist(self.xyz[a], self.xyz[b])
            ns = [b for b in self.nbrs.get(a, []) if b in self.xyz]
            for i in range(len(ns)):
                for j in range(i + 1, len(ns)):
                    self.angles[(ns[i], a, ns[j])] = angle(self.xyz[ns[i]], self.xyz[a], self.xyz[ns[j]])
        self.chiral = {}
        for res, c, (p, q, r) in CHIRAL:
            if res in ("*", self.name) and all(x in self.xyz for x in (c, p, q, r)):
                self.chiral[c] = ((p, q, r), volume(self.xyz[c], self.xyz[p], self.xyz[q], self.xyz[r]) > 0)


def library(path):
    entries, cur, first, last, nang, atoms = {}, None, 0, 0, 0, []
    for line in open(path):
        w = line.split()
        if line.startswith("RESIDUE"):
            if cur:
                entries[cur.name] = cur
            cur, nang, first, last = Entry(w[1]), int(w[2]), int(w[4]), int(w[5])
            atoms = []
            continue
        if cur is None or len(w) < 2 or not w[0].isdigit():
            continue
        if nang > 0:
            nang -= 1
            continue
        if len(w) < 8:
            continue
        k, name, kind = int(w[0]), w[1], w[2]
        if kind == "PSEUD":
            continue
        key = name if first <= k <= last else ("-" if k < first else "+") + name
        cur.xyz[key] = tuple(float(x) for x in w[5:8])
        if first <= k <= last:
            cur.own.add(name)
            # Up to four bonded atoms; "-" alone fills an empty place, a
            # pseudo-atom's name may follow.
            cur.nbrs[name] = [b for b in w[8:12] if b != "-"]
    if cur:
        entries[cur.name] = cur
    for e in entries.values():
        for a in e.own:
            e.nbrs[a] = [b for b in e.nbrs[a] if b in e.xyz]
        e.finish()
    return entries


def number(text):
    try:
        v = float(text)
    except ValueError:
        return None
    return v if abs(v) < 1.0e4 else None


def read_pdb(path):
    """Models as lists of residues (chain, number, name, {atom: xyz}) in file
    order, and the SSBOND pairs ((chain, number), (chain, number))."""
    models, cur, ss = [], None, []
    for line in open(path, errors="replace"):
        rec = line[:6]
        if rec.startswith("MODEL"):
            cur = None
        if rec.startswith("SSBOND"):
            try:
                ss.append(((line[15], int(line[17:21])), (line[29], int(line[31:35]))))
            except ValueError:
                pass
        if rec not in ("ATOM  ", "HETATM"):
            continue
        try:
            num = int(line[22:26])
        except ValueError:
            continue
        xyz = tuple(number(line[30 + 8 * k:38 + 8 * k]) for k in range(3))
        if cur is None:
            cur = []
            models.append(cur)
        key = (line[21], num, line[26], line[17:21].strip())
        if not cur or cur[-1][0] != key:
            cur.append((key, {}))
        if None not in xyz:
            cur[-1][1][line[12:16].strip()] = xyz
    out = [[(k[0], k[1], k[3], atoms) for k, atoms in m] for m in models]
    return out, ss


def read_cor(path):
    models, cur, seen = [], None, set()
    for line in open(path, errors="replace"):
        w = line.split()
        # Number, name, residue number and name, x, y, z; bonded atoms may follow.
        if len(w) < 7 or not w[0].isdigit() or not w[2].lstrip("-").isdigit():
            continue
        num, name, res = int(w[2]), w[1], w[3]
        if cur is None or (num, name) in seen:
            cur, seen = [], set()
            models.append(cur)
        seen.add((num, name))
        if not cur or cur[-1][1] != num or cur[-1][2] != res:
            cur.append(("", num, res, {}))
        xyz = tuple(number(x) for x in w[4:7])
        if None not in xyz:
            cur[-1][3][name] = xyz
    return models, []


def structure_file(path):
    with open(path, errors="replace") as f:
        head = f.read(200)
    return read_cor(path) if head.startswith(("Structure", "Rigid structure")) else read_pdb(path)


class Check:
    def __init__(self, lib):
        self.lib = lib
        self.faults = []
        self.n = {"bonds": 0, "angles": 0, "centres": 0, "bridges": 0, "breaks": 0, "unknown": 0}
        self.worst = {"bond": 0.0, "angle": 0.0}

    def fault(self, text):
        self.faults.append(text)

    def residue(self, where, res, prev):
        chain, num, name, atoms = res
        e = self.lib.get(name)
        if e is None:
            self.n["unknown"] += 1
            return
        pos = dict(atoms)
        if prev is not None:
            for a, x in prev[3].items():
                pos["-" + a] = x
        label = "%s %s%d" % (name, chain.strip() + ":" if chain.strip() else "", num)
        for (a, b), want in e.bonds.items():
            if a in pos and b in pos:
                d = dist(pos[a], pos[b]) - want
                self.n["bonds"] += 1
                self.worst["bond"] = max(self.worst["bond"], abs(d))
                if abs(d) > BOND_TOL:
                    self.fault("%s %s: bond %s-%s %.3f A, library %.3f" % (where, label, a, b, want + d, want))
        for (a, b, c), want in e.angles.items():
            if a in pos and b in pos and c in pos:
                d = angle(pos[a], pos[b], pos[c]) - want
                self.n["angles"] += 1
                self.worst["angle"] = max(self.worst["angle"], abs(d))
                if abs(d) > ANGLE_TOL:
                    self.fault("%s %s: angle %s-%s-%s %.1f degrees, library %.1f" % (where, label, a, b, c, want + d, want))
        for c, ((p, q, r), sign) in e.chiral.items():
            if all(x in pos for x in (c, p, q, r)):
                self.n["centres"] += 1
                if (volume(pos[c], pos[p], pos[q], pos[r]) > 0) != sign:
                    self.fault("%s %s: %s of the wrong hand" % (where, label, c))

    def bridges(self, where, model, declared):
        sg = [((r[0], r[1]), r) for r in model if r[2] in ("CYS", "CYSS") and "SG" in r[3]]
        bridged = {k for k, r in sg if "HG" not in r[3]}
        for i in range(len(sg)):
            for j in range(i + 1, len(sg)):
                (ki, ri), (kj, rj) = sg[i], sg[j]
                d = dist(ri[3]["SG"], rj[3]["SG"])
                named = (ki, kj) in declared or (kj, ki) in declared
                if not named and not (ki in bridged and kj in bridged and d <= SS_NEAR):
                    continue
                self.n["bridges"] += 1
                text = "%s bridge CYS %d - CYS %d" % (where, ri[1], rj[1])
                if not SS_RANGE[0] <= d <= SS_RANGE[1]:
                    self.fault("%s: S-S %.3f A" % (text, d))
                for r, other in ((ri, rj), (rj, ri)):
                    if "CB" in r[3]:
                        a = angle(r[3]["CB"], r[3]["SG"], other[3]["SG"])
                        if abs(a - LINK_ANGLE) > LINK_ANGLE_TOL:
                            self.fault("%s: CB-SG-SG at %d %.1f degrees" % (text, r[1], a))

    def model(self, where, model, declared):
        prev = None
        for res in model:
            joined = prev is not None and prev[0] == res[0] and res[1] == prev[1] + 1 and prev[2] in self.lib
            if joined and "C" in prev[3] and "N" in res[3] and dist(prev[3]["C"], res[3]["N"]) > PEPTIDE_BREAK:
                joined = False
                self.n["breaks"] += 1
            self.residue(where, res, prev if joined else None)
            prev = res
        self.bridges(where, model, declared)


def exceptions(path):
    out = []
    if path:
        for line in open(path):
            w = line.split("#", 1)[0].split()
            if w:
                out.append(w[0])
    return out


def main():
    args = sys.argv[1:]
    off, quiet = None, "--quiet" in args
    args = [a for a in args if a != "--quiet"]
    if "--off" in args:
        k = args.index("--off")
        off = args[k + 1]
        del args[k:k + 2]
    skip = exceptions(off)
    lib = library(os.path.join(os.environ.get("TELVALIB", "lib"), "standard.lib"))
    bad = False
    for pattern in skip:
        if not any(fnmatch.fnmatch(os.path.basename(f), pattern) for f in args):
            print("%s names %s, which is not among the files checked" % (off, pattern))
            bad = True
    for path in args:
        if any(fnmatch.fnmatch(os.path.basename(path), p) for p in skip):
            continue
        models, declared = structure_file(path)
        c = Check(lib)
        for m, model in enumerate(models, 1):
            c.model("%s model %d" % (path, m) if len(models) > 1 else path, model, set(declared))
        if not quiet or c.faults:
            print("%s: %d structures, %d bonds within %.3f A, %d angles within %.1f degrees, %d chiral centres, "
                  "%d bridges, %d chain breaks, %d residues not in the library"
                  % (path, len(models), c.n["bonds"], c.worst["bond"], c.n["angles"], c.worst["angle"],
                     c.n["centres"], c.n["bridges"], c.n["breaks"], c.n["unknown"]))
        for line in c.faults[:MAX_LINES]:
            print(line)
        if len(c.faults) > MAX_LINES:
            print("%s: %d faults more" % (path, len(c.faults) - MAX_LINES))
        bad = bad or bool(c.faults)
    sys.exit(1 if bad else 0)


main()
