// The action set of the atoms command: masses, radii, shifts, tolerances,
// residue numbers, observability, label scores, markers, labelling fractions
// and undefined coordinates of the selected atoms.
#include <algorithm>
#include <cmath>
#include <vector>

#include "labelling/labeldata.h"
#include "mervol/expr_array.h"
#include "mervol/messages.h"
#include "mervol/numutil.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "model/molecule.h"
#include "model/selection.h"
#include "model/spectradata.h"
#include "model/telvadata.h"
#include "peaks/atoms_actions.h"

namespace {

using textutil::trim;

// Keeps a random part of the selection: one deviate per selected atom from a
// copy of the seed setting, the atoms with the smallest deviates stay.
void randompart(std::vector<bool>& sel, double frac) {
  std::vector<int> idx;
  for (int a = 1; a <= int(sel.size()); ++a)
    if (sel[a - 1]) idx.push_back(a);
  int n = int(idx.size());
  int seed = std::abs(telvadata.iseed);
  std::vector<double> dev(n);
  for (int j = 0; j < n; ++j) dev[j] = ran1(seed);
  if (n > 0) rsort(dev.data(), idx.data(), n, true);
  int keep = std::clamp(int(std::lround(frac * n)), 0, n);
  for (int j = keep; j < n; ++j) sel[idx[j] - 1] = false;
}

class Setter {
 public:
  explicit Setter(std::vector<bool>& sel) : sel_(sel), na_(telvadata.na) {
    n_ = int(std::count(sel.begin(), sel.end(), true));
  }

  // Evaluates the expression over the selected entries of a[0..na-1];
  // false after reporting a bad expression.
  bool real(const std::string& expr, const std::string& name, double* a) {
    int flag = 0;
    funcrm(expr, name, a, sel_, na_, flag);
    return ok(expr, flag);
  }
  bool integer(const std::string& expr, const std::string& name, int* a) {
    int flag = 0;
    funcim(expr, name, a, sel_, na_, flag);
    return ok(expr, flag);
  }
  void done(const std::string& what, const std::string& tail = " set.") {
    putlin(2, what + plural(n_, "atom") + tail);
  }
  template <class F>
  void each(F f) {
    for (int a = 1; a <= na_; ++a)
      if (sel_[a - 1]) f(a);
  }

 private:
  bool ok(const std::string& expr, int flag) {
    if (flag == 0) return true;
    errmsg("Illegal function " + strq(expr) + ".");
    return false;
  }
  std::vector<bool>& sel_;
  int na_;
  int n_;
};

// Per-atom labelling arrays sized to the molecule (their defaults when absent).
template <class T>
T* labarray(lab::Vec1<T>& v, T def) {
  if (v.size() < telvadata.na) v.assign(telvadata.na, def);
  return v.v.data();
}

bool setmass(Setter& s, const std::string& v) {
  Telvadata& d = telvadata;
  if (v.empty()) return true;
  if (v == "cluster") {
    d.masmod = 2;
    putlin(2, "Standard cluster masses set.");
  } else {
    d.masmod = 1;
    if (!s.real(v, "mass", d.amass.data())) return false;
    s.done("Mass of ");
  }
  inerta();
  return true;
}

bool setradius(Setter& s, const std::string& v) {
  Telvadata& d = telvadata;
  if (v.empty()) return true;
  if (v == "*") s.each([&](int a) { d.arad(a) = d.arad0(a); });
  else if (!s.real(v, "radius", d.arad.data())) return false;
  vdwatm();
  s.done("Radius of ");
  return true;
}

// Column 1 of a per-atom, per-list table, created when the molecule has none.
template <class T>
T* column1(DArr<T>& t, T def) {
  if (!t.allocated() || t.extent(1) < telvadata.na || t.extent(2) < 1) {
    t.alloc(telvadata.na, 1);
    t.fill(def);
  }
  return t.col(1);
}

bool setshift(Setter& s, const std::string& v, bool tol) {
  Telvadata& d = telvadata;
  if (v.empty()) return true;
  const char* what = tol ? "Chemical shift tolerance of " : "Chemical shift of ";
  double* col = tol ? column1(d.dshift, 0.0) : column1(d.shift, kNoShift);
  int* prot = column1(d.iprot, -999999);
  if (v == "none") {
    s.each([&](int a) {
      if (tol) {
        col[a - 1] = 0.0;
      } else {
        col[a - 1] = kNoShift;
        prot[a - 1] = -999999;
      }
    });
    s.done(what, " removed.");
    return true;
  }
  if (!s.real(v, tol ? "tolerance" : "shift", col)) return false;
  s.done(what);
  return true;
}

bool setresidue(Setter& s, const std::string& v) {
  Telvadata& d = telvadata;
  if (v.empty()) return true;
  std::vector<int> w(d.na);
  for (int a = 1; a <= d.na; ++a) w[a - 1] = d.ir(d.iar(a));
  if (!s.integer(v, "residue", w.data())) return false;
  s.each([&](int a) { d.ir(d.iar(a)) = w[a - 1]; });
  s.done("Residue number of ");
  return true;
}

void undefine(Setter& s, bool all) {
  Telvadata& d = telvadata;
  auto clear = [&](int slot) {
    s.each([&](int a) {
      int k = a + slot * d.na;
      if (d.coo.allocated() && k <= d.coo.ubound(2)) d.coo(1, k) = kNoCoord;
    });
  };
  clear(0);
  if (all)
    for (int j = 1; j <= d.nsstr; ++j) clear(d.isstr(j));
  s.done("Coordinates of ", " set undefined.");
}

}  // namespace

void atomset(Words& par, int& count) {
  params(par, count,
         std::string("selection=*= mass=*= radius=*= shift=*= calibration=*= tolerance=*= ") +
             "residue=*= observability=*= random=@r=1.0 " +
             "label=*= marker=*= c13lab=@r=0.5 price=@r=0 " + " n15lab=@r=0.5 " + "undefined all");
  if (haverr()) return;
  DArr<bool> mask;
  getsel("selection", 1, mask);
  if (haverr()) return;
  Telvadata& d = telvadata;
  std::vector<bool> sel(d.na);
  for (int a = 1; a <= d.na; ++a) sel[a - 1] = mask(a);
  if (std::count(sel.begin(), sel.end(), true) == 0) {
    putlin(2, "No atoms selected.");
    return;
  }
  double frac = rparam("random");
  if (frac < 1.0) randompart(sel, frac);
  Setter s(sel);
  auto& L = lab_labeldata;

  if (!setmass(s, trim(getpar("mass")))) return;
  std::string v = trim(getpar("label"));
  if (!v.empty()) {
    if (!s.real(v, "label", labarray(L.alaba, 1.0))) return;
    s.done("Label of ");
  }
  v = trim(getpar("marker"));
  if (!v.empty()) {
    if (!s.integer(v, "marker", labarray(L.imarker, 0))) return;
    s.done("Marker of ");
  }
  for (auto [name, arr] : {std::pair{"c13lab", &L.rc13lab}, std::pair{"n15lab", &L.rn15lab}}) {
    double x = rparam(name);
    if (x == 0.0) continue;
    double* p = labarray(*arr, 0.5);
    s.each([&](int a) { p[a - 1] = x; });
  }
  if (!setradius(s, trim(getpar("radius")))) return;
  if (!setshift(s, trim(getpar("shift")), false)) return;
  if (!setshift(s, trim(getpar("tolerance")), true)) return;
  if (!setresidue(s, trim(getpar("residue")))) return;
  v = trim(getpar("observability"));
  if (!v.empty()) {
    auto& p = spectradata.pobs;
    if (p.extent() < d.na) {
      p.alloc(d.na);
      p.fill(1.0);
    }
    if (!s.real(v, "observability", p.data())) return;
    s.done("Observation probability of ");
  }
  if (option("undefined")) undefine(s, option("all"));
}
