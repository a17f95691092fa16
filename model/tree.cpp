// The torsion-angle tree: storage order with the free torsion angles first,
// rigid units, parents, residue keys and generations.
#include <algorithm>
#include <new>
#include <vector>

#include "mervol/messages.h"
#include "model/hooks.h"
#include "model/molecule.h"

namespace {

// Permutes the per-torsion fields so that the torsion stored at old(n)
// moves to storage index n.
void permute(const std::vector<int>& old) {
  auto& d = telvadata;
  int nd = d.nd;
  SArr dnam = d.dnam, dnaml = d.dnaml;
  RArr dval0 = d.dval0, dinvbl = d.dinvbl;
  IArr ida = d.ida, lda = d.lda, idr = d.idr, idsym = d.idsym;
  std::vector<double> dval(nd + 1);
  bool hasval = d.dval.allocated() && d.dval.ubound() >= nd;
  if (hasval)
    for (int k = 1; k <= nd; ++k) dval[k] = d.dval(k);
  bool hassym = d.idsym.allocated() && d.idsym.extent(1) >= nd;
  for (int n = 1; n <= nd; ++n) {
    int o = old[n];
    d.dnam(n) = dnam(o), d.dnaml(n) = dnaml(o), d.dval0(n) = dval0(o), d.dinvbl(n) = dinvbl(o);
    for (int m = 1; m <= 4; ++m) d.ida(m, n) = ida(m, o);
    d.lda(n) = lda(o), d.idr(n) = idr(o);
    if (hasval) d.dval(n) = dval[o];
    if (hassym)
      for (int m = 1; m <= d.idsym.extent(2); ++m) d.idsym(n, m) = idsym(o, m);
  }
}

void allocate_tree() {
  auto& d = telvadata;
  int nf = d.ndfree;
  try {
    d.iprev.allocb(-1, nf);
    d.idgen.alloc(nf);
    d.ndgen.alloc(std::max(nf, 1));
    d.iaunit.allocb(0, d.na);
    d.iarb.alloc(d.na);
    d.g1.allocb(1, 4, -1, nf), d.g2.allocb(1, 4, -1, nf), d.g3.allocb(1, 4, -1, nf);
    d.tinert.allocb(0, 6, 0, nf);
    d.com.allocb(1, 3, 0, nf);
  } catch (const std::bad_alloc&) {
    d.im = 1;
    aloerr("tree", __LINE__);
  }
}

void units() {
  auto& d = telvadata;
  d.iaunit.fill(-1);
  d.iprev(-1) = -2;
  for (int j = 0; j <= d.ndfree; ++j) {
    int a3 = d.ida(3, j);
    d.iprev(j) = a3 >= 0 && a3 <= d.na ? d.iaunit(a3) : -1;
    for (int a = a3 + 1; a <= std::min(d.lda(j), d.na); ++a) d.iaunit(a) = j;
  }
  // Side-chain keys lie above every residue number and apart from those of
  // every other residue: iar * nr * nr in 64 bits. Past 2,097,151 residues
  // that product would not fit; keys nr + 2 apart keep the relation there.
  const long long nr = d.nr, step = nr <= 2097151 ? nr * nr : nr + 2;
  for (int a = 1; a <= d.na; ++a) {
    d.iarb(a) = d.iar(a);
    int u = d.iaunit(a);
    if (u >= -1 && d.lda(u) <= d.na) d.iarb(a) = d.iar(a) * step;
  }
}

void generations() {
  auto& d = telvadata;
  int nf = d.ndfree;
  std::vector<int> depth(nf + 1, 0), branch(nf + 1, 0);
  for (int j = 1; j <= nf; ++j) {
    depth[j] = 0, branch[j] = j;
    int p = d.iprev(j);
    if (d.lda(j) <= d.na && p > 0) depth[j] = depth[p] + 1, branch[j] = branch[p];
  }
  std::vector<int> ord(nf);
  for (int j = 1; j <= nf; ++j) ord[j - 1] = j;
  std::stable_sort(ord.begin(), ord.end(), [&](int a, int b) {
    return depth[a] != depth[b] ? depth[a] < depth[b] : branch[a] < branch[b];
  });
  d.ndgen(1) = 0;
  for (int p = 1; p <= nf; ++p) {
    d.idgen(p) = ord[p - 1];
    d.ndgen(depth[ord[p - 1]] + 1) = p;
  }
  d.ngen = nf > 0 ? 1 + depth[ord[nf - 1]] : 0;
}

}  // namespace

bool tree(const LArr& free) {
  auto& d = telvadata;
  std::vector<int> old(d.nd + 1);
  d.ndfree = 0;
  for (int k = 1; k <= d.nd; ++k) d.ndfree += free(k) ? 1 : 0;
  int n = 0;
  for (int pass = 0; pass < 2; ++pass)
    for (int k = 1; k <= d.nd; ++k)
      if (free(k) == (pass == 0)) {
        old[++n] = d.idord(k);
        d.idord(k) = n;
      }
  permute(old);
  if (d.ndfree == 0) {
    // A sequence without rotatable torsion angles is bad input, not an
    // internal fault: report it and let the caller drop the molecule.
    errmsg("No rotatable dihedral angles.");
    return false;
  }
  allocate_tree();
  units();
  generations();
  gencor(1);
  d.iallow.release();
  if (modelhooks().griini) modelhooks().griini();
  return true;
}

bool vardis(int i, int j) {
  const auto& d = telvadata;
  int ui = d.iaunit(i), uj = d.iaunit(j);
  if (ui == uj) return false;
  if (j == d.ida(2, ui) || j == d.ida(3, ui)) return false;
  if (i == d.ida(2, uj) || i == d.ida(3, uj)) return false;
  return true;
}
