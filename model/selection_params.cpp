// Selection options of commands (`getsel`) and the selection of peaks and
// restraints by their own numbers and a pair of atom selections (`seltwo`).
#include <algorithm>
#include <cmath>
#include <vector>

#include "mervol/messages.h"
#include "mervol/sysos.h"
#include "mervol/numutil.h"
#include "mervol/params.h"
#include "mervol/textutil.h"
#include "mervol/vardata.h"
#include "model/molecule.h"
#include "model/pikpoi.h"
#include "model/selection.h"
#include "model/telvadata.h"

OriSelHooks& oriselhooks() {
  static OriSelHooks h;
  return h;
}

namespace {

using textutil::trim;

int oricount(int kind) {
  const auto& h = oriselhooks();
  return h.count ? h.count(kind) : 0;
}

// Number of records of a mode, -1 for an illegal mode.
int records(int mode) {
  const Telvadata& d = telvadata;
  switch (mode) {
    case 1: return d.na;
    case 2: return d.nd;
    case 3: return d.npeaks;
    case 4: return d.ndco;
    case 5: return d.ncco;
    case 6: case 7: return oricount(mode);
    default: return -1;
  }
}

bool flag(const DArr<bool>& a, int i) { return a.allocated() && i >= a.lbound() && i <= a.ubound() && a(i); }

// The selection in force of record i.
bool inforce(int mode, int i) {
  const Telvadata& d = telvadata;
  switch (mode) {
    case 1: return flag(d.asel, i);
    case 2: return flag(d.dsel, i);
    case 3: return flag(d.psel, i);
    case 4: return flag(d.dcosel, i);
    case 5: return flag(d.ccosel, i);
    default: {
      const auto& h = oriselhooks();
      return h.selected && h.selected(mode, i);
    }
  }
}

// Takes a leading character off the left-justified text.
bool takechar(std::string& t, char c) {
  if (t.empty() || t[0] != c) return false;
  t[0] = ' ';
  lefstr(t);
  return true;
}

}  // namespace

void getsel(const std::string& name, int mode, DArr<bool>& mask) {
  Telvadata& d = telvadata;
  const int n = records(mode);
  if (n < 0) fatmsg("Illegal selection mode.");
  char op = 'n';
  bool negcur = false, negnew = false;
  std::string text;
  if (havpar(name)) {
    text = getpar(name).substr(0, 200);
    lefstr(text);
    negcur = takechar(text, '!');
    op = '=';
    // One operator character only: "+ - CA" adds the selection "- CA".
    for (char c : {'+', '-', '/'})
      if (takechar(text, c)) {
        op = c;
        break;
      }
    negnew = takechar(text, '!');
    if (op == '=') negnew = negcur;
    if (mode == 1 || mode == 2 || mode == 7) {
      DArr<bool> work;
      bool err = false;
      select(text, mode == 7 ? work : mask, mode == 7 ? 1 : mode, err);
      if (err) {
        errmsg("Illegal selection " + strq(trim(text)) + ".");
        return;
      }
      if (mode == 7) {
        mask.alloc(n);
        const auto& h = oriselhooks();
        for (int p = 1; p <= n; ++p) {
          int a = h.atom ? h.atom(7, p, 1) : 0;
          mask(p) = a >= 1 && a <= d.na && work(a);
        }
      }
    } else {
      Words w;
      int count = split(text, w, 50);
      seltwo(w, count, mask, mode);
      if (haverr()) return;
    }
  }
  if (mask.extent() != n || !mask.allocated()) {
    DArr<bool> m;
    m.alloc(n);
    for (int i = 1; i <= std::min(n, mask.extent()); ++i) m(i) = mask(i);
    mask = std::move(m);
  }
  int cnt = 0;
  for (int i = 1; i <= n; ++i) {
    bool cur = inforce(mode, i) != negcur;
    bool nw = mask(i) != negnew;
    bool v = op == 'n' ? cur : op == '=' ? nw : op == '+' ? nw || cur : op == '-' ? cur && !nw : nw && cur;
    mask(i) = v;
    bool head = mode == 3 ? d.inpk(i) > 0 : mode == 4 ? d.indco(i) > 0 : true;
    if (v && head) ++cnt;
  }
  d.nsel = cnt;
}

namespace {

// Option values of one seltwo call.
struct TwoOpts {
  bool levgiven = false;
  int lev0 = 0, lev1 = 0;
  double lim0 = 0, lim1 = 0, frac = 2.0;
  int multiple = 1;
  bool variable = false, fixed = false, ordered = false;
  // peaks
  double vol0 = 0, vol1 = 0, ppm0[4] = {}, ppm1[4] = {}, dia0 = 0, dia1 = 0, q0 = 0, q1 = 0, ovl = 0;
  int col0 = 0, col1 = 0, num0 = 0, num1 = 0;
  bool alllists = true;
  std::vector<char> lists;
  // distance restraints
  bool upl = true, lol = true;
};

bool within(double v, double a, double b) { return v >= a && v <= b; }

bool peakopts(Words& words, int& count, TwoOpts& o) {
  const Telvadata& d = telvadata;
  if (!paramsok(words, count,
                "* volume=@rr=-1.0E20..1.0E20 colors=@ii=-999999..999999 "
                "ppm1=@rr=-1.0E20..1.0E20 ppm2=@rr=-1.0E20..1.0E20 ppm3=@rr=-1.0E20..1.0E20 "
                "ppm4=@rr=-1.0E20..1.0E20 numbers=@ii=-999999..999999 diagonal=@rr=0.0..1.0E20 "
                "quality=@rr=-1.0E20..1.0E20 overlap=@r=1.0E10 list=*= "))
    return false;
  rrange("volume", o.vol0, o.vol1);
  irange("colors", o.col0, o.col1);
  for (int k = 0; k < 4; ++k) rrange("ppm" + std::to_string(k + 1), o.ppm0[k], o.ppm1[k]);
  irange("numbers", o.num0, o.num1);
  rrange("diagonal", o.dia0, o.dia1);
  rrange("quality", o.q0, o.q1);
  double ov = rparam("overlap");
  o.ovl = ov * std::fabs(ov);
  std::string list = trim(getpar("list"));
  o.alllists = list.empty();
  o.lists.assign(d.npkl + 1, 0);
  if (!list.empty()) {
    int a = 1, b = d.npkl;
    bool err = false;
    rangei(list, a, b, err);
    for (int k = 1; k <= d.npkl; ++k)
      o.lists[k] = err ? match(d.pklnam(k), list) : (k >= a && k <= b);
  }
  return true;
}

// Peak i keeps its selection only when another peak of a list of the same
// kind lies within the normalised distance; the other assignment lines of
// peak i share its position and are no neighbours.
bool overlaps(int i, double v) {
  const Telvadata& d = telvadata;
  int li = d.ipkl(i);
  if (li < 1 || li > d.npkl) return false;
  int nd = std::min(d.ndim(li), 4);
  double tol[4];
  for (int k = 0; k < nd; ++k) tol[k] = std::max(d.tolppm[k], d.tolpkl(k + 1, li));
  const int hi = pikhead(i);
  for (int j = 1; j <= d.npeaks; ++j) {
    int lj = d.ipkl(j);
    if (pikhead(j) == hi || lj < 1 || lj > d.npkl || d.ndim(lj) != d.ndim(li)) continue;
    bool same = true;
    for (int k = 1; k <= nd && same; ++k) same = d.ipel(k, lj) == d.ipel(k, li);
    if (!same) continue;
    double s = 0.0;
    for (int k = 0; k < nd; ++k) {
      double x = (d.ppm(k + 1, i) - d.ppm(k + 1, j)) / tol[k];
      s += x * x;
    }
    if (s <= v) return true;
  }
  return false;
}

// The record tests of peaks and distance restraints.
bool recordok(int mode, int i, const TwoOpts& o) {
  const Telvadata& d = telvadata;
  if (mode == 4) return within(d.qfdco(i), o.q0, o.q1) && d.idcpk(i) >= o.num0 && d.idcpk(i) <= o.num1;
  if (mode != 3) return true;
  if (!within(d.qf(i), o.q0, o.q1)) return false;
  if (!within(std::fabs(d.ppm(1, i) - d.ppm(2, i)), o.dia0, o.dia1)) return false;
  int li = d.ipkl(i);
  int nd = li >= 1 && li <= d.npkl ? std::min(d.ndim(li), 4) : 0;
  for (int k = 0; k < nd; ++k)
    if (!within(d.ppm(k + 1, i), o.ppm0[k], o.ppm1[k])) return false;
  if (!within(d.vol(i), o.vol0, o.vol1)) return false;
  if (d.npk(i) < o.num0 || d.npk(i) > o.num1 || d.icolor(i) < o.col0 || d.icolor(i) > o.col1) return false;
  if (o.ovl >= 1e10) return true;
  if (o.ovl < 0) return false;
  return overlaps(i, o.ovl);
}

void pairof(int mode, int i, int& a1, int& a2) {
  const Telvadata& d = telvadata;
  switch (mode) {
    case 3: a1 = d.ipa(1, i), a2 = d.ipa(2, i); break;
    case 4: a1 = d.idcoa(1, i), a2 = d.idcoa(2, i); break;
    case 5: a1 = d.iccoa(1, i), a2 = d.iccoa(2, i); break;
    default: {
      const auto& h = oriselhooks();
      a1 = h.atom ? h.atom(6, i, 1) : 0;
      a2 = h.atom ? h.atom(6, i, 2) : 0;
    }
  }
  // Atoms not set (negative or the "no atom" mark) count as unassigned.
  if (a1 < 0 || a1 > d.na) a1 = 0;
  if (a2 < 0 || a2 > d.na) a2 = 0;
}

double value(int mode, int i) {
  const Telvadata& d = telvadata;
  switch (mode) {
    case 3: return d.pupl(i);
    case 4: return std::fabs(d.dco(i));
    case 5: return d.cco(i);
    default: return oriselhooks().value ? oriselhooks().value(i) : 0.0;
  }
}

// Atom mask over 0..na: entry 0 (unassigned atom) only for the text "**".
bool atommask(const std::string& part, std::vector<char>& m) {
  const int na = telvadata.na;
  DArr<bool> mask;
  bool err = false;
  select(part, mask, 1, err);
  if (err) return false;
  m.assign(na + 1, 0);
  m[0] = trim(part) == "**";
  for (int a = 1; a <= na; ++a) m[a] = mask(a);
  return true;
}

void groups(DArr<bool>& mask, int n, int mode, int multiple) {
  const Telvadata& d = telvadata;
  for (int i = 1; i <= n; ++i) {
    int c = mode == 3 ? d.inpk(i) : mode == 4 ? d.indco(i) : 1;
    if (c <= 0) continue;
    int last = std::min(n, i + c - 1);
    bool any = false, all = true;
    for (int j = i; j <= last; ++j) any = any || mask(j), all = all && mask(j);
    bool g = multiple == 2 ? any : multiple == 3 ? all : (c == 1 && mask(i));
    for (int j = i; j <= last; ++j) mask(j) = g;
  }
}

}  // namespace

void randomsubset(DArr<bool>& mask, int n, double f) {
  std::vector<int> idx;
  for (int i = 1; i <= n; ++i)
    if (mask(i)) idx.push_back(i);
  int k = int(idx.size());
  int& seed = telvadata.iseed;
  seed = -seedabs(seed);
  std::vector<double> dev(k);
  for (int j = 0; j < k; ++j) dev[j] = ran1(seed);
  if (k > 0) rsort(dev.data(), idx.data(), k, true);
  int keep = nintclamp(f * k, 0, k);
  for (int j = keep; j < k; ++j) mask(idx[j]) = false;
  impi("seed", {seed}, 1);
}

void seltwo(Words& words, int& count, DArr<bool>& mask, int mode) {
  const Telvadata& d = telvadata;
  const int n = mode >= 3 && mode <= 6 ? records(mode) : -1;
  if (n < 0) fatmsg("Illegal selection mode.");
  if (!paramsok(words, count, "** all")) return;
  if (option("all") || count == 0) {
    if (!paramsok(words, count, "")) return;
    mask.alloc(n);
    mask.fill(true);
    return;
  }
  if (count == 1 && trim(words[0]) == "*") {
    mask.alloc(n);
    mask.fill(true);
    return;
  }
  if (!paramsok(words, count,
                "** levels=@ii=0..10000000 limit=@rr=-1.0E20..1.0E20 fraction=@r=1.0 "
                "multiple=individual|ifany|ifall|no=individual variable fixed ordered"))
    return;
  TwoOpts o;
  o.levgiven = havpar("levels");
  irange("levels", o.lev0, o.lev1);
  rrange("limit", o.lim0, o.lim1);
  o.frac = havpar("fraction") ? rparam("fraction") : 2.0;
  o.multiple = iparam("multiple");
  o.variable = option("variable"), o.fixed = option("fixed"), o.ordered = option("ordered");
  if (mode == 3 && !peakopts(words, count, o)) return;
  if (mode == 4) {
    if (!paramsok(words, count, "* quality=@rr=-1.0E20..1.0E20 numbers=@ii=-999999..999999 upl lol"))
      return;
    rrange("quality", o.q0, o.q1);
    irange("numbers", o.num0, o.num1);
    o.upl = option("upl"), o.lol = option("lol");
    if (!o.upl && !o.lol) o.upl = o.lol = true;
  }

  std::string text;
  for (int k = 0; k < count; ++k) {
    std::string w = trim(words[k]);
    if (!w.empty()) text += (text.empty() ? "" : " ") + w;
  }
  text = trim(text.substr(0, std::min<size_t>(text.size(), 250)));
  if (text.empty()) text = "*,*";
  if (text[0] == ',') text = "*" + text;
  if (text.back() == ',') text += "*";
  size_t comma = text.find(',');
  if (comma == std::string::npos) {
    text = text + "," + text;
    comma = text.find(',');
  }
  std::vector<char> m1, m2;
  if (!atommask(text.substr(0, comma), m1) || !atommask(text.substr(comma + 1), m2)) {
    errmsg("Illegal atom selection " + strq(text) + ".");
    return;
  }

  mask.alloc(n);
  for (int i = 1; i <= n; ++i) {
    if (mode == 3 && !o.alllists) {
      int l = d.ipkl(i);
      if (l < 1 || l > d.npkl || !o.lists[l]) continue;
    }
    if (mode == 4) {
      int h = std::min(i, i + d.indco(i));
      if (!((o.upl && d.dco(h) > 0) || (o.lol && d.dco(h) < 0))) continue;
    }
    int a1, a2;
    pairof(mode, i, a1, a2);
    if (!((m1[a1] && m2[a2]) || (!o.ordered && m1[a2] && m2[a1]))) continue;
    if (o.levgiven) {
      if (a1 <= 0 || a2 <= 0) continue;
      int diff = std::abs(d.ir(d.iar(a1)) - d.ir(d.iar(a2)));
      if (diff < o.lev0 || diff > o.lev1) continue;
    }
    if (o.variable || o.fixed) {
      if (a1 <= 0 || a2 <= 0) continue;
      bool v = vardis(a1, a2);
      if ((o.variable && !v) || (o.fixed && v)) continue;
    }
    if (!recordok(mode, i, o)) continue;
    if (within(value(mode, i), o.lim0, o.lim1)) mask(i) = true;
  }
  if (o.frac >= 0.0 && o.frac < 1.0) randomsubset(mask, n, o.frac);
  if (o.multiple != 1) groups(mask, n, mode, o.multiple);
}
