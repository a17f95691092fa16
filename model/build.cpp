// The molecule build: residue types, atom and torsion-angle numbering, and the
// atom and torsion tables of a sequence made from the residue library.
#include <algorithm>
#include <cmath>
#include <new>

#include "mervol/messages.h"
#include "model/geometry.h"
#include "model/molecule.h"

namespace {

// The torsion angle j of type t exists in residue i of the chain (the first
// residue lacks angles reaching before its atoms, the last those reaching
// beyond them).
bool angle_exists(int j, int t, int i) {
  const auto& d = telvadata;
  if (i == 1 && d.idihat(2, j, t) < d.ifirat(t)) return false;
  if (i == d.nr && d.idihat(3, j, t) >= d.lasat(t)) return false;
  return true;
}

// Residue types, first atoms and the counts na, nd. False on an unknown name.
bool count() {
  auto& d = telvadata;
  d.na = 0, d.nd = 0;
  d.irlib.grow(d.nr, 0);
  d.ifird.grow(d.nr + 1, 0);
  d.ifira.grow(d.nr + 1, 0);
  for (int i = 1; i <= d.nr; ++i) {
    d.ifira(i) = d.na + 1;
    int t = 0;
    for (int k = 1; k <= d.naa && !t; ++k)
      if (d.aanam(k) == d.rnam(i) && d.aatyp(k) == "RESID") t = k;
    if (!t) {
      errmsg("Illegal residue type " + strq(d.rnam(i)) + ".");
      return false;
    }
    d.irlib(i) = t;
    d.na += d.lasat(t) - d.ifirat(t) + 1;
    for (int j = 1; j <= d.ndih(t); ++j)
      if (angle_exists(j, t, i)) ++d.nd;
  }
  d.ifira(d.nr + 1) = d.na + 1;
  return true;
}

void allocate() {
  auto& d = telvadata;
  int na = d.na, nd = d.nd, line = __LINE__;
  try {
    line = __LINE__, d.idr.alloc(nd), d.dval0.alloc(nd), d.dinvbl.alloc(nd);
    line = __LINE__, d.dnam.alloc(nd), d.dnaml.alloc(nd);
    line = __LINE__, d.ida.allocb(1, 4, -1, nd), d.lda.allocb(-1, nd), d.idord.allocb(0, nd);
    line = __LINE__, d.iar.alloc(na), d.iatyp.alloc(na), d.iael.alloc(na), d.nbond.alloc(na);
    line = __LINE__, d.arad.alloc(na), d.arad0.alloc(na), d.ihbond.alloc(na), d.nalik.alloc(na);
    line = __LINE__, d.iaq.alloc(na), d.amass.alloc(na), d.anam.alloc(na), d.anaml.alloc(na);
    line = __LINE__, d.anamo.alloc(na), d.ibond.alloc(4, na);
    line = __LINE__, d.joffst.alloc(d.iattyp.extent(1), d.nr), d.rnaml.alloc(d.nr);
  } catch (const std::bad_alloc&) {
    // The build cannot go on without its storage: fatal like every other
    // allocation failure.
    d.im = 1;
    aloerr("build", line);
  }
  d.im = 0;
}

// A linker type between chains: every atom of its own is of no element
// (codes of 900 and more). Its last three atoms stand as CA, C and O for the
// residue after it, which finds them by place rather than by name.
bool linker_type(int t) {
  const auto& d = telvadata;
  if (d.lasat(t) - d.ifirat(t) < 2) return false;
  for (int k = d.ifirat(t); k <= d.lasat(t); ++k)
    if (!linker_element(d.iatel(d.iattyp(k, t)))) return false;
  return true;
}

// Atom map of residue i; false when an overlap atom is missing.
bool atom_map(int i) {
  auto& d = telvadata;
  int t = d.irlib(i);
  if (i == 1) {
    for (int k = 1; k <= d.nat(t); ++k) d.joffst(k, 1) = std::max(0, d.ifira(1) - d.ifirat(t) + k);
    return true;
  }
  int tp = d.irlib(i - 1);
  for (int m = 1; m <= std::min(3, d.nat(t)); ++m) {
    int found = 0;
    for (int k = d.nat(tp); k >= 4 && !found; --k)
      if (d.atnaml(k, tp) == d.atnaml(m, t)) found = k;
    if (!found && linker_type(tp)) found = d.lasat(tp) - 3 + m;
    if (!found) {
      errmsg("Overlap atom " + strq(d.atnam(m, t)) + " not found for residue " + strq(d.aanam(tp)) + ".");
      return false;
    }
    d.joffst(m, i) = found + d.ifira(i - 1) - d.ifirat(tp);
  }
  for (int k = 4; k <= d.nat(t); ++k) d.joffst(k, i) = d.ifira(i) - d.ifirat(t) + k;
  return true;
}

void torsions(int i) {
  auto& d = telvadata;
  int t = d.irlib(i), top = d.na + 1;
  for (int j = 1; j <= d.ndih(t); ++j) {
    if (!angle_exists(j, t, i)) continue;
    int a[5];
    for (int m = 1; m <= 4; ++m) a[m] = d.idihat(m, j, t);
    if (i == 1 && a[1] < d.ifirat(t)) d.mdihat = a[1];
    if (i == d.nr && a[4] > d.lasat(t)) d.ndihat = a[4];
    int n = ++d.nd;
    d.idr(n) = i;
    d.dval0(n) = tor(&d.coord(1, a[1], t), &d.coord(1, a[2], t), &d.coord(1, a[3], t), &d.coord(1, a[4], t));
    double s = 0.0;
    for (int m = 1; m <= 3; ++m) s += std::pow(d.coord(m, a[3], t) - d.coord(m, a[2], t), 2);
    d.dinvbl(n) = 1.0 / std::sqrt(s);
    for (int m = 1; m <= 4; ++m) d.ida(m, n) = std::min(d.joffst(a[m], i), top);
    int l = d.ldihat(j, t);
    d.lda(n) = l <= 0 ? top : std::min(d.joffst(l, i), top);
    d.dnam(n) = d.dihnam(j, t);
    d.dnaml(n) = d.dinaml(j, t);
  }
}

void atoms(int i) {
  auto& d = telvadata;
  int t = d.irlib(i);
  for (int k = d.ifirat(t); k <= d.lasat(t); ++k) {
    int a = d.joffst(k, i);
    d.iar(a) = i;
    d.anam(a) = d.atnam(k, t), d.anaml(a) = d.atnaml(k, t), d.anamo(a) = d.atnam(k, t);
    d.iatyp(a) = d.iattyp(k, t);
    d.iael(a) = d.iatel(d.iatyp(a));
    int nb = 0;
    for (int m = 1; m <= 4; ++m) d.ibond(m, a) = 0;
    for (int m = 1; m <= 4; ++m) {
      int c = d.icon(m, k, t);
      if (c < 1) continue;
      int b = d.joffst(c, i);
      if (b >= 1 && b <= d.na) d.ibond(++nb, a) = b;
    }
    d.nbond(a) = nb;
    int p = d.ipatom(k, t);
    d.iaq(a) = p <= 0 ? p : d.joffst(p, i);
  }
}

}  // namespace

void build() {
  auto& d = telvadata;
  if (!count()) {
    nomolecule();
    return;
  }
  dstroy();
  allocate();
  for (int i = 1; i <= d.nr; ++i) d.rnaml(i) = d.aanaml(d.irlib(i));
  for (int i = 1; i <= d.nr; ++i)
    if (!atom_map(i)) {
      nomolecule();
      return;
    }
  d.nd = 0;
  d.ida(2, -1) = -1, d.ida(3, -1) = 0, d.ida(2, 0) = 0, d.ida(3, 0) = 1;
  d.lda(-1) = d.na + 1, d.lda(0) = d.na + 1;
  d.mdihat = 1, d.ndihat = 0;
  for (int i = 1; i <= d.nr; ++i) {
    d.ifird(i) = d.nd + 1;
    torsions(i);
    atoms(i);
  }
  d.ifird(d.nr + 1) = d.nd + 1;
  for (int j = 0; j <= d.nd; ++j) d.idord(j) = j;
  d.masmod = 2, d.malik = 0;
  for (int a = 1; a <= d.na; ++a) {
    d.nalik(a) = 0, d.amass(a) = 1.0;
    int hb = d.iathb(d.iatyp(a));
    d.ihbond(a) = hb != 0 ? hb : 100000 + a;
    d.arad0(a) = d.atrad(d.iatyp(a));
  }
}
