#!/usr/bin/env bash
# Times the reads whose cost the flexible fit and the restraint look-ups set,
# this build against reference drivers (for example a build of an older
# commit), run for run in turn (this, reference 1, ..., this, ...): processor
# seconds (user + system) of each whole run, the best of REPEATS, and the
# ratio this/reference. Every macro reads the sequence or nothing first; a
# row's "base" (the same session without the timed read) is timed as well and
# printed, so that the read's own share can be told.
# Inputs, made here with this build from random sequences (randomize):
#   own N       own-format file of N residues (300, 1000, 2000, 3000), each
#               coordinate moved by up to 0.02 A, read
#               flexible onto its molecule
#   ens150      own-format file of 20 random models of 150 residues, read onto
#               its molecule without options
#   nmr20       20 models of a dimer of 2 x 80 residues with hydrogens, bond
#               angles off the library's (tests/checks/otherprog.py), read
#               with new chains=*
#   nmr200      the same with 200 models
#   xtal4       a crystal file of four chains (2,750 residues, no hydrogens,
#               bond angles off the library's), read with new
#   gaps30      a crystal chain of 300 residues with 30 one-residue gaps,
#               read with new flexible
#   rigid       a dimer of 2 x 80 residues whose chain B lies 200 A off, read
#               onto a molecule with one linker: the read ends rigid
#   upl1e5, xplor1e4, aco11848   restraint reads on a sequence of 3,000
#               residues: 100,000 upper limits, 10,000 XPLOR distance
#               statements, 11,848 torsion-angle restraints
# With ACCURACY=1 every structure read is written back as PDB and compared
# with its file, atom by atom without superposition, per chain
# (tests/checks/atomfit.py: RMSD of the heavy atoms as written, the largest
# deviation, the residues beyond 1 A), for this build and each reference.
#   usage: bench/flexread.sh [driver [reference driver ...]]
# Environment: REPEATS (default 3), CASES (names above, default all), KEEP=1
# keeps the scratch folder (its name is printed).
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
prog=$(realpath "${1:-$root/build/release/tests/duomark_driver}")
[ -x "$prog" ] || { echo "no driver at $prog (build the target duomark_driver first)"; exit 2; }
refs=()
for r in "${@:2}"; do
  [ -x "$r" ] || { echo "no reference driver at $r"; exit 2; }
  refs+=("$(realpath "$r")")
done
repeats=${REPEATS:-3}
cases=${CASES:-"own300 own1000 own2000 own3000 ens150 nmr20 nmr200 xtal4 gaps30 rigid upl1e5 xplor1e4 aco11848"}
work=$(mktemp -d)
if [ -n "${KEEP:-}" ]; then echo "scratch: $work"; else trap 'rm -rf "$work"' EXIT; fi
checks=$root/tests/checks
cd "$work" || exit 2
lib="read lib $root/lib/standard"

# drive NAME LINES...: runs the macro of those lines with this build
drive() {
  local name=$1
  shift
  { echo "$lib"; printf '%s\n' "$@" quit; } > "$name.tlx"
  TELVALIB="$root/lib" TELVAINIT="./$name" "$prog" < /dev/null > "$name.log" 2>&1
}
# randseq N FILE [SEED]: N random residues
randseq() {
  awk -v n="$1" -v s="${3:-5}" 'BEGIN { srand(s); split("ALA ARG ASN ASP GLN GLU GLY HIS ILE LEU LYS MET PHE PRO SER THR TRP TYR VAL", a, " ");
    for (i = 1; i <= n; i++) print a[1 + int(rand() * 19)] }' > "$2"
}
# chains FILE LENGTH...: chains of the given lengths of one random sequence,
# joined by linkers, numbered from 1, 1001, 2001, ... (the same residues
# at the start of each: a homo-oligomer where the lengths are equal)
chains() {
  local out=$1 k=0
  shift
  : > "$out"
  for n in "$@"; do
    randseq "$n" part.seq 5
    [ $k -gt 0 ] && echo LNK >> "$out"
    awk -v o=$((1000 * k + 1)) 'NR == 1 { print $1, o; next } { print }' part.seq >> "$out"
    k=$((k + 1))
  done
}
# noise IN OUT: own-format coordinates moved by up to 0.02 A each
noise() {
  awk 'BEGIN { srand(11) } NF != 7 || $1 !~ /^[0-9]+$/ { print; next } {
    printf "%s%11.4f%11.4f%11.4f\n", substr($0, 1, length($0) - 33),
      $5 + 0.04 * (rand() - 0.5), $6 + 0.04 * (rand() - 0.5), $7 + 0.04 * (rand() - 0.5) }' "$1" > "$2"
}
# models OUT FILES...: the files as models of one PDB file
models() {
  local out=$1 k=0
  shift
  { for f in "$@"; do
      k=$((k + 1))
      printf 'MODEL     %4d\n' $k
      grep '^ATOM\|^HETATM\|^TER' "$f"
      echo ENDMDL
    done; echo END; } > "$out"
}

declare -A body base
make_inputs() {
  local c=$1
  case $c in
    own*)
      local n=${c#own}
      randseq "$n" "c$n.seq"
      drive mk$n "read seq c$n info=none" "randomize seed=7 info=none" "write cor c$n info=none" "write pdb c$n bfactor=0 info=none"
      noise "c$n.cor" "n$n.cor"
      base[$c]="read seq c$n info=none"
      body[$c]="read cor n$n flexible info=none"
      src[$c]=c$n.pdb ;;
    ens150)
      randseq 150 e150.seq 9
      drive mke "read seq e150 info=none" "do k 1 20" "randomize seed=\${3*k+1} info=none" "write pdb e\$k bfactor=0 info=none" \
        "end do" "read pdb e1 info=none" "do k 2 20" "read pdb e\$k append info=none" "end do" \
        "write cor e150 all info=none" "write pdb e150 all bfactor=0 info=none"
      base[$c]="read seq e150 info=none"
      body[$c]="read cor e150 info=none"
      src[$c]=e150.pdb ;;
    nmr20 | nmr200)
      if [ ! -f nmr20.pdb ]; then
        chains d80.seq 80 80
        sed -i '/^LNK/,$ s/^\([A-Z]*\) 1001$/\1 101/' d80.seq
        drive mkd "read seq d80 info=none" "do k 1 20" "randomize seed=\${5*k+2} info=none" \
          "write pdb m\$k chains=* bfactor=0 info=none" "end do"
        for k in $(seq 1 20); do python3 "$checks/otherprog.py" "m$k.pdb" "o$k.pdb" --seed "$k"; done
        models nmr20.pdb $(for k in $(seq 1 20); do echo "o$k.pdb"; done)
        models nmr200.pdb $(for r in $(seq 1 10); do for k in $(seq 1 20); do echo "o$k.pdb"; done; done)
      fi
      base[$c]=""
      body[$c]="read pdb $c new chains=* info=none"
      src[$c]=$c.pdb ;;
    xtal4)
      chains x4.seq 690 690 685 685
      drive mkx "read seq x4 info=none" "randomize seed=3 info=none" "write pdb x4 chains=* bfactor=0 info=none"
      python3 "$checks/otherprog.py" x4.pdb xtal4.pdb --noh --seed 2
      base[$c]=""
      body[$c]="read pdb xtal4 new info=none"
      src[$c]=xtal4.pdb ;;
    gaps30)
      randseq 300 g300.seq 4
      drive mkg "read seq g300 info=none" "randomize seed=4 info=none" "write pdb g300 bfactor=0 info=none"
      python3 "$checks/otherprog.py" g300.pdb gaps30.pdb --noh --seed 3 \
        $(for k in $(seq 1 30); do echo "--gap A:$((10 * k - 3))-$((10 * k - 3))"; done)
      base[$c]=""
      body[$c]="read pdb gaps30 new flexible info=none"
      src[$c]=gaps30.pdb ;;
    rigid)
      chains r80.seq 80
      drive mkr "read seq r80 info=none" "randomize seed=6 info=none" "write pdb r80 bfactor=0 info=none"
      python3 "$checks/otherprog.py" r80.pdb far0.pdb --noh --copy B:200 --seed 5
      awk '/^ATOM/ && substr($0, 22, 1) == "B" { $0 = substr($0, 1, 22) sprintf("%4d", substr($0, 23, 4) + 1000) substr($0, 27) } { print }' far0.pdb > far.pdb
      chains r2.seq 80 80
      base[$c]="read seq r2 info=none"
      body[$c]="read pdb far chains=* info=none"
      src[$c]=far.pdb ;;
    upl1e5 | xplor1e4 | aco11848)
      if [ ! -f r3000.seq ]; then
        randseq 3000 r3000.seq 8
        awk -v n=100000 'NR == FNR { r[NR] = $1; m = NR; next }
          END { for (l = 0; l < n; l++) { i = l % (m - 5) + 1; j = i + 1 + l % 4
            printf "%4d %-5s CA  %4d %-5s CA   %5.2f\n", i, r[i], j, r[j], 4 + (l % 30) / 10 } }' r3000.seq /dev/null > r3000.upl
        awk -v n=10000 'BEGIN { for (l = 0; l < n; l++) { i = l % 2990 + 1; j = i + 2 + l % 5
            printf "assign (resid %d and name CA) (resid %d and name CA) 4.0 1.0 %.1f\n", i, j, 1 + (l % 20) / 10 } }' > r3000.tbl
        awk -v n=11848 '{ r[NR] = $1; m = NR } END { l = 0
            for (i = 2; i < m && l < n; i++) { printf "%4d %-5s PHI   -150.0  -60.0\n", i, r[i]; l++
              if (l < n) { printf "%4d %-5s PSI    100.0  170.0\n", i, r[i]; l++ }
              if (l < n && r[i] != "GLY" && r[i] != "ALA") { printf "%4d %-5s CHI1   -80.0  -40.0\n", i, r[i]; l++ }
              if (l < n && (r[i] == "LEU" || r[i] == "MET" || r[i] == "LYS" || r[i] == "ARG" || r[i] == "GLU" || r[i] == "GLN")) {
                printf "%4d %-5s CHI2   160.0  200.0\n", i, r[i]; l++ } } }' r3000.seq > r3000.aco
      fi
      base[$c]="read seq r3000 info=none"
      case $c in
        upl1e5) body[$c]="read upl r3000 info=none" ;;
        xplor1e4) body[$c]="read xplor r3000.tbl info=none" ;;
        aco11848) body[$c]="read aco r3000 info=none" ;;
      esac
      src[$c]="" ;;
    *) echo "unknown case $c"; exit 2 ;;
  esac
}

# secs PROGRAM NAME: processor seconds of one run of macro NAME into $s
secs() {
  TELVALIB="$root/lib" TELVAINIT="./$2" /usr/bin/time -f "%U %S %M" -o time.txt "$1" < /dev/null > "$2.out" 2>&1
  s=$(tail -1 time.txt | awk '{ print $1 + $2 }')
  mem=$(tail -1 time.txt | awk '{ print $3 }')
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / (b > 0 ? b : 0.01) }'; }

declare -A src
progs=("$prog" "${refs[@]}")
echo "this: $prog"
for i in "${!refs[@]}"; do echo "reference $((i + 1)): ${refs[$i]}"; done
echo "processor seconds of the whole run (best of $repeats, the programs in turn), the session without"
echo "the read (base) beside it; ratio = this / reference of the whole runs; peak memory in MB"
for c in $cases; do
  make_inputs "$c"
  { echo "$lib"; [ -n "${base[$c]}" ] && echo "${base[$c]}"; echo "${body[$c]}"; echo quit; } > "t_$c.tlx"
  { echo "$lib"; [ -n "${base[$c]}" ] && echo "${base[$c]}"; echo quit; } > "b_$c.tlx"
  declare -A best=() bb=() mm=()
  for ((r = 0; r < repeats; ++r)); do
    for i in "${!progs[@]}"; do
      secs "${progs[$i]}" "t_$c"
      [ -z "${best[$i]:-}" ] || awk "BEGIN { exit !($s >= ${best[$i]}) }" || best[$i]=$s
      [ -n "${best[$i]:-}" ] || best[$i]=$s
      mm[$i]=$mem
      cp "t_$c.out" "t_$c.$i.out"
    done
  done
  for i in "${!progs[@]}"; do secs "${progs[$i]}" "b_$c"; bb[$i]=$s; done
  line=$(printf '%-9s this %6.2f s (base %4.2f, %4d MB)' "$c" "${best[0]}" "${bb[0]}" $((mm[0] / 1024)))
  for ((i = 1; i < ${#progs[@]}; ++i)); do
    line+=$(printf ' | ref%d %6.2f s (base %4.2f, %4d MB) ratio %s' $i "${best[$i]}" "${bb[$i]}" $((mm[$i] / 1024)) \
      "$(ratio "${best[0]}" "${best[$i]}")")
  done
  echo "$line"
  if [ -n "${ACCURACY:-}" ] && [ -n "${src[$c]}" ]; then
    for i in "${!progs[@]}"; do
      { echo "$lib"; [ -n "${base[$c]}" ] && echo "${base[$c]}"; echo "${body[$c]}"
        echo "write pdb w_${c}_$i all chains=* bfactor=0 info=none"; echo quit; } > "a_$c.tlx"
      secs "${progs[$i]}" "a_$c"
      awk '/^MODEL/ { n++ } n > 1 { exit } { print }' "w_${c}_$i.pdb" > "w1_${c}_$i.pdb"
      awk '/^MODEL/ { n++ } n > 1 { exit } { print }' "${src[$c]}" > "s1_$c.pdb"
      echo "  accuracy ($([ "$i" = 0 ] && echo this || echo "ref$i"), first structure): $(grep -c "Rigid structure" "a_$c.out") rigid;" \
        "$(python3 "$checks/atomfit.py" "s1_$c.pdb" "w1_${c}_$i.pdb" 0.3 1.0 | grep -v '^  ' | sed 's/(.* heavy atoms)//; s/; fitted alone.*//' | tr '\n' ';')"
    done
  fi
done
