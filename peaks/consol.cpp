// Shift consolidation over peak lists (actions consolidate and assign): the
// observations per atom, their density clusters, acceptance and the writing
// of shift list 1 and of the single shift values.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "mervol/messages.h"
#include "model/telvadata.h"
#include "peaks/consol.h"
#include "peaks/consolkernel.h"
#include "peaks/consolwork.h"
#include "peaks/shiftops.h"

namespace {

constexpr double kBig = 1e10;  // a value at or above it is no observation

// Observation tables and the work data; their storage is kept between calls.
struct Tables {
  std::vector<double> ppmu, weiu;
  std::vector<int> ifirstu;
  std::vector<int> indx;
  std::vector<double> sv, sw;
  std::vector<int> sk;
  consolk::Grid grid;
  std::vector<char> flag;
  ConsolWork w;
};
Tables tab;

void add(ConsolWork& w, double v, double wt, int a) {
  w.ppma.push_back(v), w.weip.push_back(wt), w.key.push_back(a);
}
void aside(double v, double wt) { tab.ppmu.push_back(v), tab.weiu.push_back(wt); }

// Sorts entries from .. end of the value table ascending by value.
void sortvalues(ConsolWork& w, int from, int end) {
  if (end - from < 2) return;
  auto& ix = tab.indx;
  ix.resize(size_t(end - from));
  std::iota(ix.begin(), ix.end(), from);
  std::stable_sort(ix.begin(), ix.end(), [&](int i, int j) { return w.ppma[size_t(i)] < w.ppma[size_t(j)]; });
  tab.sv.clear(), tab.sw.clear();
  for (int i : ix) tab.sv.push_back(w.ppma[size_t(i)]), tab.sw.push_back(w.weip[size_t(i)]);
  std::copy(tab.sv.begin(), tab.sv.end(), w.ppma.begin() + from);
  std::copy(tab.sw.begin(), tab.sw.end(), w.weip.begin() + from);
}

void tolerances(ConsolWork& w) {
  const Telvadata& d = telvadata;
  for (int a = 1; a <= d.na; ++a) w.tolat[size_t(a)] = d.iael(a) > 1 ? d.tolppm[2] : d.tolppm[0];
}

// Open diastereotopic pairs, and the heavy atoms that carry their members.
void partners(ConsolWork& w) {
  const Telvadata& d = telvadata;
  for (int a = 1; a <= d.na; ++a) w.ipartn[size_t(a)] = std::max(d.iap(a), 0);
  for (int b = 1; b <= d.na; ++b)
    if (d.iap(b) > 0 && d.iah(b) > 0) w.ipartn[size_t(d.iah(b))] = d.iah(d.iap(b));
  for (int a = 1; a <= d.na; ++a)
    if (w.ipartn[size_t(a)] == a) w.ipartn[size_t(a)] = 0;
}

void fromlists(ConsolWork& w, int a) {
  const Telvadata& d = telvadata;
  const int p = w.ipartn[size_t(a)];
  const int lists = std::min(d.npkl, d.iprot.extent(2));
  for (int l = 1; l <= lists; ++l) {
    if (w.iprotn[size_t(a)] == 0 && d.iprot(a, l) > 0) w.iprotn[size_t(a)] = d.iprot(a, l);
    if (p == 0) {
      if (d.iprot(a, l) > 0 && d.shift(a, l) < kBig) add(w, d.shift(a, l), 1.0, a);
    } else if (d.iprot(a, l) > 0 && d.iprot(p, l) > 0) {
      double v = a < p ? std::min(d.shift(a, l), d.shift(p, l)) : std::max(d.shift(a, l), d.shift(p, l));
      if (v < kBig) add(w, v, 1.0, a);
    } else if (p > a) {
      int m = d.iprot(a, l) > 0 ? a : d.iprot(p, l) > 0 ? p : 0;
      if (m > 0 && d.shift(m, l) < kBig) aside(d.shift(m, l), 1.0);
    }
  }
}

// The atoms of the peak dimensions in internal order.
int dimatom(int dim, int p) {
  const Telvadata& d = telvadata;
  auto heavy = [&](int a) { return a >= 1 && a <= d.na ? d.iah(a) : 0; };
  switch (dim) {
    case 1: return d.ipa(1, p);
    case 2: return d.ipa(2, p);
    case 3: return heavy(d.ipa(2, p));
    default: return heavy(d.ipa(1, p));
  }
}

// Per atom, the (peak, dimension) places of the assigned peaks, in peak order.
struct Places {
  std::vector<int> first, peak, dim;
  void build() {
    const Telvadata& d = telvadata;
    std::vector<int> cnt(size_t(d.na) + 2, 0);
    auto each = [&](auto&& f) {
      for (int p = 1; p <= d.npeaks; ++p) {
        if (d.ipa(1, p) <= 0 || d.ipa(2, p) <= 0) continue;
        int nd = std::clamp(d.ndim(d.ipkl(p)), 0, 4);
        for (int k = 1; k <= nd; ++k) {
          int b = dimatom(k, p);
          if (b >= 1 && b <= d.na) f(b, p, k);
        }
      }
    };
    each([&](int b, int, int) { ++cnt[size_t(b)]; });
    first.assign(size_t(d.na) + 2, 0);
    for (int a = 1; a <= d.na; ++a) first[size_t(a + 1)] = first[size_t(a)] + cnt[size_t(a)];
    peak.resize(size_t(first[size_t(d.na + 1)])), dim.resize(peak.size());
    std::vector<int> at(first.begin(), first.end());
    each([&](int b, int p, int k) {
      int i = at[size_t(b)]++;
      peak[size_t(i)] = p, dim[size_t(i)] = k;
    });
  }
};
Places places;

// The other proton dimension of a peak dimension.
int otherdim(int dim) { return dim == 1 || dim == 3 ? 2 : 1; }

void frompeaks(ConsolWork& w, int a) {
  const Telvadata& d = telvadata;
  const int pa = w.ipartn[size_t(a)];
  for (int i = places.first[size_t(a)]; i < places.first[size_t(a + 1)]; ++i) {
    const int p = places.peak[size_t(i)], k = places.dim[size_t(i)];
    if (!d.psel(p) || d.ipa(1, p) == d.ipa(2, p)) continue;
    if (pa == 0) {
      add(w, d.ppm(k, p), d.qf(p), a);
    } else {
      const int od = otherdim(k), o = dimatom(od, p);
      const int op = o >= 1 && o <= d.na ? w.ipartn[size_t(o)] : 0;
      int twin = 0;
      for (int j = places.first[size_t(pa)]; j < places.first[size_t(pa + 1)]; ++j) {
        const int q = places.peak[size_t(j)];
        if (places.dim[size_t(j)] != k || d.ipkl(q) != d.ipkl(p)) continue;
        const int oq = dimatom(od, q);
        if (oq == o || (op != 0 && oq == op)) twin = q;
      }
      if (twin > 0) {
        double u = d.ppm(k, p), v = d.ppm(k, twin);
        add(w, pa > a ? std::min(u, v) : std::max(u, v), d.qf(p), a);
      } else {
        aside(d.ppm(k, p), d.qf(p));
      }
    }
    const int l = d.ipkl(p);
    if (w.iprotn[size_t(a)] == 0 && l <= d.iprot.extent(2) && d.iprot(a, l) > 0) w.iprotn[size_t(a)] = d.iprot(a, l);
  }
}

// Step 3: the value table and the values set aside, atom by atom.
void observations(const DArr<bool>& mask, int mode, ConsolWork& w) {
  const Telvadata& d = telvadata;
  w.ppma.clear(), w.weip.clear(), w.key.clear();
  tab.ppmu.clear(), tab.weiu.clear();
  if (mode == 1) places.build();
  for (int a = 1; a <= d.na; ++a) {
    w.ifirst[size_t(a)] = int(w.ppma.size());
    tab.ifirstu[size_t(a)] = int(tab.ppmu.size());
    w.iprotn[size_t(a)] = 0;
    if (!mask(a)) continue;
    if (mode == 0) fromlists(w, a);
    else frompeaks(w, a);
    sortvalues(w, w.ifirst[size_t(a)], int(w.ppma.size()));
  }
  w.ifirst[size_t(d.na + 1)] = int(w.ppma.size());
  tab.ifirstu[size_t(d.na + 1)] = int(tab.ppmu.size());
}

// Step 5: a value seen for one member of an open pair joins the member whose
// own values it continues.
void attribute(ConsolWork& w) {
  const Telvadata& d = telvadata;
  auto own = [&](int a) { return w.ifirst[size_t(a + 1)] - w.ifirst[size_t(a)]; };
  for (int a = 1; a <= d.na; ++a) {
    const int p = w.ipartn[size_t(a)];
    if (p <= 0) continue;
    for (int i = tab.ifirstu[size_t(a)]; i < tab.ifirstu[size_t(a + 1)]; ++i) {
      const double x = tab.ppmu[size_t(i)];
      int to = a;
      if (own(a) > 0 && own(p) > 0) {
        const int lo = std::min(a, p), hi = std::max(a, p);
        const double top = w.ppma[size_t(w.ifirst[size_t(lo + 1)] - 1)], bottom = w.ppma[size_t(w.ifirst[size_t(hi)])];
        to = std::min(x - top, x - bottom) < 0 || std::abs(x - top) <= std::abs(x - bottom) ? lo : hi;
      }
      add(w, x, tab.weiu[size_t(i)], to);
    }
  }
}

// Step 6: the value table ordered by atom and, within an atom, by value.
void regroup(ConsolWork& w) {
  const Telvadata& d = telvadata;
  auto& ix = tab.indx;
  ix.resize(w.ppma.size());
  std::iota(ix.begin(), ix.end(), 0);
  std::stable_sort(ix.begin(), ix.end(), [&](int i, int j) {
    if (w.key[size_t(i)] != w.key[size_t(j)]) return w.key[size_t(i)] < w.key[size_t(j)];
    return w.ppma[size_t(i)] < w.ppma[size_t(j)];
  });
  tab.sv.clear(), tab.sw.clear(), tab.sk.clear();
  for (int i : ix) tab.sv.push_back(w.ppma[size_t(i)]), tab.sw.push_back(w.weip[size_t(i)]), tab.sk.push_back(w.key[size_t(i)]);
  w.ppma.swap(tab.sv), w.weip.swap(tab.sw), w.key.swap(tab.sk);
  size_t j = 0;
  for (int a = 1; a <= d.na + 1; ++a) {
    while (j < w.key.size() && w.key[j] < a) ++j;
    w.ifirst[size_t(a)] = int(j);
  }
}

// Step 7: the clusters of each selected atom with observations. Atoms without
// positive total weight or with a tolerance of 0 have no density: no cluster.
void findclusters(const DArr<bool>& mask, int ambiguity, ConsolWork& w) {
  const Telvadata& d = telvadata;
  w.clpos.clear(), w.cldens.clear();
  for (int a = 1; a <= d.na; ++a) {
    const int f = w.ifirst[size_t(a)], n = w.ifirst[size_t(a + 1)] - f;
    w.clfirst[size_t(a)] = int(w.clpos.size());
    w.ncl[size_t(a)] = 0;
    double sum = 0.0;
    for (int j = f; j < f + n; ++j) sum += w.weip[size_t(j)];
    w.wtot[size_t(a)] = sum;
    const double t = w.tolat[size_t(a)];
    if (!mask(a) || n == 0 || !(sum > 0.0) || !(t > 0.0) || ambiguity <= 0) continue;
    try {
      consolk::density(w.ppma.data() + f, w.weip.data() + f, n, t, sum, tab.grid);
    } catch (const std::exception&) {
      aloerr("consol", __LINE__);
    }
    w.ncl[size_t(a)] = consolk::clusters(tab.grid, t, ambiguity, tab.flag, w.clpos, w.cldens);
  }
  w.cldev.assign(w.clpos.size(), 1e20);
}

// Step 9: acceptance by concentration, extent, heavy atoms and residues.
void acceptance(const DArr<bool>& mask, double& extent, double concentration, int group, int neighbors, bool heavy,
                ConsolWork& w) {
  const Telvadata& d = telvadata;
  auto& acc = w.accept;
  for (int a = 1; a <= d.na; ++a)
    acc[size_t(a)] = mask(a) && w.ncl[size_t(a)] > 0 && w.dens(1, a) >= concentration && w.wtot[size_t(a)] >= extent;
  if (extent < 0) {
    double sum = 0.0;
    int n = 0;
    for (int a = 1; a <= d.na; ++a)
      if (acc[size_t(a)]) sum += w.wtot[size_t(a)], ++n;
    // With no atom left the mean is undefined: the cutoff shows as 0 and nobody passes.
    extent = n > 0 ? -extent * sum / n : 0.0;
    for (int a = 1; a <= d.na; ++a) acc[size_t(a)] = n > 0 && acc[size_t(a)] && w.wtot[size_t(a)] >= extent;
  }
  putlin(2, "Cutoff for extent           : " + realf(extent, 0, 2));
  std::vector<int> nokres(size_t(d.nr) + 2, 0), noknb(size_t(d.nr) + 2, 0);
  for (int r = 1; r <= d.nr; ++r)
    for (int a = d.ifira(r); a < d.ifira(r + 1); ++a) nokres[size_t(r)] += acc[size_t(a)];
  for (int r = 1; r <= d.nr; ++r)
    noknb[size_t(r)] = (r > 1 ? nokres[size_t(r - 1)] : 0) + (r < d.nr ? nokres[size_t(r + 1)] : 0);
  if (heavy) {
    std::vector<char> withh(size_t(d.na) + 1, 0);
    for (int b = 1; b <= d.na; ++b)
      if (d.iael(b) <= 1 && acc[size_t(b)] && d.iah(b) >= 1 && d.iah(b) <= d.na) withh[size_t(d.iah(b))] = 1;
    for (int a = 1; a <= d.na; ++a)
      if (d.iael(a) > 1) acc[size_t(a)] = acc[size_t(a)] && withh[size_t(a)];
    // A hydrogen or pseudo atom without heavy atom cannot pass.
    for (int b = 1; b <= d.na; ++b)
      if (d.iael(b) <= 1) acc[size_t(b)] = acc[size_t(b)] && d.iah(b) >= 1 && d.iah(b) <= d.na && acc[size_t(d.iah(b))];
  }
  for (int a = 1; a <= d.na; ++a) {
    const int r = d.iar(a);
    acc[size_t(a)] = acc[size_t(a)] && group <= nokres[size_t(r)] && neighbors <= noknb[size_t(r)];
  }
}

// Step 10: shift list 1. A written entry brings the number it has in the
// list its values came from; when another entry of list 1 holds that number
// (an entry without a shift holds its number too), it takes a free one.
void writelist(bool apply, bool applyall, bool add, const ConsolWork& w) {
  Telvadata& d = telvadata;
  Flags written(size_t(d.na) + 1, 0), held(size_t(d.na) + 1, 0);
  for (int a = 1; a <= d.na; ++a) {
    const size_t k = size_t(a);
    written[k] = (apply && w.accept[k]) || (applyall && w.ncl[k] > 0);
    held[k] = written[k] ? w.iprotn[k] == d.iprot(a, 1) : !(apply || applyall) || add;
  }
  EntryNumbers numbers(1, held);
  for (int a = 1; a <= d.na; ++a) {
    if (written[size_t(a)]) {
      int e = w.iprotn[size_t(a)];
      if (!held[size_t(a)] && e >= 1 && (e = numbers.take(e)) == 0) return;
      d.shift(a, 1) = w.pos(1, a), d.iprot(a, 1) = e, d.dshift(a, 1) = 0.0;
    } else if ((apply || applyall) && !add) {
      d.shift(a, 1) = kNoShift, d.iprot(a, 1) = -999999, d.dshift(a, 1) = 0.0;
    }
  }
}

// Step 11: the single shift values: the consolidated shift of an accepted
// atom, every cluster of any other.
void singlevalues(const ConsolWork& w) {
  Telvadata& d = telvadata;
  d.ncu = 0;
  for (int a = 1; a <= d.na; ++a) {
    const int k = w.accept[size_t(a)] ? std::min(w.ncl[size_t(a)], 1) : w.ncl[size_t(a)];
    for (int c = 1; c <= k; ++c) {
      ++d.ncu;
      d.iacu.grow(d.ncu, 5000), d.cu.grow(d.ncu, 5000), d.dcu.grow(d.ncu, 5000);
      d.iacu(d.ncu) = a, d.cu(d.ncu) = w.pos(c, a), d.dcu(d.ncu) = 0.0;
    }
  }
  d.iacu.grow(d.ncu, 0), d.cu.grow(d.ncu, 0), d.dcu.grow(d.ncu, 0);
}

void sizework(ConsolWork& w, int na) {
  const size_t n = size_t(na) + 2;
  w.tolat.assign(n, 0.0), w.wtot.assign(n, 0.0), w.refsh.assign(n, 1e20), w.inref.assign(n, 0.0);
  w.ipartn.assign(n, 0), w.iprotn.assign(n, 0), w.ifirst.assign(n, 0), w.ncl.assign(n, 0);
  w.clfirst.assign(n, 0), w.accept.assign(n, 0);
  tab.ifirstu.assign(n, 0);
}

}  // namespace

void consol(DArr<bool>& mask, int& mode, double& extent, double& concentration, int& ambiguity, int& group,
            int& neighbors, int& near, bool& apply, bool& applyall, bool& add, bool& heavy) {
  ConsolWork& w = tab.w;
  sizework(w, telvadata.na);
  tolerances(w);
  partners(w);
  observations(mask, mode, w);
  const int n = int(w.ppma.size()), nu = int(tab.ppmu.size());
  putlin(2, "Total number of shift values: " + intp(n + nu));
  if (n == 0) {
    wrnmsg("No chemical shift values to consolidate.");
    return;
  }
  attribute(w);
  regroup(w);
  findclusters(mask, ambiguity, w);
  consolref(mask, w);
  acceptance(mask, extent, concentration, group, neighbors, heavy, w);
  writelist(apply, applyall, add, w);
  singlevalues(w);
  consolreport(near, w);
}
