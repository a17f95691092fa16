// Registration of the structure-calculation services that the structure
// analysis and the system functions call (analysis/tfhooks.h).
#include <algorithm>

#include "analysis/tfhooks.h"
#include "structure/griddata.h"
#include "structure/grisearch.h"
#include "structure/stereoswap.h"
#include "structure/target.h"

namespace {

// Fills the table returned by tfhooks() with function pointers and with addresses of griddata
// members, so that its users see the live values. Two adapters hand out interval and pair lists as
// standard containers instead of AngInt and IArr.
int intervals(const double* t, const bool* flags, int n, double gap, double margin,
              std::vector<std::pair<double, double>>& iv) {
  std::vector<AngInt> a;
  const int count = grtoin(t, flags, n, gap, margin, a);
  iv.clear();
  for (const AngInt& x : a) iv.emplace_back(x.lo, x.hi);
  return count;
}

void pairs(std::vector<int>& atoms) {
  IArr list;
  // Keeps the list allocated even when nfa is 0; only the first n entries are handed on.
  list.alloc(std::max(griddata.nfa, 1));
  int n = 0;
  spairs(list, n);
  atoms.assign(list.data(), list.data() + n);
}

}  // namespace

void reganahooks() {
  TfHooks& h = tfhooks();
  h.swapup = swapup;
  h.inifcn = inifcn;
  h.fcn = fcn;
  h.seliap = seliap;
  h.swacon = swacon;
  h.nconf = &griddata.nconf;
  h.ftfmin = &griddata.ftfmin;
  h.ftfmax = &griddata.ftfmax;
  h.allow = &griddata.allow;
  h.grtoin = intervals;
  h.spairs = pairs;
}
