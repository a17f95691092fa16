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
#include "model/quantities.h"
#include "model/selection.h"
#include "model/spectradata.h"
#include "model/telvadata.h"
#include "peaks/atoms_actions.h"
#include "structure/target.h"

namespace {

using textutil::trim;

// Keeps a random part of the selection: one deviate per selected atom from a
// copy of the seed setting, the atoms with the smallest deviates stay.
void randompart(std::vector<bool>& sel, double frac) {
  std::vector<int> idx;
  for (int a = 1; a <= int(sel.size()); ++a)
    if (sel[a - 1]) idx.push_back(a);
  int n = int(idx.size());
  int seed = seedabs(telvadata.iseed);
  std::vector<double> dev(n);
  for (int j = 0; j < n; ++j) dev[j] = ran1(seed);
  if (n > 0) rsort(dev.data(), idx.data(), n, true);
  int keep = nintclamp(frac * n, 0, n);
  for (int j = keep; j < n; ++j) sel[idx[j] - 1] = false;
}

class Setter {
 public:
  explicit Setter(std::vector<bool>& sel) : sel_(sel), na_(telvadata.na) {
    n_ = int(std::count(sel.begin(), sel.end(), true));
  }

  // Evaluates the expression over the selected entries of a (na values);
  // false after reporting a bad expression.
  bool real(const std::string& expr, const std::string& name, std::vector<double>& a) {
    int flag = 0;
    funcrm(expr, name, a.data(), sel_, na_, flag);
    return ok(expr, flag);
  }
  // The same for a quantity: every selected value must lie within its range.
  bool real(const std::string& expr, const std::string& name, std::vector<double>& a, quantity::Id q) {
    if (!real(expr, name, a)) return false;
    for (int i = 1; i <= na_; ++i)
      if (sel_[i - 1] && !quantity::check(q, a[std::size_t(i - 1)])) return false;
    return true;
  }
  bool integer(const std::string& expr, const std::string& name, std::vector<int>& a) {
    int flag = 0;
    funcim(expr, name, a.data(), sel_, na_, flag);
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

// The na current values of a per-atom array, or its default when the array
// is too short (as the setters below would create it).
template <class T>
std::vector<T> current(const T* p, int have, T def) {
  int na = telvadata.na;
  if (p && have >= na) return std::vector<T>(p, p + na);
  return std::vector<T>(size_t(std::max(na, 0)), def);
}

// Per-atom labelling arrays sized to the molecule (their defaults when absent).
template <class T>
T* labarray(lab::Vec1<T>& v, T def) {
  if (v.size() < telvadata.na) v.assign(telvadata.na, def);
  return v.v.data();
}

// Column 1 of a per-atom, per-list table, created when the molecule has none.
template <class T>
bool hascol1(const DArr<T>& t) {
  return t.allocated() && t.extent(1) >= telvadata.na && t.extent(2) >= 1;
}
template <class T>
T* column1(DArr<T>& t, T def) {
  if (!hascol1(t)) {
    t.alloc(telvadata.na, 1);
    t.fill(def);
  }
  return t.col(1);
}

// The new values of the properties given by expressions, all evaluated
// before anything of the molecule changes: a failing expression leaves
// every atom as it was.
struct NewValues {
  std::string mass, label, marker, radius, shift, tolerance, residue, observability;
  std::vector<double> vmass, vlabel, vradius, vshift, vtol, vobs;
  std::vector<int> vmarker, vres;

  static bool expression(const std::string& v, const char* keyword = nullptr) {
    return !v.empty() && !(keyword && v == keyword);
  }

  bool evaluate(Setter& s) {
    Telvadata& d = telvadata;
    auto& L = lab_labeldata;
    if (expression(mass, "cluster")) {
      vmass = current(d.amass.data(), d.amass.extent(), 0.0);
      if (!s.real(mass, "mass", vmass, quantity::kMass)) return false;
    }
    if (expression(label)) {
      vlabel = current(L.alaba.v.data(), L.alaba.size(), 1.0);
      if (!s.real(label, "label", vlabel, quantity::kSetting)) return false;
    }
    if (expression(marker)) {
      vmarker = current(L.imarker.v.data(), L.imarker.size(), 0);
      if (!s.integer(marker, "marker", vmarker)) return false;
    }
    if (expression(radius, "*")) {
      vradius = current(d.arad.data(), d.arad.extent(), 0.0);
      if (!s.real(radius, "radius", vradius, quantity::kRadius)) return false;
    }
    if (expression(shift, "none")) {
      vshift = current(hascol1(d.shift) ? d.shift.col(1) : nullptr, d.na, kNoShift);
      const std::vector<double> old = vshift;
      if (!s.real(shift, "shift", vshift) || !shifts(s, old)) return false;
    }
    if (expression(tolerance, "none")) {
      vtol = current(hascol1(d.dshift) ? d.dshift.col(1) : nullptr, d.na, 0.0);
      if (!s.real(tolerance, "tolerance", vtol, quantity::kShiftError)) return false;
    }
    if (expression(residue)) {
      vres.resize(size_t(d.na));
      for (int a = 1; a <= d.na; ++a) vres[a - 1] = d.ir(d.iar(a));
      if (!s.integer(residue, "residue", vres)) return false;
    }
    if (expression(observability)) {
      auto& p = spectradata.pobs;
      vobs = current(p.data(), p.extent(), 1.0);
      if (!s.real(observability, "observability", vobs, quantity::kSetting)) return false;
    }
    return true;
  }

  // Every new shift within what the shift lists hold as one. The mark of no
  // shift (999) is taken as such; an atom without a shift whose new value
  // marks none too (beyond 900, as an expression over the shifts of atoms
  // with and without one gives) keeps none.
  bool shifts(Setter& s, const std::vector<double>& old) {
    bool ok = true;
    s.each([&](int a) {
      double& v = vshift[size_t(a - 1)];
      if (!ok || v == kNoShift || quantity::within(quantity::kShift, v)) return;
      if (std::fabs(old[size_t(a - 1)]) > 900.0 && std::isfinite(v) && std::fabs(v) > 900.0) {
        v = old[size_t(a - 1)];
        ++unshifted;
        return;
      }
      ok = quantity::check(quantity::kShift, v);
    });
    return ok;
  }
  int unshifted = 0;  // atoms without a shift that keep none
};

void setmass(Setter& s, const NewValues& nv) {
  Telvadata& d = telvadata;
  if (nv.mass.empty()) return;
  if (nv.mass == "cluster") {
    d.masmod = 2;
    putlin(2, "Standard cluster masses set.");
  } else {
    d.masmod = 1;
    std::copy(nv.vmass.begin(), nv.vmass.end(), d.amass.data());
    s.done("Mass of ");
  }
  inerta();
}

void setradius(Setter& s, const NewValues& nv) {
  Telvadata& d = telvadata;
  if (nv.radius.empty()) return;
  if (nv.radius == "*") s.each([&](int a) { d.arad(a) = d.arad0(a); });
  else std::copy(nv.vradius.begin(), nv.vradius.end(), d.arad.data());
  vdwatm();
  setlev();
  s.done("Radius of ");
}

void setshift(Setter& s, const std::string& v, const std::vector<double>& nv, bool tol) {
  Telvadata& d = telvadata;
  if (v.empty()) return;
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
    return;
  }
  std::copy(nv.begin(), nv.end(), col);
  s.done(what);
  if (tol) return;
  // The value of an atom without an entry in the list is kept but neither
  // listed nor written: said, with how to give it one.
  int without = 0;
  s.each([&](int a) { without += prot[a - 1] < 1; });
  if (without > 0)
    putlin(2, plural(without, "atom") + (without == 1 ? " has" : " have") +
                  " no entry in shift list 1, which a shift needs to be listed or written: give them one with "
                  "\"atoms shifts initialize\" (which clears their shifts), then set the shift again.");
}

void setresidue(Setter& s, const NewValues& nv) {
  Telvadata& d = telvadata;
  if (nv.residue.empty()) return;
  s.each([&](int a) { d.ir(d.iar(a)) = nv.vres[a - 1]; });
  s.done("Residue number of ");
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

  NewValues nv;
  nv.mass = trim(getpar("mass"));
  nv.label = trim(getpar("label"));
  nv.marker = trim(getpar("marker"));
  nv.radius = trim(getpar("radius"));
  nv.shift = trim(getpar("shift"));
  nv.tolerance = trim(getpar("tolerance"));
  nv.residue = trim(getpar("residue"));
  nv.observability = trim(getpar("observability"));
  bool given = option("undefined") || havpar("c13lab") || havpar("n15lab");
  for (const std::string* v : {&nv.mass, &nv.label, &nv.marker, &nv.radius, &nv.shift, &nv.tolerance, &nv.residue,
                               &nv.observability})
    given = given || !v->empty();
  if (!given) {
    const bool other = havpar("calibration") || havpar("price");
    wrnmsg(other ? "Nothing set: calibration and price are no values of atoms set." : "Nothing set: no value given.");
    if (other)
      putlin(1, "calibration and price set nothing here: calibration constants are set by \"atoms calibrate "
                "constant=c\".");
    return;
  }
  if (!nv.evaluate(s)) return;

  setmass(s, nv);
  if (!nv.label.empty()) {
    double* p = labarray(L.alaba, 1.0);
    std::copy(nv.vlabel.begin(), nv.vlabel.end(), p);
    s.done("Label of ");
  }
  if (!nv.marker.empty()) {
    int* p = labarray(L.imarker, 0);
    std::copy(nv.vmarker.begin(), nv.vmarker.end(), p);
    s.done("Marker of ");
  }
  for (auto [name, arr] : {std::pair{"c13lab", &L.rc13lab}, std::pair{"n15lab", &L.rn15lab}}) {
    double x = rparam(name);
    if (x == 0.0) continue;
    double* p = labarray(*arr, 0.5);
    s.each([&](int a) { p[a - 1] = x; });
  }
  setradius(s, nv);
  setshift(s, nv.shift, nv.vshift, false);
  if (nv.unshifted > 0)
    putlin(2, plural(nv.unshifted, "atom") + " without a shift keep" + (nv.unshifted == 1 ? "s" : "") +
                  " none: a value beyond 900 marks no shift.");
  setshift(s, nv.tolerance, nv.vtol, true);
  setresidue(s, nv);
  if (!nv.observability.empty()) {
    auto& p = spectradata.pobs;
    if (p.extent() < d.na) p.alloc(d.na);
    std::copy(nv.vobs.begin(), nv.vobs.end(), p.data());
    s.done("Observation probability of ");
  }
  if (option("undefined")) undefine(s, option("all"));
}
