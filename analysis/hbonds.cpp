// Hydrogen-bond table: polar hydrogen and acceptor pairs that meet distance,
// angle and energy ranges in enough of the selected structures.
#include "analysis/hbonds.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/textutil.h"
#include "model/amideh.h"
#include "model/needs.h"
#include "model/geometry.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "model/telvadata.h"

namespace {

constexpr double kDeg = 57.29577951308232;
constexpr double kEnergy = double(27.888f);  // electrostatic factor, single precision
constexpr int kMarks = 100;                  // structures that get a mark

struct Range {
  double lo, hi;
  bool out(double v) const { return v < lo || v > hi; }
};

bool present(int a, int s) { return telvadata.coo(1, s * telvadata.na + a) < kNoCoord; }

// True when the pair H (donor D) - A (antecedent B, 0 for none) passes every
// check in slot s. Without coordinates of H, D or A there is no hydrogen bond
// in that slot; a missing B only skips the checks that need it.
// The angle at j of the points i, j, k in degrees; 1e10 when degenerate, as
// bang gives it.
double angle(const vec3::V& i, const vec3::V& j, const vec3::V& k) {
  const vec3::V u = vec3::sub(i, j), v = vec3::sub(k, j);
  const double uu = vec3::dot(u, u), vv = vec3::dot(v, v);
  if (!(uu * vv > 0.0)) return 1e10;
  return std::acos(std::clamp(vec3::dot(u, v) / std::sqrt(uu * vv), -1.0, 1.0)) * kDeg;
}

vec3::V column(int a, int s) {
  const double* x = &telvadata.coo(1, s * telvadata.na + a);
  return {x[0], x[1], x[2]};
}

// The checks of `meets` for an amide hydrogen the structure lacks, at the
// place the backbone gives it (h at ph).
bool meets_placed(const vec3::V& ph, int d, int a, int b, int s, const Range* r) {
  if (!present(a, s) || d <= 0 || !present(d, s)) return false;
  const vec3::V pd = column(d, s), pa = column(a, s);
  const bool pb = b > 0 && present(b, s);
  if (r[0].out(vec3::dist(pa, ph))) return false;
  if (r[1].out(cdist(a, d, s))) return false;
  if (r[2].out(angle(ph, pd, pa))) return false;
  if (r[3].out(angle(pd, ph, pa))) return false;
  if (pb && r[4].out(bang(d, a, b, s) * kDeg)) return false;
  if (pb) {
    const vec3::V pbv = column(b, s);
    double e = kEnergy * (1.0 / cdist(a, d, s) + 1.0 / vec3::dist(pbv, ph) - 1.0 / vec3::dist(pa, ph) -
                          1.0 / cdist(b, d, s));
    if (r[5].out(e)) return false;
  }
  return true;
}

bool meets(int h, int d, int a, int b, int s, const Range* r) {
  if (!present(h, s)) {
    vec3::V ph;
    bool put = false;
    return amideh::position(h, s, ph, &put) && put && meets_placed(ph, d, a, b, s, r);
  }
  if (!present(a, s) || (d > 0 && !present(d, s))) return false;
  const bool pd = d > 0, pb = b > 0 && present(b, s);
  if (r[0].out(cdist(a, h, s))) return false;
  if (pd && r[1].out(cdist(a, d, s))) return false;
  if (pd && r[2].out(bang(h, d, a, s) * kDeg)) return false;
  if (pd && r[3].out(bang(d, h, a, s) * kDeg)) return false;
  if (pd && pb && r[4].out(bang(d, a, b, s) * kDeg)) return false;
  if (pd && pb) {
    double e = kEnergy * (1.0 / cdist(a, d, s) + 1.0 / cdist(b, h, s) - 1.0 / cdist(a, h, s) -
                          1.0 / cdist(b, d, s));
    if (r[5].out(e)) return false;
  }
  return true;
}

}  // namespace

std::string markheader(const std::string& lead, int n, int shift) {
  std::string h = lead + textio::fmti(1, 2 + shift);
  if (n >= 5) h += textio::fmti(5, 4);
  for (int k = 10; k <= n; k += 5) h += textio::fmti(k, 5);
  return h;
}

void htable(int structures, double dha_lo, double dha_hi, double dda_lo, double dda_hi,
            double ahda_lo, double ahda_hi, double adha_lo, double adha_hi, double adab_lo,
            double adab_hi, double e_lo, double e_hi) {
  const Telvadata& t = telvadata;
  if (t.nsstr == 0) {
    errmsg(nostructures());
    return;
  }
  const Range r[6] = {{dha_lo, dha_hi},   {dda_lo, dda_hi},   {ahda_lo, ahda_hi},
                      {adha_lo, adha_hi}, {adab_lo, adab_hi}, {e_lo, e_hi}};
  std::vector<int> hyd, acc;
  for (int a = 1; a <= t.na; ++a) {
    if (t.ihbond(a) == 1) hyd.push_back(a);
    if (t.ihbond(a) == -1) acc.push_back(a);
  }
  amideh::tell_missing(hyd, "polar hydrogen");
  putlin(2, strp(markheader("Hydrogen bonds:                   #", t.nsstr, 0)));
  int listed = 0;
  for (int h : hyd) {
    const int d = t.nbond(h) >= 1 ? t.ibond(1, h) : 0;
    for (int a : acc) {
      if (!vardis(a, h)) continue;
      const int b = t.nbond(a) == 1 ? t.ibond(1, a) : 0;
      int count = 0;
      std::string marks;
      for (int j = 1; j <= t.nsstr; ++j) {
        if (!meets(h, d, a, b, t.isstr(j), r)) continue;
        ++count;
        if (j <= kMarks) {
          marks.resize(size_t(j), ' ');
          marks[size_t(j) - 1] = '+';
        }
      }
      if (count < structures) continue;
      ++listed;
      // A count of a thousand structures or more fills its column.
      std::string line =
          textio::fmta(textutil::rtrim(adescr(h)), 14) + " - " + textio::fmta(textutil::rtrim(adescr(a)), 14);
      textio::addcol(line, textio::fmtiw(count, 4));
      putlin(2, strp(line + " " + marks));
    }
  }
  putlin(2, plural(listed, "hydrogen bond") + ".");
}
