// Completion of a built molecule: per-atom arrays, torsion tree, bonds,
// coordinates, pseudo-atoms, chain ends, steric list and the reset of all
// data that depend on the molecule.
#include <cmath>
#include <new>
#include <string>

#include "mervol/messages.h"
#include "mervol/sysos.h"
#include "mervol/vardata.h"
#include "model/geometry.h"
#include "model/hooks.h"
#include "model/molecule.h"
#include "model/selectdata.h"
#include "model/spectradata.h"

namespace {

void release_previous() {
  auto& d = telvadata;
  if (!d.iap.allocated()) return;
  d.coo0.release(), d.iah.release(), d.iap.release(), d.iapg.release(), d.nqa.release();
  d.nqa1.release(), d.iqa.release(), d.numpro.release(), d.pacorr.release(), d.dsel.release();
  d.asel.release(), d.drigid.release(), d.ncstat.release(), d.cstat.release(), d.iap1.release();
  d.irmol.release(), d.iamol.release(), d.iasym.release(), d.idsym.release(), d.ipp.release();
  d.iavdw.release(), d.ifirav.release(), d.iprot.release(), d.shift.release(), d.dshift.release();
  spectradata.pobs.release(), spectradata.qasel.release();
}

void allocate() {
  auto& d = telvadata;
  int na = d.na, nd = d.nd, nr = d.nr;
  d.nmol = 1;
  try {
    d.coo0.allocb(1, 3, 0, na);
    d.iah.alloc(na), d.iap.alloc(na), d.iapg.alloc(na), d.nqa.alloc(na), d.nqa1.alloc(na);
    d.numpro.alloc(na), d.iap1.alloc(na), d.iqa.alloc(8, na), d.pacorr.alloc(na);
    d.dsel.alloc(nd), d.asel.alloc(na), d.drigid.alloc(nd), d.ncstat.alloc(na), d.cstat.alloc(6, na);
    d.irmol.alloc(nr), d.iamol.alloc(na), d.iasym.alloc(na, 1), d.idsym.alloc(nd, 1), d.ipp.alloc(1, 1);
    d.iavdw.alloc(na), d.ifirav.alloc(nr + 1);
    d.iprot.alloc(na, 1), d.shift.alloc(na, 1), d.dshift.alloc(na, 1);
    spectradata.pobs.alloc(na), spectradata.qasel.alloc(na);
  } catch (const std::bad_alloc&) {
    d.im = 1;
    aloerr("iniseq", __LINE__);
  }
}

// Peptide bonds are fixed at 180 degrees (0 for cis); every other torsion
// angle is free and starts at 0.
LArr start_values() {
  auto& d = telvadata;
  LArr free;
  free.alloc(d.nd);
  for (int k = 1; k <= d.nd; ++k) {
    double v = peptide_bond(k) ? (d.cis(d.idr(k)) ? 0.0 : 3.141592653589793) : kNoCoord;
    free(k) = v > 1e8;
    d.dval(k) = std::fabs(v) > 1e8 ? 0.0 : v;
  }
  return free;
}

const double* at(int a) { return &telvadata.coo(1, a); }

// Substitute atoms and corrections for torsion angles that reach beyond the
// chain ends. False (error given) when they cannot be computed.
bool chain_ends() {
  auto& d = telvadata;
  d.ida1 = d.ida4 = 0;
  d.dcorr1 = d.dcorr4 = 0.0;
  bool first = d.ida(1, 1) == 0;
  if (first) {
    for (int j = 1; j <= d.ifira(2) - 1 && !d.ida1; ++j)
      if (d.iaunit(j) == 0 && j != d.ida(2, 1) && j != d.ida(3, 1)) d.ida1 = j;
    if (!d.ida1) {
      errmsg(strp(d.dnam(1)) + " of the first residue " + "cannot be calculated.");
      return false;
    }
    if (d.ida(4, 1) <= d.na) d.dcorr1 = tor(at(d.ida1), at(d.ida(2, 1)), at(d.ida(3, 1)), at(d.ida(4, 1)));
  }
  if (!first && d.ida(4, d.ndfree) <= d.na) return true;
  int k = d.idord(d.nd);
  if (d.ida(4, k) <= d.na) return true;
  if (d.ida(3, k) >= d.na) {
    errmsg(strp(d.dnam(k)) + " of the last residue cannot be calculated.");
    return false;
  }
  d.ida4 = d.ida(3, k) + 1;
  d.dcorr4 = tor(at(d.ida(1, k)), at(d.ida(2, k)), at(d.ida(3, k)), at(d.ida4));
  return true;
}

void shift_statistics() {
  auto& d = telvadata;
  for (int i = 1; i <= d.na; ++i) {
    int r = d.iar(i), t = d.irlib(r), l = d.ifirat(t) + (i - d.ifira(r));
    d.ncstat(i) = 0;
    if (d.ncstab(l, t) >= 5) {
      d.ncstat(i) = d.ncstab(l, t);
      for (int m = 1; m <= 4; ++m) d.cstat(m, i) = d.cstab(m, l, t);
    }
  }
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 1; i <= d.na; ++i) {
      int q = d.iaq(i);
      if (q >= 1 && d.ncstat(i) < 1 && d.ncstat(q) > 0) {
        d.ncstat(i) = d.ncstat(q);
        for (int m = 1; m <= 4; ++m) d.cstat(m, i) = d.cstat(m, q);
      }
    }
}

void empty_records() {
  auto& d = telvadata;
  norecords();
  d.ncu = d.jaswap = d.indcap = 0;
  d.refcsl = false;
}

}  // namespace

bool peptide_bond(int k) {
  const auto& d = telvadata;
  const int c = d.ida(2, k), n = d.ida(3, k);
  return d.lda(k) > d.na && c >= 1 && c <= d.na && n >= 1 && n <= d.na && d.iael(c) == 6 && d.iael(n) == 7 &&
         d.iar(n) == d.iar(c) + 1;
}

void iniseq() {
  auto& d = telvadata;
  auto& h = modelhooks();
  release_previous();
  allocate();
  if (h.oriclear) h.oriclear();
  LArr free = start_values();
  // A molecule refused on the way is dropped whole: commands that need
  // residues refuse to run, and no count describes a half-made molecule.
  if (!tree(free) || !links()) return nomolecule();
  for (int k = -6; k <= d.ndfree; ++k) d.dval(k) = 0.0;
  d.dval(0) = 1.0;
  d.i0styp = 1;
  d.drigid.fill(false);
  gener();
  if (!pseudo() || !chain_ends()) return nomolecule();
  // The chain-end corrections above are measured with every free angle at
  // 0; the rings close after them.
  closures();
  if (closerings()) gener();
  for (int a = 1; a <= d.na; ++a) d.arad(a) = d.arad0(a);
  d.navdw = 0;
  vdwatm();
  if (haverr()) return nomolecule();
  d.dsel.fill(true);
  d.asel.fill(true);
  d.level = d.ir(d.nr) - d.ir(1);
  setvar("level", std::to_string(d.level));
  empty_records();
  shift_statistics();
  d.iprot.fill(-999999);
  d.shift.fill(kNoShift);
  d.dshift.fill(0.0);
  savsel("", LArr(), 0);
  spectradata.pobs.fill(1.0);
  spectradata.qasel.fill(false);
  if (h.labini) h.labini(d.na);
}
