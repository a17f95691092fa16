// The term of the ring closures and links in the target function: their
// penalty, the items of its gradient and the report line.
#include "structure/closure.h"

#include <algorithm>
#include <cmath>

#include "mervol/messages.h"
#include "model/geometry.h"
#include "model/molecule.h"

namespace {

// Evaluates the closure restraints as one term of the target function. clsfcn sums clspen over
// them and leaves the violated ones in g_items, which the gradient reads through clsitems; clsfcn
// must therefore run on the current coordinates before the gradient is taken. clsdev and clsreport
// work from the coordinates alone and leave g_items untouched.
ClsItems g_items;

}  // namespace

double clspen(double r, double t, double m, double& dE) {
  double v = r > t + kClsTol ? r - t - kClsTol : r < t - kClsTol ? r - t + kClsTol : 0.0;
  // The two branches meet at |v| = m in value and slope. With m = 1 and weight 1000, v = 1 costs
  // 1000 with slope 2000 either way, and v = 2 costs 3000 with the same slope.
  if (std::fabs(v) <= m) {
    dE = 2.0 * kClsWeight * v;
    return kClsWeight * v * v;
  }
  dE = v > 0.0 ? 2.0 * kClsWeight * m : -2.0 * kClsWeight * m;
  return kClsWeight * m * (2.0 * std::fabs(v) - m);
}

double clsfcn() {
  const auto& d = telvadata;
  g_items.clear();
  double e = 0.0;
  constexpr double far2 = kNoCoord * kNoCoord;
  for (int k = 1; k <= d.ncls; ++k) {
    int a = d.iacls(1, k), b = d.iacls(2, k);
    double r2 = sqdist(&d.coo(1, a), &d.coo(1, b)), t = d.dcls(k);
    if (r2 >= far2) continue;
    double lo = t - kClsTol, hi = t + kClsTol;
    if (r2 <= hi * hi && r2 >= lo * lo) continue;
    double r = std::sqrt(r2), dE = 0.0;
    e += clspen(r, t, d.lcls(k) > d.nlink0 ? kClsLinearRing : kClsLinearLink, dE);
    // Coincident atoms give no direction for a force, so they add to the penalty but not to the
    // gradient.
    if (r > 0.0) g_items.a.push_back(a), g_items.b.push_back(b), g_items.f.push_back(dE / r);
  }
  return e;
}

const ClsItems& clsitems() { return g_items; }

double clsdev() {
  const auto& d = telvadata;
  double m = 0.0;
  for (int k = 1; k <= d.ncls; ++k) {
    const double *p = &d.coo(1, d.iacls(1, k)), *q = &d.coo(1, d.iacls(2, k));
    if (hascoo(p) && hascoo(q)) m = std::max(m, std::fabs(std::sqrt(sqdist(p, q)) - d.dcls(k)));
  }
  return m;
}

void clsreport(bool deviation, const std::vector<char>* used) {
  ClosureCount c = closurecount(used);
  if (c.restraints == 0) return;
  std::string what = c.rings > 0 ? plural(c.rings, "ring closure") : "";
  if (c.links > 0) what += (what.empty() ? "" : " and ") + plural(c.links, "link");
  std::string line = what + " held by " + plural(c.restraints, "distance restraint");
  if (deviation) line += ", largest deviation " + realf(clsdev(), 0, 3) + " A";
  putlin(3, line + ".");
}
