// The systematic grid search: pruned enumeration of the fragment torsions over
// all combinations of stereospecific swaps, and the pairs it swaps.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "mervol/messages.h"
#include "mervol/sysos.h"
#include "model/molecule.h"
#include "structure/grisearch.h"

void spairs(IArr& ipair, int& npair) {
  const auto& d = telvadata;
  const auto& g = griddata;
  npair = 0;
  for (int k = 1; k <= g.nfa; ++k) {
    const int a = g.ifa(k), p = d.iap(a);
    if (p <= 0 || a >= p) continue;
    bool used = false;
    for (int j = 1; j <= d.ncco && !used; ++j) {
      int b = d.ias(d.iccoa(1, j)), c = d.ias(d.iccoa(2, j));
      used = b == a || b == p || c == a || c == p;
    }
    for (int r = 1; r <= d.nlol && !used; ++r) {
      int b = g.ifa(d.ia1(r)), c = g.ifa(d.ia2(r));
      used = b == a || b == p || c == a || c == p;
    }
    if (used) ipair(++npair) = a;
  }
}

long long grinodes = 0;

namespace {

struct Search {
  double tfcut;
  IArr idep, lupl, llol, lvdw, iord, nval, icount, ipair;
  RArr xref, xfrag, angval, anggrd, tfgrid, tfpart;
  LArr ifound, hit;  // hit: packed value index in an accepted conformation
  std::vector<double> nv;  // values per level

  double total() const {
    double t = 1.0;
    for (int l = 1; l <= griddata.nfl; ++l) t *= nv[l];
    return t;
  }
  double tested() const {
    const int nfl = griddata.nfl;
    if (nfl < 1) return 0.0;
    double s = icount(1), prod = nv[1];
    for (int l = 2; l <= nfl; ++l) s += (icount(l) - 1) * prod, prod *= nv[l];
    return s;
  }
  // Counter lines and the question; false when the user ends the search.
  bool interrupted() {
    const auto& g = griddata;
    std::string line = "@/Counters:";
    char buf[64];
    for (int l = g.nfl; l >= 1; --l) {
      std::snprintf(buf, sizeof buf, "%4d/%2d", icount(l), int(nv[l]));
      line += buf;
    }
    putlin(1, line);
    double tot = total(), tst = tested();
    std::snprintf(buf, sizeof buf, "%8d; tested:%12.0f%12.0f.%8.3f", g.nconf, tst, tot,
                  tot > 0.0 ? 100.0 * tst / tot : 0.0);
    putlin(1, std::string("Conformations:") + buf + "%");
    std::cout << "Continue (y)?" << std::endl;
    std::string reply;
    // End of input counts as a refusal.
    const bool got = bool(std::getline(std::cin, reply));
    if (reply.size() > 250) reply.resize(250);
    if (!reply.empty() && reply.back() == '\r') reply.pop_back();
    if (got && (reply == "y" || reply.find_first_not_of(' ') == std::string::npos)) {
      usignl(2);
      return true;
    }
    putlin(5, "Interrupted in GRIDS");
    return false;
  }
};

// Runs the enumeration of one swap combination; false when stopped.
bool enumerate(Search& s, double t0) {
  auto& g = griddata;
  const int nfl = g.nfl;
  const double tfcut = s.tfcut;
  for (int l = 1; l < nfl; ++l) s.icount(l) = int(s.nv[l]);
  if (nfl >= 1) s.icount(nfl) = 0;
  s.tfpart(nfl + 1) = 0.0;
  const int tlev = std::min(nfl, 4);
  const double tot = s.total();
  for (;;) {
    int L = 1;
    while (L <= nfl && s.icount(L) >= s.nv[L]) ++L;
    if (L > nfl) return true;
    if (L >= tlev && g.gritim > 0.0) {
      double e = timnow() - t0;
      if (e > 0.05 * g.gritim) {
        double f = s.tested() / tot;
        if (e > g.gritim * std::sqrt(f)) {
          wrnmsg("Grid search stopped: " + realf(e, 0, 1) + " s CPU time for " +
                 realf(100.0 * f, 0, 1) + "%" + " of grid search.");
          return false;
        }
      }
    }
    s.icount(L) += 1;
    int l = L;
    for (;;) {
      const int ic = s.icount(l);
      ++grinodes;
      double tp = s.tfpart(l + 1) + s.tfgrid(ic, l);
      s.tfpart(l) = tp;
      if (havint() && !s.interrupted()) return false;
      if (tp > tfcut) break;
      for (int k = s.idep(2, l); k >= s.idep(1, l); --k)
        rotat(k, s.xfrag, s.angval(ic, g.ifdord(k)));
      if (l < nfl) {
        tfadd(l, s.xfrag, s.idep(1, l), s.lupl, s.llol, s.lvdw, s.iord, tfcut, s.tfpart(l));
        if (s.tfpart(l) > tfcut) break;
      }
      if (l > 1) {
        --l;
        s.icount(l) = 1;
        continue;
      }
      g.nconf += 1;
      g.ftfmin = std::min(g.ftfmin, s.tfpart(1));
      g.ftfmax = std::max(g.ftfmax, s.tfpart(1));
      // The grid points of the packed values are marked once per combination.
      for (int m = 1; m <= nfl; ++m)
        for (int k = s.idep(1, m); k <= s.idep(2, m); ++k) s.hit(s.icount(m), g.ifdord(k)) = true;
      break;
    }
  }
}

// Runs every swap combination; false when the search ends without a result.
bool combinations(Search& s, bool test) {
  auto& d = telvadata;
  auto& g = griddata;
  const double step = 2.0 * M_PI / g.ngstep;
  int npair = 0;
  spairs(s.ipair, npair);
  // More than 30 pairs would overflow the combination count: refuse the search.
  const bool toomany = npair > 30;
  const long long ncomb = toomany ? 1 : 1LL << npair;
  for (long long c = 0; c < ncomb; ++c) {
    for (int a = 1; a <= d.na; ++a)
      for (int x = 1; x <= 3; ++x) s.xref(x, a) = d.coo(x, a);
    for (int k = 1; k <= npair; ++k) {
      if (!((c >> (k - 1)) & 1)) continue;
      int a = s.ipair(k), p = d.iap(a);
      for (int x = 1; x <= 3; ++x) std::swap(s.xref(x, a), s.xref(x, p));
    }
    if (!dihgrd(step, s.tfcut, s.xref, s.xfrag, s.idep, s.lupl, s.llol, s.lvdw, s.nval,
                s.angval, s.anggrd, s.tfgrid, s.iord))
      return false;
    sortdi(s.lupl, s.llol, s.lvdw, s.iord, s.idep);
    for (int l = 1; l <= g.nfl; ++l) s.nv[l] = s.nval(g.ifdord(s.idep(1, l)));
    double tot = s.total();
    if (toomany) tot *= std::pow(2.0, npair);
    if (test || toomany || tot > g.gripts) {
      wrnmsg("Grid search not started, " + reale(tot, 0, 3) + " steps expected.");
      return false;
    }
    int empty = 0;
    for (int t = 1; t <= g.nfd && !empty; ++t)
      if (s.nval(t) == 0) empty = t;
    if (empty) {
      int u = g.ifd(empty), r = d.idr(u);
      putlin(3, "No allowed conformations for " + d.dnam(u) + " of " + d.rnam(r) + " " +
                    intp(d.ir(r)) + ".");
      continue;
    }
    s.hit.fill(false);
    if (!enumerate(s, timnow())) return false;
    for (int t = 1; t <= g.nfd; ++t)
      for (int i = 1; i <= s.nval(t); ++i) {
        if (!s.hit(i, t)) continue;
        const double a = s.angval(i, t);
        for (int j = 1; j <= g.ngstep; ++j)
          if (std::fabs(a - s.anggrd(j, t)) < 0.001) s.ifound(j, t) = true;
      }
  }
  return true;
}

}  // namespace

void grisea(double tfcut, bool test) {
  auto& d = telvadata;
  auto& g = griddata;
  std::vector<double> dsave(std::size_t(d.ndfree) + 1);
  for (int k = 1; k <= d.ndfree; ++k) dsave[k] = d.dval(k), d.dval(k) = 0.0;
  gener();
  for (int r = 1; r <= d.nvdw; ++r) {
    double b = d.bound(r);
    if (tfcut <= 0.0)
      b = std::max(0.0, r <= d.nupl ? b + g.soft[0] : r <= d.nlol ? b - g.soft[1] : b - g.soft[2]);
    d.bound2(r) = b * b;
  }
  Search s;
  s.tfcut = tfcut;
  sortdd(s.idep);
  const int nfd = g.nfd, nfl = g.nfl, ns = g.ngstep;
  s.lupl.allocb(0, nfl), s.llol.allocb(0, nfl), s.lvdw.allocb(0, nfl);
  s.iord.alloc(std::max(d.nvdw, 1));
  s.nval.alloc(std::max(nfd, 1)), s.icount.alloc(std::max(nfl, 1));
  s.ipair.alloc(std::max(g.nfa, 1));
  s.xref.alloc(3, std::max(d.na, 1));
  s.xfrag.alloc(3, std::max(g.nfa, 1), nfd + 1);
  s.angval.alloc(ns, std::max(nfd, 1)), s.anggrd.alloc(ns, std::max(nfd, 1));
  s.tfgrid.alloc(ns, std::max(nfl, 1));
  s.tfpart.alloc(nfl + 1);
  s.ifound.alloc(ns, std::max(nfd, 1));
  s.ifound.fill(false);
  s.hit.alloc(ns, std::max(nfd, 1));
  s.nv.assign(std::size_t(nfl) + 1, 0.0);
  g.ftfmin = 1e20, g.ftfmax = 0.0, g.nconf = 0;
  grinodes = 0;

  if (combinations(s, test)) {
    putlin(2, "Allowed conformations: " + intp(g.nconf));
    if (g.nconf > 0 && tfcut > 0.0) putlin(2, "Minimal target function value: " + realf(g.ftfmin, 0, 4));
    if (g.nconf == 0) {
      for (int t = 1; t <= nfd; ++t)
        for (int j = 1; j <= kGridN; ++j) g.allow(j, g.ifd(t)) = false;
    } else {
      const double* tmem = gridangles();
      for (int t = 1; t <= nfd; ++t)
        grtogr(s.anggrd.col(t), s.ifound.col(t), ns, kGridH, 0.5 * (2.0 * M_PI / ns), 1, tmem,
               g.allow.col(g.ifd(t)), kGridN);
    }
  } else {
    g.nconf = -1;
  }
  for (int k = 1; k <= d.ndfree; ++k) d.dval(k) = dsave[k];
  gener();
}
