// Lists of the restraints violated in several structures of an ensemble, and
// deletion of the worst share of them.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "files/anglerestr.h"
#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/textutil.h"
#include "model/lookup.h"
#include "model/telvadata.h"
#include "orientation/oridata.h"
#include "restraints/viosta.h"
#include "structure/closure.h"

using textio::addcol;
using textio::fmtf;
using textio::fmtfw;
using textio::fmti;
using textio::fmtiw;
using textutil::rtrim;

namespace {


// One listed restraint: its row, sort key and violation summary.
struct Entry {
  int row = 0;
  std::pair<int, int> key;
  int count = 0;
  double mean = 0, max = 0;
  std::string marks;
};

std::pair<int, int> ordered(int a, int b) { return {std::min(a, b), std::max(a, b)}; }

// Rows of one kind that exceed `cut` in at least `significant` structures,
// sorted by their key.
template <class Key, class Cut>
std::vector<Entry> collect(const Violations::Table& t, int significant, int ns,
                           const std::vector<int>& rows, Key key, Cut cutof) {
  std::vector<Entry> out;
  for (int r : rows) {
    const double cut = cutof(r);
    Entry e;
    e.row = r;
    // A structure without coordinates for its atoms (NaN) does not count;
    // a restraint evaluated in none is not listed.
    int nev = 0;
    for (int j = 1; j <= ns; ++j) {
      const double v = t(r, j);
      if (std::isnan(v)) continue;
      ++nev;
      if (v > cut) ++e.count;
      e.mean += v;
      e.max = std::max(e.max, v);
    }
    if (nev == 0 || e.count < significant) continue;
    e.mean /= nev;
    e.marks = violmarks(&t.v[size_t(r - 1) * size_t(ns)], ns, cut);
    e.key = key(r);
    out.push_back(std::move(e));
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Entry& a, const Entry& b) { return a.key < b.key; });
  return out;
}

// The line so far with the count of structures, the mean and the largest
// violation appended; none of them runs into the text before it.
std::string stats(std::string line, const Entry& e, int w) {
  addcol(line, fmtiw(e.count, w));
  addcol(line, fmtfw(e.mean, 7, 2));
  return addcol(line, fmtfw(e.max, 7, 2)) + "  ";
}

std::string atompair(int a, int b) {
  auto [x, y] = ordered(a, b);
  return rtrim(adescr(x)) + " - " + rtrim(adescr(y));
}

std::string ruler(int ns) {
  std::string s(47, ' ');
  s += "#   mean   max.";
  s += fmti(1, 3);
  if (ns >= 5) s += fmti(5, 4);
  for (int j = 10; j <= ns; j += 5) s += fmti(j, 5);
  return s;
}

// The restraints of one kind that a deletion took: how many, and the
// smallest mean violation among them.
struct Taken {
  const char* noun;
  const char* unit;
  int listed = 0, n = 0;
  double least = 0.0;
};

// Marks the listed restraints with the largest mean violations for deletion
// (ndel of them); returns ndel and, in `taken`, what went.
template <class Mark>
int markworst(std::vector<Entry> list, double del, Mark mark, Taken& taken) {
  std::stable_sort(list.begin(), list.end(),
                   [](const Entry& a, const Entry& b) { return a.mean < b.mean; });
  const int n = int(list.size());
  const int ndel = violdel(n, del);
  for (int i = n - ndel; i < n; ++i) mark(list[size_t(i)].row);
  taken.listed = n, taken.n = ndel;
  if (ndel > 0) taken.least = list[size_t(n - ndel)].mean;
  return ndel;
}

// "delete" is a share of each kind's listed restraints, the most violated on
// average, not a violation: the line says so and what the share took, once
// a restraint is listed.
void tellshare(double del, const std::vector<Taken>& taken) {
  if (std::none_of(taken.begin(), taken.end(), [](const Taken& t) { return t.listed > 0; })) return;
  std::string what;
  for (const Taken& t : taken) {
    if (t.n <= 0) continue;
    what += std::string(what.empty() ? "" : "; ") + std::to_string(t.n) + " " + t.noun + (t.n == 1 ? "" : "s") +
            " deleted, mean violation " + textutil::trim(fmtf(t.least, 12, 2)) + " " + t.unit + " or more";
  }
  if (what.empty()) what = "nothing deleted: the share rounds to 0";
  std::string share = numstr(del, 6);
  if (share.size() > 2 && share.compare(share.size() - 2, 2, ".0") == 0) share.resize(share.size() - 2);
  const std::string p = strp(share);
  putlin(2, "delete=" + p + " deletes the " + p + " % of each kind's listed restraints with the largest mean "
            "violations (a share, not a violation threshold):@/" + strp(what) + ".");
}

// Moves the records whose marker is positive to the front; returns their count.
template <class Keep, class Copy>
int compact(int n, Keep keep, Copy copy) {
  int m = 0;
  for (int i = 1; i <= n; ++i)
    if (keep(i)) {
      ++m;
      if (m != i) copy(i, m);
    }
  return m;
}

// The closing line of a kind counts the listed restraints that exceed their
// cutoff in a structure at least: with significant <= 0 every restraint is
// listed, met ones too, and the line then says how many were listed.
void closing(const std::vector<Entry>& list, const std::string& noun, bool deleting, int ndel) {
  const int listed = int(list.size());
  const int n = int(std::count_if(list.begin(), list.end(), [](const Entry& e) { return e.count > 0; }));
  std::string line = plural(n, noun);
  if (n != listed) line += " (" + intp(listed) + " listed)";
  if (deleting)
    putlin(2, line + ", " + intp(ndel) + " deleted.");
  else
    putlin(2, line + ".");
}

}  // namespace

int violdel(int n, double del) {
  const double f = double(0.01f);
  return static_cast<int>(double(n) * f * del + 0.5);
}

std::string violmarks(const double* v, int n, double cut) {
  double mx = 0;
  for (int j = 0; j < n; ++j) mx = std::max(mx, v[j]);
  std::string m(size_t(std::max(0, n)), ' ');
  for (int j = 0; j < n; ++j)
    if (v[j] > cut) m[size_t(j)] = v[j] == mx ? '*' : '+';
  return m;
}

void violst(int significant, bool vdwflag, double del, const Violations& vio) {
  Telvadata& d = telvadata;
  const int ns = d.nsstr;
  if (ns == 0) return;
  putlin(2, "@/Constraints violated in " + intp(significant) + " or more structures:");
  putlin(2, ruler(ns));

  // Candidates per kind.
  std::vector<int> rdis, rvdw, raco, rcco, ride, rsyd;
  for (int s = 1; s <= d.nlol; ++s)
    if (d.inbd(s) > 0) rdis.push_back(s);
  for (int s = d.nlol + 1; s <= d.nvdw; ++s) rvdw.push_back(s);
  for (int a = 1; a <= d.naco; ++a)
    if (d.iactyp(a) <= d.nactyp && d.inaco(a) > 0) raco.push_back(a);
  const bool anyaco = !raco.empty();
  for (int c = 1; c <= d.ncco; ++c) rcco.push_back(c);
  for (int i = 1; i <= d.nide; ++i) ride.push_back(i);
  for (int i = 1; i <= d.nsyd; ++i) rsyd.push_back(i);
  auto pairkey = [&](int s) { return ordered(d.ia1(s), d.ia2(s)); };
  const auto ldis = collect(vio.dis, significant, ns, rdis, pairkey,
                            [&](int s) { return s <= d.nupl ? d.cut[0] : d.cut[1]; });
  const auto lvdw = collect(vio.dis, significant, ns, rvdw, pairkey, [&](int) { return d.cut[2]; });
  const auto laco = collect(vio.aco, significant, ns, raco,
                            [&](int a) { return std::make_pair(d.iacod(a), 0); },
                            [&](int) { return d.cut[3]; });
  const auto lcco = collect(vio.cco, significant, ns, rcco,
                            [&](int c) { return ordered(d.iccoa(1, c), d.iccoa(2, c)); },
                            [&](int) { return d.cut[4]; });
  const OriData& o = ori_data;
  std::vector<int> rrdc, rpcs;
  for (int r = 1; r <= vio.rdc.rows; ++r) rrdc.push_back(r);
  for (int r = 1; r <= vio.pcs.rows; ++r) rpcs.push_back(r);
  const auto lrdc = collect(vio.rdc, significant, ns, rrdc,
                            [&](int r) { return std::make_pair(o.rdc_in(r).iat(1), 0); },
                            [&](int) { return d.cut[5]; });
  const auto lpcs = collect(vio.pcs, significant, ns, rpcs,
                            [&](int r) { return std::make_pair(o.pcs_in(r).iat, 0); },
                            [&](int) { return d.cut[6]; });
  const auto lide = collect(vio.ide, significant, ns, ride,
                            [&](int i) { return ordered(d.ided(1, i), d.ided(2, i)); },
                            [&](int) { return d.cut[7]; });
  const auto lsyd = collect(vio.syd, significant, ns, rsyd,
                            [&](int i) { return ordered(d.isyda(1, i), d.isyda(2, i)); },
                            [&](int) { return d.cut[8]; });
  // The ring closures and links the program holds, with the cutoff of their
  // column in the statistics (the excess beyond the interval that costs
  // nothing).
  std::vector<int> rcls;
  for (int r = 1; r <= vio.cls.rows; ++r) rcls.push_back(r);
  const auto lcls = collect(vio.cls, significant, ns, rcls,
                            [&](int r) { return ordered(d.iacls(1, r), d.iacls(2, r)); },
                            [&](int) { return kClsCut; });

  // The lines.
  for (const Entry& e : ldis) {
    const int s = e.row, m0 = d.idco(s);
    const int idc = d.idcpk(m0);
    std::string info = " ";
    if (idc > 0) {
      info = "peak " + fmti(idc, 10);
      squeze(info);
    }
    putlin(2, stats(std::string(s <= d.nupl ? "Upper" : "Lower") + " " + atompair(d.idcoa(1, m0), d.idcoa(2, m0)) +
                        fmtf(std::fabs(d.dco(m0)), 7, 2),
                    e, 4) +
                  e.marks + "  " + rtrim(info));
    for (int m = m0 + 1; m < m0 + d.indco(m0); ++m)
      putlin(2, "      " + atompair(d.idcoa(1, m), d.idcoa(2, m)));
  }
  for (const Entry& e : lvdw)
    putlin(2, stats("VdW   " + atompair(d.ia1(e.row), d.ia2(e.row)) + fmtf(d.bound(e.row), 7, 2), e, 4) +
                  e.marks);
  auto interval = [&](int a) {
    double lo = d.aco(1, a), hi = d.aco(2, a);
    aconor(lo, hi);
    return rtrim(ddescr(d.iacod(a))) + fmtf(lo * kDeg, 16, 2) + fmtf(hi * kDeg, 8, 2);
  };
  for (const Entry& e : laco) {
    putlin(2, stats("Angle " + interval(e.row), e, 4) + rtrim(e.marks));
    for (int a = e.row + 1; a < e.row + d.inaco(e.row); ++a) putlin(2, "      " + interval(a));
  }
  for (const Entry& e : lcco)
    putlin(2, stats("Coupl " + atompair(d.iccoa(1, e.row), d.iccoa(2, e.row)) + fmtf(d.cco(e.row), 7, 2), e, 4) +
                  rtrim(e.marks));
  for (const Entry& e : lrdc) {
    const rdc_record& r = o.rdc_in(e.row);
    putlin(2, stats("Ori" + fmti(r.iori, 2) + " " + rtrim(adescr(r.iat(1))) + " - " + rtrim(adescr(r.iat(2))) +
                        fmtf(r.value, 7, 2),
                    e, 4) +
                  rtrim(e.marks));
  }
  for (const Entry& e : lpcs) {
    const pcs_record& p = o.pcs_in(e.row);
    putlin(2, stats("PCS" + fmti(p.imetal, 2) + " " + rtrim(adescr(p.iat)) + fmtf(p.value, 7, 2), e, 4) +
                  rtrim(e.marks));
  }
  for (const Entry& e : lide) {
    auto [x, y] = ordered(d.ided(1, e.row), d.ided(2, e.row));
    putlin(2, stats("Ident " + rtrim(ddescr(x)) + " - " + rtrim(ddescr(y)), e, 11) + rtrim(e.marks));
  }
  for (const Entry& e : lsyd) {
    const int i = e.row;
    const bool first = d.isyda(1, i) < d.isyda(2, i);
    auto [x, y] = ordered(d.isyda(1, i), d.isyda(2, i));
    const int p1 = d.isyda(first ? 3 : 4, i), p2 = d.isyda(first ? 4 : 3, i);
    // Residue numbers of a second chain from 1001 on fill their columns.
    std::string line = "Symm  " + rtrim(adescr(x));
    addcol(line, fmtiw(d.ir(d.iar(p1)), 4)) += " - " + rtrim(adescr(y));
    addcol(line, fmtiw(d.ir(d.iar(p2)), 4));
    putlin(2, stats(line, e, 3) + rtrim(e.marks));
  }
  for (const Entry& e : lcls)
    putlin(2, stats(std::string(d.lcls(e.row) <= d.nlink0 ? "Link  " : "Ring  ") +
                        atompair(d.iacls(1, e.row), d.iacls(2, e.row)) + fmtf(d.dcls(e.row), 7, 2),
                    e, 4) +
                  rtrim(e.marks));

  // Deletion of whole restraints: every record of a marked restraint goes.
  const bool deleting = del > 0.0;
  int ndis = 0, naco = 0, ncco = 0, nide = 0, nsyd = 0;
  std::vector<Taken> taken = {{"distance restraint", "A"},
                              {"angle restraint", "degrees"},
                              {"coupling constant restraint", "Hz"},
                              {"angle identity restraint", "degrees"},
                              {"distance symmetry restraint", "A"}};
  if (deleting) {
    ndis = markworst(ldis, del, [&](int s) {
      const int m0 = d.idco(s);
      for (int m = m0 + d.indco(m0) - 1; m >= m0; --m) d.idcoa(1, m) = -1;
    }, taken[0]);
    d.ndco = compact(d.ndco, [&](int m) { return d.idcoa(1, m) > 0; }, copdco);
    naco = markworst(laco, del, [&](int a) {
      for (int b = a + d.inaco(a) - 1; b >= a; --b) d.iacod(b) = -1;
    }, taken[1]);
    d.naco = compact(d.naco, [&](int a) { return d.iacod(a) > 0; }, copaco);
    aloaco(d.naco, 0);
    ncco = markworst(lcco, del, [&](int c) { d.iccoa(1, c) = -1; }, taken[2]);
    d.ncco = compact(d.ncco, [&](int c) { return d.iccoa(1, c) > 0; }, copcco);
    nide = markworst(lide, del, [&](int i) { d.ided(1, i) = -1; }, taken[3]);
    d.nide = compact(d.nide, [&](int i) { return d.ided(1, i) > 0; }, [&](int i, int j) {
      d.ided(1, j) = d.ided(1, i);
      d.ided(2, j) = d.ided(2, i);
    });
    nsyd = markworst(lsyd, del, [&](int i) { d.isyda(1, i) = -1; }, taken[4]);
    d.nsyd = compact(d.nsyd, [&](int i) { return d.isyda(1, i) > 0; }, [&](int i, int j) {
      for (int q = 1; q <= 4; ++q) d.isyda(q, j) = d.isyda(q, i);
    });
  }

  // Closing lines.
  if (d.ndco > 0) closing(ldis, "violated distance restraint", deleting, ndis);
  if (vdwflag) closing(lvdw, "violated van der Waals restraint", false, 0);
  if (anyaco) closing(laco, "violated angle restraint", deleting, naco);
  if (d.ncco > 0)
    closing(lcco, "violated coupling constant restraint", deleting, ncco);
  // RDCs and PCSs are never deleted.
  if (vio.rdc.rows > 0) closing(lrdc, "violated residual dipolar coupling restraint", deleting, 0);
  if (vio.pcs.rows > 0) closing(lpcs, "violated pseudocontact shift restraint", deleting, 0);
  if (d.nide > 0) closing(lide, "violated angle identity restraint", deleting, nide);
  if (d.nsyd > 0)
    closing(lsyd, "violated distance symmetry restraint", deleting, nsyd);
  // The program's own rings and links are never deleted.
  if (vio.cls.rows > 0) closing(lcls, "violated ring closure or link restraint", deleting, 0);
  if (deleting) tellshare(del, taken);
  putlin(2, " ");
}
