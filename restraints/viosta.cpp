// Structural statistics: target function and violations per restraint kind
// for every selected structure, with average, spread, extremes and cutoffs.
#include "restraints/viosta.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "files/anglerestr.h"
#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/textutil.h"
#include "model/geometry.h"
#include "model/needs.h"
#include "model/telvadata.h"
#include "orientation/oriterms.h"
#include "orientation/orisvd.h"
#include "orientation/pcsstat.h"
#include "orientation/rdcstat.h"
#include "structure/closure.h"
#include "structure/target.h"

using textio::addcol;
using textio::fmte;
using textio::fmtf;
using textio::fmtfw;
using textio::fmtiw;

namespace {

constexpr int kSteric = 3;
// The ring closures and links the program holds: the term of the target
// function beside the user's restraints, after their kinds.
constexpr int kRings = 10;
constexpr int kKinds = 10;

const char* const kLabel[kKinds + 1] = {"",
                                "     upper limits",
                                "     lower limits",
                                "    van der Waals",
                                "   torsion angles",
                                "      J-couplings",
                                "             RDCs",
                                "             PCSs",
                                "         identity",
                                "         symmetry",
                                "  rings and links"};

int activeangles() {
  const Telvadata& d = telvadata;
  int n = 0;
  for (int i = 1; i <= d.naco; ++i)
    if (d.iactyp(i) <= d.nactyp) ++n;
  return n;
}

// Running column statistics over the structures.
struct Column {
  long long isu = 0, isq = 0;
  int imi = 10000000, ima = 0;
  double ssu = 0, ssq = 0, smi = 1.0e8, sma = 0;
  double msu = 0, msq = 0, mmi = 1.0e8, mma = 0;
  void add(int i, double s, double m) {
    isu += i;
    isq += static_cast<long long>(i) * i;
    imi = std::min(imi, i);
    ima = std::max(ima, i);
    ssu += s;
    ssq += s * s;
    smi = std::min(smi, s);
    sma = std::max(sma, s);
    msu += m;
    msq += m * m;
    mmi = std::min(mmi, m);
    mma = std::max(mma, m);
  }
};

double spread(double sq, double su, double r) {
  double a = su * r;
  return std::sqrt(std::max(0.0, sq * r - a * a));
}

// Whether the ring and link term counts in the target function of some
// selected structure: one built from its torsion angles.
bool ringterm() {
  const Telvadata& d = telvadata;
  if (d.ncls <= 0) return false;
  for (int i = 1; i <= d.nsstr; ++i)
    if (d.istyp(d.isstr(i)) <= 1) return true;
  return false;
}

// Nearest integer, halves away from zero.
int nint(double x) { return static_cast<int>(std::lround(x)); }

// RDC and PCS columns and statistics need at least one record.
bool haverdc() { return ori_data.rdc_in.allocated() && ori_data.n_rdc > 0; }
bool havepcs() { return ori_data.pcs_in.allocated() && ori_data.n_pcs > 0; }

// Violation of a back-calculated coupling x outside value +/- tolerance.
double rdcviol(const rdc_record& r, double x) {
  const double lo = r.value - r.tolerance, hi = r.value + r.tolerance;
  return x < lo ? lo - x : x > hi ? x - hi : 0.0;
}

}  // namespace

std::string viocell(int ivio, double vsum, double vmax, int d1, int d2) {
  std::string cell = fmtiw(ivio, 4);
  addcol(cell, fmtfw(vsum, 7, d1));
  return addcol(cell, fmtfw(vmax, 6, d2));
}

std::string viotf(double t) {
  if (t < double(0.1f) || t > double(99999.9f)) return fmte(t, 9, 2);
  return fmtf(t, 9, 2);
}

void viosta(int mode, int significant, double del) {
  Telvadata& d = telvadata;
  // 1. The current structure is held and given back whole (each structure
  // is evaluated in slot 0); orientation terms at their full weights.
  const KeepCurrent keep;
  ori_data.max_oriw = 1;
  const bool lists = significant <= d.nsstr;
  const int p = mode == 3 ? 2 : 1;

  // 2. Kinds present, their divisors and cell layouts.
  setlev();
  const int nang = activeangles();
  OriData& o = ori_data;
  const bool rdcs = haverdc(), pcss = havepcs();
  const int nrdc = rdcs ? o.n_rdc : 0, npcs = pcss ? o.n_pcs : 0;
  // Distance averages run over restraints (mupl, mlol - mupl), not over the
  // atom pairs of the pair list (nupl, nlol - nupl): a violation is taken
  // once per restraint, from the r^-6 sum of its assignments and pseudo-atom
  // pairs, so an ambiguous restraint counts once.
  const int count[kKinds + 1] = {0, d.mupl, d.mlol - d.mupl, 1, nang, d.ncco, nrdc, npcs, d.nide, d.nsyd, d.ncls};
  const bool present[kKinds + 1] = {false,      d.nupl > 0, d.nlol > d.nupl, d.nvdws > d.nlol,
                                    nang > 0,   d.ncco > 0, rdcs,            pcss,
                                    d.nide > 0, d.nsyd > 0, ringterm()};
  double cut[kKinds + 1] = {0.0};
  for (int c = 1; c <= 9; ++c) cut[c] = d.cut[c - 1];
  cut[kRings] = kClsCut;
  std::vector<int> ityp;
  double ncon[kKinds + 1];
  int d1[kKinds + 1], d2[kKinds + 1];
  for (int c = 1; c <= kKinds; ++c) {
    if (present[c]) ityp.push_back(c);
    ncon[c] = mode == 1 ? 1.0 : std::max(1, count[c]);
    d1[c] = mode == 1 || c == kSteric ? 1 : c == 8 ? 2 : 4;
    d2[c] = c == 8 ? 1 : 2;
  }

  // 3. Headings.
  std::string line = "str   target";
  for (int c : ityp) {
    line += kLabel[c];
    if (c == 6) ori_statrdc::init_rdc_stat();
  }
  putlin(2, "@/Structural statistics:@/@/" + line);
  line = "    function";
  for (int c : ityp)
    line += mode == 1 || c == kSteric ? "   #    sum   max"
            : mode == 2               ? "   #    ave   max"
                                      : "   #    rms   max";
  putlin(2, line);

  // 4.-6. Accumulators, evaluation set-up, violation arrays.
  Column col[kKinds + 1];
  double tsu = 0, tsq = 0, tmi = double(1.0e20f), tma = 0;
  swapup();
  inifcn(2);
  const int ns = d.nsstr;
  // Restraints left out in some structure for atoms without coordinates,
  // counted once over the report (kind code, row).
  std::set<std::pair<int, int>> left;
  Violations vio;
  if (lists) vio.resize(d.nvdw, d.naco, d.ncco, d.nide, d.nsyd, ns, nrdc, npcs, present[kRings] ? d.ncls : 0);

  // 7. One structure after the other.
  for (int i = 1; i <= ns; ++i) {
    const int k = d.isstr(i);
    copstr(k, 0);
    double t = 0;
    fcn(t);
    d.target(k) = t;
    tsu += t;
    tsq += t * t;
    if (t <= tmi) tmi = t;
    if (t >= tma) tma = t;
    line = fmtiw(k, 3) + viotf(t);
    // Averages run over the restraints evaluated in this structure.
    const Unevaluated u = unevaluated();
    int nleft[kKinds + 1] = {};
    for (int h : u.dis) {
      const int c = h <= d.nupl ? 1 : 2;
      ++nleft[c];
      left.insert({c, h});
    }
    for (int a : u.aco) ++nleft[4], left.insert({4, a});
    for (int c : u.cco) ++nleft[5], left.insert({5, c});
    for (int c : u.ide) ++nleft[8], left.insert({8, c});
    for (int c : u.syd) ++nleft[9], left.insert({9, c});
    for (int c : u.rdc) ++nleft[6], left.insert({6, c});
    for (int c : u.pcs) ++nleft[7], left.insert({7, c});
    int ivio[kKinds + 1] = {};
    double vsum[kKinds + 1] = {}, vmax[kKinds + 1] = {};
    auto add = [&](int c, double v) {
      if (v > cut[c]) ++ivio[c];
      vsum[c] += c == kSteric ? v : std::pow(v, p);
      vmax[c] = std::max(vmax[c], v);
    };
    for (int l = 1; l <= d.jvdw; ++l) {
      const int s = d.iviol(l);
      const int c = l <= d.jupl ? 1 : l <= d.jlol ? 2 : 3;
      const double v = std::fabs(std::sqrt(d.dsq(s)) - d.bound(s));
      add(c, v);
      if (lists && s <= vio.dis.rows) vio.dis(s, i) = v;
    }
    for (int l = 1; l <= d.jaco; ++l) {
      const int a = d.idviol(l);
      double v = std::fabs(d.dviol(a));
      for (int m = a + 1; m < a + d.inaco(a); ++m) v = std::min(v, std::fabs(d.dviol(m)));
      v *= kDeg;
      add(4, v);
      if (lists) vio.aco(a, i) = v;
    }
    for (int l = 1; l <= d.jcco; ++l) {
      const double v = std::fabs(d.cviol(l));
      add(5, v);
      if (lists) vio.cco(d.icviol(l), i) = v;
    }
    // Each orientation's tensor is fitted to structure k; the fit joins the
    // RDC statistics and leaves the orientation's couplings in tmatrix.
    for (int ori = 1; rdcs && ori <= o.n_orientations; ++ori) {
      ori_svd::dipolesvd(ori, k, 0);
      int c = 0;
      for (int r = 1; r <= o.n_rdc; ++r) {
        if (o.rdc_in(r).iori != ori) continue;
        ++c;
        // A coupling without coordinates stays out of the sums and lists.
        if (size_t(c) > ori_svd::fitted.size() || !ori_svd::fitted[size_t(c - 1)]) continue;
        const double v = c <= ori_svd::tmatrix.extent() ? rdcviol(o.rdc_in(r), ori_svd::tmatrix(c)) : 0.0;
        add(6, v);
        if (lists) vio.rdc(r, i) = v;
      }
    }
    // PCS rows are keyed by record number, so a row is the same shift in
    // every structure.
    for (int l = 1; pcss && o.pcs_viol.allocated() && l <= o.n_pcs_viol; ++l) {
      const double v = std::fabs(o.pcs_viol(l).viol);
      add(7, v);
      const int r = o.pcs_viol(l).ipcs;
      if (lists && r >= 1 && r <= vio.pcs.rows) vio.pcs(r, i) = v;
    }
    for (int l = 1; l <= d.jide; ++l) {
      const double v = std::fabs(d.diviol(l)) * kDeg;
      add(8, v);
      if (lists) vio.ide(l, i) = v;
    }
    for (int l = 1; l <= d.jsyd; ++l) {
      const double v = std::fabs(d.syviol(l));
      add(9, v);
      if (lists) vio.syd(l, i) = v;
    }
    // The rings and links as the target function holds them: beyond the
    // interval that costs nothing, in a structure built from its angles.
    // The lists take the same excess (0 within the interval) and mark a
    // structure without the term, or without the atoms, as not evaluated.
    if (present[kRings]) {
      const double none = std::numeric_limits<double>::quiet_NaN();
      if (d.i0styp <= 1) {
        for (int r = 1; r <= d.ncls; ++r) {
          const double *a = &d.coo(1, d.iacls(1, r)), *b = &d.coo(1, d.iacls(2, r));
          if (!hascoo(a) || !hascoo(b)) {
            ++nleft[kRings];
            if (lists) vio.cls(r, i) = none;
            continue;
          }
          const double v = std::fabs(std::sqrt(sqdist(a, b)) - d.dcls(r)) - kClsTol;
          if (v > 0.0) add(kRings, v);
          if (lists) vio.cls(r, i) = std::max(0.0, v);
        }
      } else {
        nleft[kRings] = d.ncls;
        for (int r = 1; lists && r <= d.ncls; ++r) vio.cls(r, i) = none;
      }
    }
    // A restraint not evaluated in this structure is marked so in the lists:
    // a listing of every restraint (significant=0) must not show it as met,
    // nor a deletion take it.
    if (lists) {
      const double none = std::numeric_limits<double>::quiet_NaN();
      for (int h : u.dis)
        if (h >= 1 && h <= vio.dis.rows) vio.dis(h, i) = none;
      for (int a : u.aco)
        if (a >= 1 && a <= vio.aco.rows) vio.aco(a, i) = none;
      for (int c : u.cco)
        if (c >= 1 && c <= vio.cco.rows) vio.cco(c, i) = none;
      for (int r : u.rdc)
        if (r >= 1 && r <= vio.rdc.rows) vio.rdc(r, i) = none;
      for (int r : u.pcs)
        if (r >= 1 && r <= vio.pcs.rows) vio.pcs(r, i) = none;
    }
    for (int c : ityp) {
      double s = vsum[c] / (mode == 1 ? ncon[c] : std::max(1, count[c] - nleft[c]));
      if (mode == 3 && c != kSteric) s = std::sqrt(std::max(0.0, s));
      line = textutil::rtrim(line);
      addcol(line, viocell(ivio[c], s, vmax[c], d1[c], d2[c]));
      col[c].add(ivio[c], s, vmax[c]);
    }
    putlin(2, line);
  }

  // Over no structure the table has no rows: said so.
  if (ns == 0) putlin(2, nostructures());

  // 8. Summary rows.
  if (ns > 1) {
    putlin(2, " ");
    const double r = double(1.0f / float(ns));
    const double tav = tsu * r;
    std::string ave = "Ave" + viotf(tav), dev = "+/-" + viotf(std::sqrt(std::max(0.0, tsq / ns - tav * tav)));
    std::string mi = "Min" + viotf(tmi), ma = "Max" + viotf(tma);
    for (int c : ityp) {
      const Column& o = col[c];
      addcol(ave, viocell(nint(double(o.isu) * r), o.ssu * r, o.msu * r, d1[c], d2[c]));
      addcol(dev, viocell(nint(spread(double(o.isq), double(o.isu), r)), spread(o.ssq, o.ssu, r),
                          spread(o.msq, o.msu, r), d1[c], d2[c]));
      addcol(mi, viocell(o.imi, o.smi, o.mmi, d1[c], d2[c]));
      addcol(ma, viocell(o.ima, o.sma, o.mma, d1[c], d2[c]));
    }
    putlin(2, ave);
    putlin(2, dev);
    putlin(2, mi);
    putlin(2, ma);
  }

  // 9. Cutoffs.
  line = "Cut         ";
  for (int c : ityp) line += fmtf(cut[c], 17, 2);
  putlin(2, line);
  if (!left.empty()) putlin(2, unevalmsg(int(left.size())));

  // 10. Lists of restraints violated in several structures.
  if (lists) violst(significant, false, del, vio);

  // 11. Tensor fits and shift correlations over the ensemble.
  if (rdcs) ori_statrdc::print_rdc_svd_stat(ns);
  if (pcss) ori_statpcs::print_pcs_stat();

  ori_data.max_oriw = 0;
}

void Violations::resize(int ndis, int naco, int ncco, int nide, int nsyd, int n, int nrdc, int npcs, int ncls) {
  ns = n;
  auto size = [n](Table& t, int rows) {
    t.rows = std::max(0, rows);
    t.ns = n;
    t.v.assign(size_t(t.rows) * size_t(std::max(0, n)), 0.0);
  };
  size(dis, ndis);
  size(aco, naco);
  size(cco, ncco);
  size(ide, nide);
  size(syd, nsyd);
  size(rdc, nrdc);
  size(pcs, npcs);
  size(cls, ncls);
}
