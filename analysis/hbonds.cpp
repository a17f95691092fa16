// Hydrogen-bond table: polar hydrogen and acceptor pairs that meet distance,
// angle and energy ranges in enough of the selected structures.
#include "analysis/hbonds.h"

#include <vector>

#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/textutil.h"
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
bool meets(int h, int d, int a, int b, int s, const Range* r) {
  if (!present(h, s) || !present(a, s) || (d > 0 && !present(d, s))) return false;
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
  putlin(2, strp(markheader("Hydrogen bonds:                   #", t.nsstr, 0)));
  std::vector<int> hyd, acc;
  for (int a = 1; a <= t.na; ++a) {
    if (t.ihbond(a) == 1) hyd.push_back(a);
    if (t.ihbond(a) == -1) acc.push_back(a);
  }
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
