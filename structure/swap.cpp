// Stereospecific swapping during a structure calculation: the pairs under
// test with their restraint heads (iniswa), the test that keeps the lower
// target function (setswa) and its per-structure form (swapup).
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "mervol/messages.h"
#include "model/telvadata.h"
#include "structure/stereoswap.h"
#include "structure/target.h"

namespace {

// Decides for each stereo pair under test whether exchanging its atoms in the map ias lowers the
// target function. buildlists collects the pairs and the restraint heads touching them; setswa
// toggles one pair at a time and calls fcn with jaswap set, which confines the distance terms to
// those heads. swapup repeats this for the selected structures and stores their maps. The lists
// hold positions in the current restraint list and are valid only with it.
constexpr double kMinWeight = double(1e-8f);
constexpr double kKeep = double(0.9999f);
constexpr double kUntested = double(1e20f);

template <class T>
void fresh(DArr<T>& a, int n) {
  a.release();
  try {
    a.alloc(std::max(n, 1));
  } catch (const std::bad_alloc&) {
    aloerr("setswa.f", __LINE__);
  }
}

void mark(std::vector<char>& marked, int a) {
  const auto& d = telvadata;
  if (a >= 1 && a <= d.na && d.iap1(a) > 0 && d.iapg(a) > 0) marked[d.iap1(a)] = 1;
}

void buildlists() {
  auto& d = telvadata;
  std::vector<char> marked(std::size_t(d.na) + 1, 0);
  if (std::max(d.wupl, d.wlol) > 0.0)
    for (int r = 1; r <= d.ndco; ++r)
      if (d.weidco(r) > kMinWeight) mark(marked, d.idcoa(1, r)), mark(marked, d.idcoa(2, r));
  if (d.wcco > 0.0)
    for (int r = 1; r <= d.ncco; ++r)
      if (d.weicco(r) > kMinWeight) mark(marked, d.iccoa(1, r)), mark(marked, d.iccoa(2, r));
  d.naswap = int(std::count(marked.begin(), marked.end(), 1));
  fresh(d.iaswap, d.naswap);
  fresh(d.niacsw, d.naswap + 1);
  fresh(d.tfdiff, d.naswap);
  int j = 0;
  for (int a = 1; a <= d.na; ++a)
    if (marked[a]) d.iaswap(++j) = a, d.tfdiff(j) = kUntested;
  int m0 = d.wupl > 0.0 ? 1 : d.nupl + 1;
  int m1 = d.wlol > 0.0 ? d.nlol : d.nupl;
  std::vector<int> heads;
  for (j = 1; j <= d.naswap; ++j) {
    // Pair j owns iacsw entries niacsw(j) to niacsw(j+1)-1: 3 heads, then 2, give 1, 4, 6.
    d.niacsw(j) = int(heads.size()) + 1;
    int a = d.iaswap(j), last = 0;
    for (int m = m0; m <= m1; ++m) {
      // A negative inbd leads back to the head: entry 12 with -2 belongs to head 10. last stops a
      // head with several matching entries from being listed twice.
      int h = d.inbd(m) < 0 ? m + d.inbd(m) : m;
      if (h != last && (d.iap1(d.ia1(m)) == a || d.iap1(d.ia2(m)) == a)) heads.push_back(h), last = h;
    }
  }
  d.niacsw(d.naswap + 1) = int(heads.size()) + 1;
  fresh(d.iacsw, int(heads.size()));
  for (std::size_t k = 0; k < heads.size(); ++k) d.iacsw(int(k) + 1) = heads[k];
}

void toggle(int a) {
  auto& d = telvadata;
  int r = d.iar(a);
  for (int m = d.ifira(r); m < d.ifira(r + 1); ++m)
    if (d.iap1(m) == a) d.ias(m) = d.ias(m) == m ? d.iapg(m) : m;
}

}  // namespace

void iniswa() {
  if (telvadata.iswap != 0) buildlists();
}

void setswa(int mode) {
  auto& d = telvadata;
  if (d.iswap == 0) return;
  ++d.nswa;
  int nfcn = d.nfcn;
  if (mode > 1) buildlists();
  std::vector<int> before(d.ias.data(), d.ias.data() + d.na);
  if (std::abs(mode) > 1)
    for (int i = 1; i <= d.na; ++i) d.ias(i) = i;
  int nvdw = d.nvdw, naco = d.naco;
  d.nvdw = d.nlol;
  d.naco = 0;
  std::vector<double> change(std::size_t(std::max(d.naswap, 0)), kUntested);
  for (int sweep = 1; sweep <= std::abs(mode); ++sweep) {
    int accepted = 0;
    for (int j = 1; j <= d.naswap; ++j) {
      int a = d.iaswap(j);
      double t1 = 0.0, t2 = 0.0;
      d.jaswap = j;
      fcn(t1);
      toggle(a);
      fcn(t2);
      change[j - 1] = std::fabs(t1 - t2);
      // Undoes the toggle unless it gains more than 0.01 percent: from t1 = 2.0, t2 must fall
      // below 1.9998. Equal values, including two zeros, keep the old map.
      if (t2 >= kKeep * t1)
        toggle(a);
      else
        ++accepted;
    }
    if (accepted == 0) break;
  }
  d.jaswap = 0;
  // Keeps the smallest change seen since buildlists last reset tfdiff, so in swapup it spans all
  // structures.
  for (int j = 1; j <= d.naswap; ++j) d.tfdiff(j) = std::min(d.tfdiff(j), change[j - 1]);
  d.nvdw = nvdw;
  d.naco = naco;
  d.nfcn = nfcn;
  if (inflev() < 5) return;
  for (int i = 1; i <= d.na; ++i)
    if (d.iap1(i) == i && d.ias(i) != before[i - 1])
      putlin(5, strp(d.rnam(d.iar(i))) + " " + intp(d.ir(d.iar(i))) + " " + strp(d.anam(i)) + "/" +
                    strp(d.anam(d.iapg(i))) + " swapped.");
}

void swapup() {
  auto& d = telvadata;
  if (d.nsstr == 0) return;
  const KeepCurrent keep;
  double wvdw = d.wvdw;
  d.wvdw = 0.0;
  for (int k = 1; k <= d.nsstr; ++k) {
    int s = d.isstr(k);
    copstr(s, 0);
    // Only the first structure builds the swap lists; later ones reuse them, each starting from
    // the identity map.
    inifcn(k == 1 ? 1 : 0);
    for (int a = 1; a <= d.na; ++a) d.ias(s * d.na + a) = d.ias(a);
  }
  d.wvdw = wvdw;
}
