// Diastereotopic pairs as units of an atom selection (`seliap`) and the
// permanent exchange of selected pairs in shifts and restraints (`swacon`).
#include "structure/stereoswap.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "mervol/messages.h"

void seliap(LArr& flags) {
  const Telvadata& d = telvadata;
  // The group key is the index of the representative atom, so one flag per
  // atom index suffices.
  std::vector<char> group(d.na + 1, 0);
  for (int a = 1; a <= d.na; ++a)
    if (d.iap1(a) > 0 && flags(a)) group[d.iap1(a)] = 1;
  for (int a = 1; a <= d.na; ++a) flags(a) = d.iap1(a) > 0 && group[d.iap1(a)];
}

namespace {

void swapshifts(int i, int j) {
  Telvadata& d = telvadata;
  if (i < 1 || j < 1 || i == j || !d.iprot.allocated()) return;
  for (int l = 1; l <= d.iprot.extent(2); ++l) {
    std::swap(d.iprot(i, l), d.iprot(j, l));
    std::swap(d.shift(i, l), d.shift(j, l));
    std::swap(d.dshift(i, l), d.dshift(j, l));
  }
}

void swapatoms(IArr& atoms, int n, const LArr& work) {
  const Telvadata& d = telvadata;
  for (int r = 1; r <= n; ++r)
    for (int k = 1; k <= 2; ++k) {
      int a = atoms(k, r);
      if (a >= 1 && a <= d.na && work(a)) atoms(k, r) = std::abs(d.iapg(a));
    }
}

}  // namespace

void swacon(const LArr& flags) {
  Telvadata& d = telvadata;
  LArr work;
  work.alloc(d.na);
  for (int a = 1; a <= d.na; ++a) work(a) = flags(a);
  seliap(work);
  int n = 0;
  for (int i = 1; i <= d.na; ++i) {
    if (d.iap1(i) != i || !work(i)) continue;
    int j = std::abs(d.iapg(i));
    swapshifts(i, j);
    swapshifts(d.iah(i), d.iah(j));
    ++n;
    if (inflev() >= 5)
      putlin(5, strp(d.rnam(d.iar(i))) + " " + intp(d.ir(d.iar(i))) + " " + strp(d.anam(i)) + "/" +
                    strp(d.anam(j)) + " swapped.");
  }
  swapatoms(d.idcoa, d.ndco, work);
  swapatoms(d.iccoa, d.ncco, work);
  if (inflev() >= 5) putlin(5, plural(n, "stereospecific assignment") + " swapped.");
}
