# Reads the distance-restraint files of run.tlx as text and checks that each
# form holds the same restraints: the own format plain, sorted and without
# comments, and the X-PLOR form (upper limit d: "d d 0", lower limit d:
# "d 0 990-d"); files written again after reading back are the same bytes.
import re
import sys

XPLOR = re.compile(r"assign \(resid +(-?\d+) and name (\S+) *\) \(resid +(-?\d+) and name (\S+) *\)"
                   r" +(\S+) +(\S+) +(\S+)$")


def own(name):
    out = []
    for line in open(name):
        w = line.split("#")[0].split()
        if w:
            out.append(((int(w[0]), w[2]), (int(w[3]), w[5]), float(w[6])))
    return out


def xplor(name, upper):
    out = []
    for line in open(name):
        m = XPLOR.match(line.rstrip("\n"))
        if not m:
            sys.exit(name + ": not an assign line: " + line)
        d, minus, plus = (float(x) for x in m.group(5, 6, 7))
        if upper and (minus != d or plus != 0.0):
            sys.exit(name + ": an upper limit is not written as d d 0: " + line)
        if not upper and (minus != 0.0 or abs(d + plus - 990.0) > 0.005):
            sys.exit(name + ": a lower limit is not written as d 0 990-d: " + line)
        out.append(((int(m.group(1)), m.group(2)), (int(m.group(3)), m.group(4)), d))
    return out


def key(restraints):
    return sorted((min(a, b), max(a, b), d) for a, b, d in restraints)


def check(kind, bound, others, first):
    forms = {name: read(name) for name, read in others}
    base = forms[first]
    pairs = {(min(a, b), max(a, b)) for a, b, _ in base}
    if len(pairs) != len(base):
        sys.exit(kind + ": a pair is written twice")
    for a, b, d in base:
        if d != bound or sorted(x[1][:2] for x in (a, b))[0] != "H" or "H" not in (a[1], b[1]):
            sys.exit(kind + ": unexpected restraint %s %s %.2f" % (a, b, d))
    for name, got in forms.items():
        if key(got) != key(base):
            sys.exit(kind + ": " + name + " holds other restraints than " + first)
    print("%s: %d restraints, the same in %s" % (kind, len(base), ", ".join(sorted(forms))))


check("upper limits", 5.0, [("all.upl", own), ("sorted.upl", own), ("bare.upl", own),
                            ("all.tbl", lambda n: xplor(n, True)), ("sorted.tbl", lambda n: xplor(n, True))],
      "all.upl")
check("lower limits", 2.0, [("all.lol", own), ("sorted.lol", own), ("bare.lol", own),
                            ("lol.tbl", lambda n: xplor(n, False)), ("sortedl.tbl", lambda n: xplor(n, False))],
      "all.lol")
for a, b in (("all.upl", "again.upl"), ("all.lol", "again.lol"), ("all.tbl", "again.tbl"), ("lol.tbl", "againl.tbl")):
    if open(a).read() != open(b).read():
        sys.exit(b + " differs from " + a)
print("read back and written again: the same files")
