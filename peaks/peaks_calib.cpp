// Peak calibration: distances and upper limits from peak volumes (`pdist`,
// `pdists`), upper-limit restraints (`pikcal`), the simple calibration per
// peak list (`simcal`); the backcalculation of volumes lives in peaks_cmd.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mervol/messages.h"
#include "mervol/numutil.h"
#include "mervol/sysos.h"
#include "model/lookup.h"
#include "model/telvadata.h"
#include "peaks/peaks.h"

namespace {

// The exponent -1/6 as a single-precision value.
const double kSixth = double(-1.0f / 6.0f);
// Marks a peak that has no upper limit: `simcal` stores it when there are no classes to fall back
// on, and `pikcal` skips such peaks.
constexpr double kNoUpl = 1e10;

// An index beyond the table gives 0.0, which `pdist` reports as a missing constant; `a` has no
// lower check, so callers must pass an atom of at least 1.
double calof(int a, int l) {
  const Telvadata& d = telvadata;
  if (!d.acal.allocated() || a > d.acal.extent(1) || l < 1 || l > d.acal.extent(2)) return 0.0;
  return d.acal(a, l);
}

const double* classes() { return telvadata.nuv > 0 ? telvadata.uplval.data() : nullptr; }

// One restraint line made by `calibrate`, held aside until the whole
// calibration has succeeded.
struct NewDco {
  // `bound` is nonzero only on the first line of a peak; the further lines are its other
  // assignments.
  int a1, a2, indco, npk;
  double bound, support, quality;
};

}  // namespace

double uplclass(double u, const double* uplval, int nuv) {
  if (nuv > 2) {
    int j = lookr(u, uplval, nuv, true);
    // The 1-based class j + 1 sits at index j, and the minimum keeps a value at the top inside the
    // array. With classes 3, 4, 5 and j = 1 for u = 3.5, index 1 gives 4.
    u = uplval[std::min(j + 1, nuv) - 1];
  }
  if (nuv > 0) u = std::max(uplval[0], std::min(u, uplval[nuv - 1]));
  return u;
}

// Inverts V = c * r^-6 with the geometric mean of the two atoms' constants: c = 64 for both and a
// scaled volume of 1 give 2 A. Unassigned, diagonal and negative peaks return -1 silently; a
// missing constant also raises an error, which stops `pikcal`.
double pdist(int i) {
  const Telvadata& d = telvadata;
  int a1 = d.ipa(1, i), a2 = d.ipa(2, i), l = d.ipkl(i);
  if (a1 <= 0 || a2 <= 0 || a1 == a2 || d.vol(i) < 0.0) return -1.0;
  double c1 = calof(a1, l);
  if (c1 <= 0.0) {
    errmsg("No calibration constant for " + strp(adescr(a1)) + ".");
    return -1.0;
  }
  double c2 = calof(a2, l);
  if (c2 <= 0.0) {
    errmsg("No calibration constant for " + strp(adescr(a2)) + ".");
    return -1.0;
  }
  // A zero volume would give an infinite distance; 100 A adds next to nothing to the r^-6 sum in
  // `pdists`.
  if (d.vol(i) == 0.0) return 100.0;
  return std::pow(d.volcon(i) * d.vol(i) / std::sqrt(c1 * c2), kSixth);
}

// `i` must be a head record. One assignment without a distance voids the whole peak. Two
// assignments of 4 A each give 4 / 2^(1/6), about 3.56 A, before the classes apply.
double pdists(int i) {
  const Telvadata& d = telvadata;
  if (d.inpk(i) < 1) return -1.0;
  double s = 0.0;
  for (int k = i; k < i + d.inpk(i); ++k) {
    double r = pdist(k);
    if (r <= 0.0) return -1.0;
    s += std::pow(r, -6.0);
  }
  return uplclass(std::pow(s, kSixth), classes(), d.nuv);
}

void pikcal(double weight, bool append, bool simple, const DArr<bool>& mask) {
  Telvadata& d = telvadata;
  const int nuv = d.nuv;
  std::vector<NewDco> made;
  int added = 0, atlow = 0, atupp = 0;
  double sum = 0.0;
  for (int i = 1; i <= d.npeaks; ++i) {
    if (!mask(i) || d.inpk(i) < 1) continue;
    double u;
    if (simple) {
      // A peak without an upper limit (1e10) gives no restraint, nor does one
      // with a line that lacks an atom: a restraint line needs two atoms.
      bool atoms = true;
      for (int k = i; k < i + d.inpk(i) && k <= d.npeaks; ++k)
        atoms = atoms && d.ipa(1, k) > 0 && d.ipa(2, k) > 0;
      u = atoms && d.ipa(1, i) != d.ipa(2, i) && d.pupl(i) < kNoUpl ? d.pupl(i) : -1.0;
    } else {
      u = pdists(i);
    }
    // A missing constant stops the calibration with the restraints untouched.
    if (haverr()) return;
    if (u <= 0.0) continue;
    ++added;
    sum += u;
    // Exact comparison works because clamping copies the class value itself into u.
    if (nuv > 0 && u == d.uplval(1)) ++atlow;
    if (nuv > 0 && u == d.uplval(nuv)) ++atupp;
    for (int k = i; k < i + d.inpk(i); ++k) {
      int a1 = d.ipa(1, k), a2 = d.ipa(2, k);
      sorta(a1, a2);
      made.push_back({a1, a2, d.inpk(k), d.npk(k), k == i ? u : 0.0, d.suppik(k), d.qf(i)});
    }
  }
  // Without `append` the new lines overwrite the old ones from 1 on.
  const int first = append ? d.ndco : 0;
  const int n = first + int(made.size());
  alodco(n, 0);
  for (int m = 0; m < int(made.size()); ++m) {
    const NewDco& r = made[size_t(m)];
    int k = first + m + 1;
    inidco(k);
    d.idcoa(1, k) = r.a1, d.idcoa(2, k) = r.a2;
    d.dco(k) = r.bound, d.weidco(k) = weight, d.supdco(k) = r.support, d.qfdco(k) = r.quality;
    d.indco(k) = r.indco, d.idcpk(k) = r.npk;
    // Only head lines carry a bound, so only they are rounded to two decimals, 3.456 to 3.46; the
    // average reported below uses the unrounded limits.
    if (r.indco >= 1) {
      d.dco(k) = std::round(d.dco(k) * 100.0) / 100.0;
      d.weidco(k) = std::round(d.weidco(k) * 100.0) / 100.0;
    }
  }
  putlin(2, plural(added, "upper limit") + " added, " + intp(atlow) + "/" + intp(atupp) +
                " at lower/upper bound, average " + realf(sum / std::max(added, 1), 0, 2) + " A.");
  d.ndco = n;
}

void simcal(double dref, double constant, double exponent, const DArr<bool>& mask) {
  Telvadata& d = telvadata;
  d.calcon = 0.0;
  std::vector<double> cal(size_t(std::max(d.npkl, 0)) + 1, 0.0);
  for (int l = 1; l <= d.npkl; ++l) {
    // Tolerance around the diagonal: peaks within it are left out when the constant is derived
    // from volumes.
    double t = std::max(d.tolppm[0], d.tolppm[1]);
    for (int k = 1; k <= 2; ++k)
      if (d.tolpkl(k, l) < 100.0) t = std::max(t, d.tolpkl(k, l));
    std::vector<double> v;
    for (int i = 1; i <= d.npeaks; ++i)
      if (mask(i) && d.inpk(i) >= 1 && d.ipkl(i) == l &&
          (constant > 0.0 || std::fabs(d.ppm(1, i) - d.ppm(2, i)) > t))
        v.push_back(d.vol(i));
    if (v.empty()) continue;
    double c = constant;
    if (c <= 0.0) {
      std::sort(v.begin(), v.end());
      // Takes the lower median, the second of four volumes, and scales it so that a peak of just
      // that volume gets the limit `dref`.
      c = v[(v.size() + 1) / 2 - 1] * std::pow(dref, exponent);
    }
    cal[size_t(l)] = c;
    if (d.acal.extent(1) < d.na || d.acal.extent(2) < d.npkl) alopkl();
    // With one constant for every atom, the geometric mean in `pdist` is that constant.
    for (int a = 1; a <= d.na; ++a) d.acal(a, l) = c;
    if (d.calcon == 0.0) d.calcon = c;
    putlin(2, "Calibration constant for peak list " + intp(l) + ": " + reale(c, 0, 2));
  }
  const int nuv = d.nuv;
  int count = 0;
  for (int i = 1; i <= d.npeaks; ++i) {
    if (!mask(i) || d.inpk(i) < 1) continue;
    int l = d.ipkl(i);
    // A list without a constant keeps its upper limits.
    if (l < 1 || l > d.npkl || cal[size_t(l)] <= 0.0) continue;
    ++count;
    double u;
    if (d.vol(i) <= 0.0) {
      u = nuv > 0 ? d.uplval(nuv) : kNoUpl;
    } else {
      // Limits are clamped to the class range but, unlike in `uplclass`, not moved up to a class.
      u = std::pow(cal[size_t(l)] / d.vol(i), 1.0 / exponent);
      if (nuv > 0) u = std::max(d.uplval(1), std::min(u, d.uplval(nuv)));
    }
    for (int k = i; k < i + d.inpk(i); ++k) d.pupl(k) = u;
  }
  putlin(2, "Upper limit set for " + plural(count, "peak") + ".");
}
