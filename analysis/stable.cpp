// Stereospecific assignment table: swap state of each diastereotopic pair in
// every selected structure, the majority, the target-function gap, and the
// assignments made from it.
#include "model/needs.h"
#include "analysis/stable.h"

#include <algorithm>
#include <string>

#include "analysis/hbonds.h"
#include "analysis/tfhooks.h"
#include "files/textio.h"
#include "mervol/messages.h"

namespace {

// Atom a keeps its input assignment in slot s when the slot's atom map gives
// a itself.
bool swapped(int a, int s) {
  const Telvadata& d = telvadata;
  return d.ias(s * d.na + a) != a;
}

std::string pairline(int a, double gap, int agree, const std::string& marks,
                     const std::string& state) {
  const Telvadata& d = telvadata;
  using textio::fmta;
  const int r = d.iar(a);
  std::string line = textio::fmti(d.ir(r), 4) + "  " + fmta(d.rnam(r), 5) + "  " + fmta(d.anam(a), 5) + " " +
                     fmta(d.anam(std::abs(d.iap(a))), 5);
  textio::addcol(line, textio::fmtfw(gap, 10, 4));
  textio::addcol(line, textio::fmtiw(agree, 4));
  return line + " " + marks + " " + state;
}

}  // namespace

void stable(const LArr& mask, int& structures, double gap, bool apply) {
  Telvadata& d = telvadata;
  const TfHooks& h = tfhooks();
  if (d.nsstr == 0) {
    errmsg(nostructures());
    return;
  }
  structures = std::min(structures, d.nsstr);
  // The headings come with the first pair listed: over no pair only the
  // count is shown.
  bool headed = false;
  auto heading = [&] {
    if (headed) return;
    headed = true;
    putlin(2, "@/Atoms with consistent swapping in " + intp(structures) + " or more structures:");
    // Header and marks grow with the ensemble: every selected structure
    // gets its column.
    putlin(2, strp(markheader(std::string(27, ' ') + " TF gap   #", d.nsstr, 0)));
  };
  if (h.swapup) h.swapup();
  LArr swap, listed;
  swap.alloc(d.na);
  listed.alloc(d.na);
  int nlisted = 0;
  for (int k = 1; k <= d.naswap; ++k) {
    const int a = d.iaswap(k);
    if (a < 1 || a > d.na || !mask(a)) continue;
    std::string marks(size_t(d.nsstr), '-');
    int w = 0;
    for (int j = 1; j <= d.nsstr; ++j)
      if (swapped(a, d.isstr(j))) marks[size_t(j - 1)] = '*', ++w;
    const int agree = std::max(d.nsstr - w, w);
    if (agree < structures || d.tfdiff(k) < gap) continue;
    ++nlisted;
    std::string state;
    if (apply) {
      listed(a) = true;
      swap(a) = w >= structures;
      state = swap(a) ? "swapped" : "as input";
    }
    heading();
    putlin(2, strp(pairline(a, d.tfdiff(k), agree, marks, state)));
  }
  // The count stands apart from a table above it, and alone without one.
  const std::string apart = headed ? "@/" : "";
  if (!apply) {
    putlin(2, apart + plural(nlisted, "stereo pair") + " listed.");
    return;
  }
  if (h.swacon) h.swacon(swap);
  if (h.seliap) h.seliap(listed);
  for (int a = 1; a <= d.na; ++a)
    if (listed(a) && d.iapg(a) > 0) d.iap(a) = -d.iap(a), d.iapg(a) = -d.iapg(a);
  putlin(2, apart + plural(nlisted, "stereo pair") + " assigned.");
}
