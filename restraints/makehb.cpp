// Hydrogen-bond distance restraints from the donor and acceptor geometry of
// the selected structures.
#include <cmath>
#include <vector>

#include "mervol/messages.h"
#include "model/amideh.h"
#include "model/drange.h"
#include "model/geometry.h"
#include "model/lookup.h"
#include "model/restrgroups.h"
#include "model/telvadata.h"
#include "restraints/restraints.h"

namespace {

const double* at(int a, int s) { return &telvadata.coo(1, a + telvadata.na * s); }

double dot(const double* u, const double* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

bool placed(int a, int s) { return at(a, s)[0] < kNoCoord; }

// Whether donor h (heavy atom n) and acceptor a pass the distance and both
// angle tests in structure slot s; an atom without coordinates (1e10) there
// makes no hydrogen bond.
bool qualifies(int h, int n, int a, int s, double d2, double cd, double ca) {
  const Telvadata& d = telvadata;
  if (!placed(n, s) || !placed(a, s)) return false;
  // An amide hydrogen the structure lacks is placed from the backbone.
  vec3::V put;
  if (!placed(h, s) && !amideh::position(h, s, put)) return false;
  const double* ph = placed(h, s) ? at(h, s) : put.data();
  if (placed(h, s) ? cdist2(h, a, s) > d2 : vec3::dot(vec3::sub(put, vec3::V{at(a, s)[0], at(a, s)[1], at(a, s)[2]}),
                                                      vec3::sub(put, vec3::V{at(a, s)[0], at(a, s)[1], at(a, s)[2]})) > d2)
    return false;
  const double *pn = at(n, s), *pa = at(a, s);
  double u[3], v[3];
  for (int k = 0; k < 3; ++k) u[k] = pn[k] - ph[k], v[k] = pa[k] - ph[k];
  const double lv = std::sqrt(dot(v, v));
  if (dot(u, v) > std::sqrt(dot(u, u)) * lv * cd) return false;
  for (int b = 1; b <= d.nbond(a); ++b) {
    if (!placed(d.ibond(b, a), s)) continue;  // no direction to test against
    const double* pc = at(d.ibond(b, a), s);
    double w[3];
    for (int k = 0; k < 3; ++k) w[k] = pa[k] - pc[k];
    if (dot(v, w) > lv * std::sqrt(dot(w, w)) * ca) return false;
  }
  return true;
}

bool accepted(int h, int n, int a, int need, double d2, double cd, double ca) {
  const Telvadata& d = telvadata;
  int hits = 0;
  for (int s = 1; s <= d.nsstr; ++s) {
    if (qualifies(h, n, a, d.isstr(s), d2, cd, ca) && ++hits >= need) return true;
    if (hits + d.nsstr - s < need) return false;
  }
  return hits >= need;
}

// Appends a copy of lines first..first+k-1 with the heavy atom on side 1
// when `heavy`, and the given bound on the first (or every) line.
void copyblock(int first, int k, bool heavy, double bound, bool each) {
  Telvadata& d = telvadata;
  for (int l = 0; l < k; ++l) {
    alodco(d.ndco + 1, 1000);
    copdco(first + l, ++d.ndco);
    if (heavy) d.idcoa(1, d.ndco) = d.ibond(1, d.idcoa(1, d.ndco));
    d.dco(d.ndco) = (each || l == 0) ? bound : 0.0;
  }
}

}  // namespace

void makehb(const DArr<bool>& donors, const DArr<bool>& acceptors, double distance, double angledonor,
            double angleacceptor, int structures, int maxambiguity, double weight) {
  Telvadata& d = telvadata;
  CovalentGeometry covalent;
  if (d.nsstr < structures) {
    wrnmsg("Not enough structures selected, no hydrogen bond contraints created.");
    return;
  }
  const double d2 = distance * distance, cd = std::cos(angledonor / 57.29577951308232),
               ca = std::cos(angleacceptor / 57.29577951308232);
  std::vector<int> acc;
  for (int a = 1; a <= d.na; ++a)
    if (d.ihbond(a) == -1) acc.push_back(a);
  std::vector<int> donor_h;
  for (int h = 1; h <= d.na; ++h)
    if (donors(h) && d.ihbond(h) == 1) donor_h.push_back(h);
  amideh::tell_missing(donor_h, "donor hydrogen");
  const int start = d.ndco;
  for (int h = 1; h <= d.na; ++h) {
    if (!donors(h) || d.ihbond(h) != 1) continue;
    const int n = d.ibond(1, h), first = d.ndco + 1;
    int count = 0;
    for (int a : acc) {
      double lo = 0.0, hi = 0.0;
      drange(h, a, lo, hi);
      if (hi <= 900.0 || !accepted(h, n, a, structures, d2, cd, ca)) continue;
      ++count;
      if (!acceptors(a)) continue;
      alodco(d.ndco + 1, 1000);
      inidco(++d.ndco);
      d.idcoa(1, d.ndco) = h, d.idcoa(2, d.ndco) = a;
      d.dco(d.ndco) = d.ndco == first ? 2.0 : 0.0;
      d.weidco(d.ndco) = weight;
    }
    const int k = d.ndco - first + 1;
    if (count > maxambiguity) {
      d.ndco = first - 1;
    } else if (k >= 1) {
      copyblock(first, k, true, 3.0, false);
      copyblock(first, k, false, -double(1.8f), true);
      copyblock(first, k, true, -double(2.7f), true);
    }
  }
  for (int i = start + 1; i <= d.ndco; ++i) sorta(d.idcoa(1, i), d.idcoa(2, i));
  alodco(d.ndco, 0);
  dcopoi();
}
