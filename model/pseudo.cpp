// Pseudo-atom maps: members, proton counts, heavy atoms and diastereotopic
// partners.
#include <algorithm>
#include <vector>

#include "mervol/messages.h"
#include "model/geometry.h"
#include "model/lookup.h"
#include "model/molecule.h"

namespace {

// Every pseudo-atom must stand for at least one atom of its own residue.
bool check_members() {
  auto& d = telvadata;
  std::vector<char> named(std::size_t(d.na) + 1, 0);
  for (int i = 1; i <= d.na; ++i) {
    int q = d.iaq(i);
    if (q >= 1 && q <= d.na && d.iar(q) == d.iar(i)) named[q] = 1;
  }
  for (int a = 1; a <= d.na; ++a)
    if (d.iael(a) == 0 && !named[a]) {
      // A library entry can cause this; it is reported as bad input.
      errmsg("@_Pseudo atom " + adescr(a) + " does not represent other atoms.");
      return false;
    }
  return true;
}

void add_member(int q, int i, int& maxq) {
  auto& d = telvadata;
  // pacorr ends as the largest distance from the pseudo-atom to a member, so it must start at 0
  // and the coordinates must exist by now.
  d.pacorr(q) = std::max(d.pacorr(q), cdist(i, q, 0));
  ++d.nqa(q);
  if (d.nqa(q) > maxq) {
    maxq = d.nqa(q);
    // The first dimension grows before the store below, as this list has just become the longest
    // so far.
    d.iqa.grow2(maxq, d.na, 0, 0);
  }
  d.iqa(d.nqa(q), q) = i;
}

void members() {
  auto& d = telvadata;
  int maxq = 0;
  for (int i = 1; i <= d.na; ++i) {
    int q = d.iaq(i);
    if (q <= 0 || d.iael(i) == 0) continue;
    add_member(q, i, maxq);
    // An atom also joins the pseudo-atom of its pseudo-atom, such as a QQ over two methyl groups;
    // nesting is followed no further.
    int q2 = d.iaq(q);
    if (q2 > 0) add_member(q2, i, maxq);
  }
  std::vector<int> first, rest;
  for (int a = 1; a <= d.na; ++a) {
    if (d.nqa(a) == 0) continue;
    first.clear(), rest.clear();
    // Members with a positive iael move to the front, otherwise in their old order, and nqa1
    // counts them.
    for (int k = 1; k <= d.nqa(a); ++k) (d.iael(d.iqa(k, a)) > 0 ? first : rest).push_back(d.iqa(k, a));
    d.nqa1(a) = int(first.size());
    first.insert(first.end(), rest.begin(), rest.end());
    for (int k = 1; k <= d.nqa(a); ++k) d.iqa(k, a) = first[k - 1];
  }
}

void protons_and_heavy_atoms() {
  auto& d = telvadata;
  for (int a = 1; a <= d.na; ++a) {
    int el = d.iael(a);
    if (el == 1) d.numpro(a) = 1;
    else if (el > 1) {
      int h = 0;
      for (int k = 1; k <= d.nbond(a); ++k) h += d.iael(d.ibond(k, a)) == 1 ? 1 : 0;
      d.numpro(a) = d.nqa(a) + h;
    } else d.numpro(a) = d.nqa(a);
  }
  for (int a = 1; a <= d.na; ++a) {
    d.iah(a) = 0;
    if (d.iael(a) == 1) d.iah(a) = d.ibond(1, a);
    else if (d.iael(a) == 0 && d.nqa(a) >= 1) d.iah(a) = d.ibond(1, d.iqa(1, a));
  }
}

void partners() {
  auto& d = telvadata;
  for (int i = 1; i <= d.na; ++i) {
    int q = d.iaq(i);
    if (q < 1) continue;
    int r = d.iar(i), j = 0, n = 0;
    for (int k = d.ifira(r); k < d.ifira(r + 1); ++k)
      if (k != i && d.iaq(k) == q) j = k, ++n;
    // A partner needs exactly one other atom under the same pseudo-atom: the three protons of a
    // methyl group give n = 2 and stay unpaired here.
    if (n != 1 || d.iah(i) < 1 || d.iah(j) < 1) continue;
    int h = d.iah(i);
    bool protons = d.iael(i) == 1 && d.iael(j) == 1 && h == d.iah(j);
    if (protons && !(d.nbond(h) == 3 && h == d.ida(3, d.iaunit(i)))) {
      d.iap(i) = j, d.iap(j) = i;
    } else if (d.iael(h) == 6 && d.iael(d.iah(j)) == 6 && d.numpro(i) == 3 && d.numpro(j) == 3) {
      // Two methyl pseudo-atoms, three protons each on its own carbon, under one further
      // pseudo-atom.
      d.iap(i) = j, d.iap(j) = i;
    }
  }
}

void groups() {
  auto& d = telvadata;
  for (int i = 1; i <= d.na; ++i) {
    if (d.ias.allocated() && i <= d.ias.ubound()) d.ias(i) = i;
    d.iapg(i) = d.iap(i);
    // Partners 12 and 13 both get 12; an atom 14 without a partner gets -14.
    d.iap1(i) = d.iap(i) != 0 ? std::min(i, d.iap(i)) : -i;
  }
  for (int i = 1; i <= d.na; ++i) {
    int p = d.iap(i);
    // The test p <= i drops unpaired atoms (p = 0) and takes a pair once, from its lower index.
    if (p <= i || d.numpro(i) != 3 || d.nqa(i) < 3 || d.nqa(p) < 3) continue;
    for (int k = 1; k <= 3; ++k) {
      int a = d.iqa(k, i), b = d.iqa(k, p);
      // Protons of paired methyl groups are matched by their place in the member lists; iap1
      // replaces the value set in the loop above, so this must run second.
      d.iapg(a) = b, d.iapg(b) = a;
      d.iap1(a) = d.iap1(b) = i;
    }
  }
}

}  // namespace

bool pseudo() {
  auto& d = telvadata;
  // add_member accumulates onto these zeros, and partners() later needs the iah and numpro derived
  // from the finished member lists.
  for (int a = 1; a <= d.na; ++a) d.pacorr(a) = 0.0, d.nqa(a) = 0, d.nqa1(a) = 0, d.iap(a) = 0;
  if (!check_members()) return false;
  members();
  protons_and_heavy_atoms();
  partners();
  groups();
  return true;
}
