// Comparison of the loaded peak lists with the reference peak list (action
// compare of the shift-list command). The peaks of peak list 1 are the reference.
// A peak with several assignments is stored as several lines that repeat its
// position; only its head line takes part, so that every peak counts once.
#include <cmath>
#include <vector>

#include "mervol/messages.h"
#include "model/telvadata.h"
#include "peaks/consol.h"

namespace {

// Same position within the tolerances, in the dimensions of p's list; peaks
// of one list never match. Reports lists of different dimension counts.
bool matches(int p, int q) {
  const Telvadata& d = telvadata;
  if (d.ipkl(p) == d.ipkl(q)) return false;
  const int n = d.ndim(d.ipkl(p));
  if (n != d.ndim(d.ipkl(q))) errmsg("Dimensionality mismatch between reference list and peak list.");
  for (int k = 1; k <= std::min(n, 4); ++k)
    if (!(std::abs(d.ppm(k, p) - d.ppm(k, q)) <= d.tolppm[k - 1])) return false;
  return true;
}

}  // namespace

void compare() {
  const Telvadata& d = telvadata;
  const int np = d.npeaks;
  std::vector<char> ref(size_t(np) + 1, 0), matched(ref), grouped(ref), repr(ref);
  std::vector<int> count(size_t(np) + 1, 0);
  int nref = 0;
  // Continuation lines count as matched already: they are neither compared
  // nor counted.
  for (int p = 1; p <= np; ++p) {
    if (d.inpk(p) < 1) {
      matched[size_t(p)] = 1;
      continue;
    }
    ref[size_t(p)] = d.ipkl(p) == 1, nref += ref[size_t(p)];
  }
  if (nref == 0) wrnmsg("No reference peak list present.");
  for (int r = 1; r <= np; ++r) {
    if (!ref[size_t(r)]) continue;
    int n = 0;
    for (int p = 1; p <= np; ++p)
      if (d.inpk(p) >= 1 && matches(r, p)) ++n, matched[size_t(p)] = 1;
    count[size_t(r)] = 1 + n;
    putlin(3, "Peak number  " + intp(d.npk(r)) + " in Reference Peak list  " + intp(d.ipkl(r)) + " found " +
                  intp(count[size_t(r)]) + " times.");
  }
  for (int p = 1; p <= np; ++p) {
    if (matched[size_t(p)] || ref[size_t(p)]) continue;
    if (!grouped[size_t(p)]) repr[size_t(p)] = 1, ref[size_t(p)] = 1;
    int n = 0;
    for (int q = 1; q <= np; ++q) {
      if (d.ipkl(q) == d.ipkl(p) || d.inpk(q) < 1) continue;
      if (matches(p, q) && !matched[size_t(q)] && !ref[size_t(q)]) ++n, grouped[size_t(q)] = 1;
    }
    if (!repr[size_t(p)]) continue;
    count[size_t(p)] = 1 + n;
    putlin(3, "*******************************");
    putlin(3, "Peaks not present in reference peak list: ");
    putlin(3, "Peak number  " + intp(d.npk(p)) + " in Peak list  " + intp(d.ipkl(p)) + " found " +
                  intp(count[size_t(p)]) + " times.");
  }
  int inall = 0, onlyref = 0, notref = 0;
  for (int p = 1; p <= np; ++p) {
    inall += count[size_t(p)] > 1;
    onlyref += ref[size_t(p)] && !repr[size_t(p)] && count[size_t(p)] == 1;
    notref += repr[size_t(p)];
  }
  putlin(3, "TABLE");
  putlin(3, "Peaks in reference list: " + intp(nref));
  putlin(3, "Peaks in all lists: " + intp(inall));
  putlin(3, "Peaks only in reference list: " + intp(onlyref));
  putlin(3, "Peaks not in reference list: " + intp(notref));
  putlin(3, "END");
}
