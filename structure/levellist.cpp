// Restraint lists per level: the distance restraints of the current level
// expanded into real atom pairs, ambiguous restraints as contiguous runs,
// followed by the special steric pairs.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mervol/numutil.h"
#include "model/drange.h"
#include "model/lookup.h"
#include "structure/target.h"

namespace {

// The list while it is built; copied into the fields of telvadata at the end.
struct Build {
  std::vector<int> a1, a2, inbd, idco, iac, key;
  std::vector<double> bound, weight;
  IArr pairs;

  int size() const { return int(a1.size()); }
  void entry(int a, int b, double bd, double w, int line, int off) {
    a1.push_back(a), a2.push_back(b), bound.push_back(bd), weight.push_back(w);
    idco.push_back(line), inbd.push_back(off);
  }
};

bool qualifies(int k, int n, int level, const LArr& mask) {
  const auto& d = telvadata;
  for (int j = k; j < k + n; ++j) {
    int r1 = d.iar(d.idcoa(1, j)), r2 = d.iar(d.idcoa(2, j));
    if (!mask(r1) || !mask(r2) || std::abs(d.ir(r1) - d.ir(r2)) > level) return false;
  }
  return true;
}

// Appends the entries of the restraint starting at line k with n lines.
void restraint(Build& b, int k, int n) {
  const auto& d = telvadata;
  int head = b.size() + 1;
  for (int j = k; j < k + n; ++j) {
    int np = 0;
    expand(d.idcoa(1, j), d.idcoa(2, j), b.pairs, np);
    for (int m = 1; m <= np; ++m) {
      int e = b.size() + 1;
      b.entry(b.pairs(1, m), b.pairs(2, m), m == 1 ? std::fabs(d.dco(j)) : 0.0, d.weidco(j), j, head - e);
      b.inbd[head - 1] += 1;
    }
  }
  if (b.size() >= head) {
    b.iac.push_back(head);
    b.key.push_back(b.inbd[head - 1]);
  }
}

// One pass over the restraint lines of one sign; returns the number of
// single-entry restraints it added. The pass's part of iac is sorted by the
// number of entries, so single-entry restraints come first.
int pass(Build& b, bool upper, int level, double wkind, const LArr& mask) {
  const auto& d = telvadata;
  if (level < 0 || wkind <= 0.0 || d.ndco <= 0) return 0;
  std::size_t first = b.iac.size();
  for (int k = 1; k <= d.ndco; ++k) {
    if ((d.dco(k) > 0.0) != upper || d.indco(k) <= 0 || !d.dcosel(k)) continue;
    int n = std::min(d.indco(k), d.ndco - k + 1);
    if (qualifies(k, n, level, mask)) restraint(b, k, n);
  }
  int cnt = int(b.iac.size() - first);
  if (cnt > 1) isort(b.key.data() + first, b.iac.data() + first, cnt, true);
  int singles = 0;
  for (std::size_t i = first; i < b.iac.size(); ++i) singles += b.key[i] == 1;
  return singles;
}

template <class T, class A>
void store(A& arr, const std::vector<T>& v) {
  arr.release();
  if (!v.empty()) {
    arr.allocraw(int(v.size()));
    std::copy(v.begin(), v.end(), arr.data());
  }
}

}  // namespace

void setdco(int lu, int ll, int lv, const LArr& mask) {
  auto& d = telvadata;
  Build b;
  int s = pass(b, true, lu, d.wupl, mask);
  d.nupl = b.size(), d.mupl = int(b.iac.size()), d.mupl1 = s;
  s = pass(b, false, ll, d.wlol, mask);
  d.nlol = b.size(), d.mlol = int(b.iac.size()), d.mlol1 = d.mupl + s;
  if (lv >= 0 && d.wvdw > 0.0) {
    int n = lv == 0 ? d.nsvw0 : d.nsvw;
    for (int i = 1; i <= n; ++i) {
      int a = d.isvwa(1, i), c = d.isvwa(2, i);
      if (mask(d.iar(a)) && mask(d.iar(c))) b.entry(a, c, d.svw(i), 0.0, 0, 0);
    }
  }
  for (int e = 0; e < b.size(); ++e) sorta(b.a1[e], b.a2[e]);
  b.inbd.resize(d.nlol), b.idco.resize(d.nlol);
  std::vector<double> b2(b.bound.size());
  for (std::size_t e = 0; e < b2.size(); ++e) b2[e] = b.bound[e] * b.bound[e];
  store(d.ia1, b.a1), store(d.ia2, b.a2), store(d.bound, b.bound), store(d.bound2, b2);
  store(d.weight, b.weight), store(d.inbd, b.inbd), store(d.idco, b.idco), store(d.iac, b.iac);
  d.nvdws = d.nvdw = b.size();
}

void setlev() {
  auto& d = telvadata;
  LArr all;
  all.alloc(std::max(d.nr, 1));
  all.fill(true);
  setdco(d.level, d.level, d.level, all);
  d.irvdw = d.level;
}
