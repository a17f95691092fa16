#!/usr/bin/env bash
# How far a structure of the program's own files comes back when a fresh
# session reads it: random chains of N residues (default 20 40 80 160) written
# as PDB (with its extra coordinate digits) and in the own format, read back
# with new (the automatic choice), written again and compared atom by atom
# without superposition (largest distance), and after one superposition of
# the whole chain (RMSD). The files carry four decimals; the angles
# measured one by one from them each carry the rounding, which would walk
# along the chain (the largest distance growing with its length, 0.05 A at
# 300 residues), were the angles and the place not settled onto the file
# together: the largest distance stays at a few times the rounding.
# Processor seconds of the read-back session, best of REPEATS.
#   usage: bench/owndrift.sh [driver] [N ...]
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
prog=$(realpath "${1:-$root/build/release/tests/duomark_driver}")
[ -x "$prog" ] || { echo "no driver at $prog (build the target duomark_driver first)"; exit 2; }
sizes=("${@:2}")
[ ${#sizes[@]} -gt 0 ] || sizes=(20 40 80 160)
repeats=${REPEATS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export TELVALIB=$root/lib
python3 - "${sizes[@]}" <<'PY'
import random, sys
random.seed(1)
aa = "ALA ARG ASN ASP GLN GLU GLY HIS ILE LEU LYS MET PHE PRO SER THR TRP TYR VAL".split()
w = ["erract := NULL", "read lib ${getenv('TELVALIB')}/standard"]
r = list(w)
for n in sys.argv[1:]:
    open("p%s.seq" % n, "w").write("\n".join(random.choice(aa) for _ in range(int(n))) + "\n")
    w += ["read seq p%s info=none" % n, "randomize seed=3 info=none", "write pdb p%s info=none" % n,
          "write cor p%s info=none" % n]
    r += ["read pdb p%s new info=none" % n, "write pdb b%s info=none" % n,
          "read cor p%s new info=none" % n, "write pdb c%s info=none" % n]
open("write.tlx", "w").write("\n".join(w + ["quit"]) + "\n")
open("back.tlx", "w").write("\n".join(r + ["quit"]) + "\n")
PY
TELVAINIT=./write "$prog" < /dev/null > /dev/null
best=
for ((i = 0; i < repeats; i++)); do
  t=$( { /usr/bin/time -f "%U %S" env TELVAINIT=./back "$prog" < /dev/null > /dev/null; } 2>&1 | awk '{print $1 + $2}')
  best=$(python3 -c "print(min(float('${best:-1e9}'), $t))")
done
PYTHONPATH=$root/tests/checks python3 - "${sizes[@]}" <<'PY'
import math, sys
from superpose import motion
from pdbdigits import models
def atoms(path):
    return models(path)[0]
print("residues  kind  largest (A)  RMSD superposed (A)")
for n in sys.argv[1:]:
    first = atoms("p%s.pdb" % n)
    for kind, name in (("pdb", "b"), ("cor", "c")):
        back = atoms("%s%s.pdb" % (name, n))
        keys = [k for k in first if k in back]
        far = max(math.dist(first[k], back[k]) for k in keys)
        move = motion([back[k] for k in keys], [first[k] for k in keys])
        rms = math.sqrt(sum(math.dist(first[k], move(back[k])) ** 2 for k in keys) / len(keys))
        print("%8s  %4s  %11.4f  %19.4f" % (n, kind, far, rms))
PY
echo "read-back session: $best s processor time (best of $repeats)"
