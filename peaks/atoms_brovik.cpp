// The action brovik of the atoms command: for each unassigned diastereotopic
// pair, whether the distance restraints to atoms of fixed identity favour the
// current or the exchanged naming in the selected structures (report only).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "model/needs.h"
#include "model/geometry.h"
#include "model/selection.h"
#include "model/telvadata.h"
#include "peaks/atoms_actions.h"

namespace {

const double kNone = double(1e20f);  // no restraint between the two atoms

// Smallest positive bounds of the restraints from a (ua) and from p (up) to
// every other atom, in one pass over the restraints.
void bounds(int a, int p, std::vector<double>& ua, std::vector<double>& up) {
  const Telvadata& d = telvadata;
  ua.assign(d.na + 1, kNone);
  up.assign(d.na + 1, kNone);
  auto take = [&](int x, int k, double b) {
    if (k < 1 || k > d.na) return;
    if (x == a) ua[k] = std::min(ua[k], b);
    if (x == p) up[k] = std::min(up[k], b);
  };
  for (int r = 1; r <= d.ndco; ++r) {
    double b = d.dco(r);
    if (b <= 0.0) continue;
    int i = d.idcoa(1, r), j = d.idcoa(2, r);
    take(i, j, b);
    if (j != i) take(j, i, b);
  }
}

// "HB2" and "HB3" give "HB2/3": the first L characters of a's name, "/" and
// p's name from its L-th character, L the length of p's name; 7 characters.
std::string pairlabel(const std::string& a, const std::string& p) {
  size_t l = p.size();
  std::string label = textio::fmta(a, 5).substr(0, l) + "/" + (l >= 1 ? p.substr(l - 1) : "");
  return textio::fmta(label, 7);
}

std::string boundtext(double u) { return u < kNone ? textio::fmtf(u, 6, 2) : "     -"; }

struct Tally {
  double sumin = 0.0, minin = kNone, sumrev = 0.0, minrev = kNone, mean = 0.0;
  int n = 0;
};

Tally measure(int a, int p, int k, double ua, double up) {
  const Telvadata& d = telvadata;
  Tally t;
  for (int i = 1; i <= d.nsstr; ++i) {
    int s = d.isstr(i);
    double da = cdist(a, k, s), dp = cdist(p, k, s);
    double e1 = std::max(0.0, da - ua), e2 = std::max(0.0, dp - up);
    double f1 = std::max(0.0, da - up), f2 = std::max(0.0, dp - ua);
    t.sumin += e1 + e2;
    t.minin = std::min(t.minin, std::max(e1, e2));
    t.sumrev += f1 + f2;
    t.minrev = std::min(t.minrev, std::max(f1, f2));
    t.mean += da - dp;
    if (dp < da) ++t.n;
  }
  t.mean /= d.nsstr;
  if (2 * t.n <= d.nsstr) t.n -= d.nsstr;
  return t;
}

// The table's headings, printed with its first row.
void headings(bool& headed) {
  if (headed) return;
  headed = true;
  putlin(2, "Atoms   residue  restraints     as input    reversed distances   assign");
  putlin(2, "                               sum   min   sum   min  num mean   assign");
}

void checkpair(int a, int p, double cut, double threshold, double share, bool single, bool& headed) {
  const Telvadata& d = telvadata;
  bool first = true;
  std::vector<double> uav, upv;
  bounds(a, p, uav, upv);
  for (int k = 1; k <= d.na; ++k) {
    if (d.iap(k) > 0) continue;
    double ua = uav[k], up = upv[k];
    bool ha = ua < kNone, hp = up < kNone;
    bool show = (ha && hp && std::abs(ua - up) >= cut) || (ha != hp && single);
    if (!show) continue;
    if (first) {
      headings(headed);
      int r = d.iar(a);
      putlin(2, strn(pairlabel(d.anam(a), d.anam(p)), -7) + " " + strn(d.rnam(r), -5) + intn(d.ir(r), 3));
      first = false;
    }
    Tally t = measure(a, p, k, ua, up);
    std::string decision;
    if (std::abs(t.mean) < threshold || std::abs(t.n) < std::lround(share * d.nsstr))
      decision = "       ?";
    else
      decision = (t.mean < 0) == (ua < up) ? "as input" : "reversed";
    int rk = d.iar(k);
    putlin(2, "  " + strn(d.anam(k), -5) + " " + strn(d.rnam(rk), -5) + intn(d.ir(rk), 3) +
                  strp(boundtext(ua) + boundtext(up)) + realf(t.sumin, 6, 2) + realf(t.minin, 6, 2) +
                  realf(t.sumrev, 6, 2) + realf(t.minrev, 6, 2) + intn(t.n, 4) + realf(t.mean, 6, 2) +
                  " " + strp(decision));
  }
}

void brovik(double cut, double threshold, double share, bool single, const LArr& mask) {
  const Telvadata& d = telvadata;
  if (d.nsstr == 0) {
    errmsg(nostructures("No structure selected."));
    return;
  }
  bool headed = false;
  for (int a = 1; a <= d.na; ++a) {
    int p = d.iap(a);
    if (p > a && mask(a) && mask(p)) checkpair(a, p, cut, threshold, share, single, headed);
  }
  if (!headed) putlin(2, "No stereo pairs with differing restraints.");
}

}  // namespace

void atombrovik(Words& par, int& count) {
  params(par, count, "selection=*= cutoff=@r=0.4 threshold=@r=0.4 fraction=@r=100.0 single");
  if (haverr()) return;
  LArr mask;
  getsel("selection", 1, mask);
  if (haverr()) return;
  brovik(rparam("cutoff") - double(0.00001f), rparam("threshold"), rparam("fraction") * double(0.01f),
         option("single"), mask);
}
