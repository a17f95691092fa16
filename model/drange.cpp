// Distance ranges under torsion rotation and pseudo-atom expansion of pairs.
#include "model/drange.h"

#include <algorithm>
#include <cmath>

#include "mervol/messages.h"
#include "model/geometry.h"
#include "model/lookup.h"
#include "model/molecule.h"

namespace {

// Coordinates of a CovalentGeometry (columns 0..na), else null: slot 0.
const double* generated = nullptr;

struct V {
  double x, y, z;
};
// Positions come from the generated columns while a CovalentGeometry provides them, else from slot
// 0; column 0 belongs to atom 0 in both.
inline V at(int a) {
  const double* p = generated ? generated + 3 * std::size_t(a) : &telvadata.coo(1, a);
  return {p[0], p[1], p[2]};
}
inline V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline double dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V cr(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline V unit(V a) {
  double l = std::sqrt(dot(a, a));
  return {a.x / l, a.y / l, a.z / l};
}

// The two axis atoms stay in place when unit u turns, so they are rigid with both sides of the
// bond.
inline bool on_axis(int a, int u) {
  const Telvadata& t = telvadata;
  return a == t.ida(2, u) || a == t.ida(3, u);
}

// Exact range of b rotating about the axis of unit ub with a fixed.
void one_torsion(int a, int b, int ub, double& dmin, double& dmax) {
  const Telvadata& t = telvadata;
  V p2 = at(t.ida(2, ub));
  V e = unit(at(t.ida(3, ub)) - p2);
  V u = at(a) - p2, w = at(b) - p2;
  double ue = dot(u, e), we = dot(w, e);
  // The squared distance is s plus a cosine wave of amplitude 2g, g being the product of both
  // atoms' distances from the axis. For an axis along x, u = (0,1,0) and w = (1,1,0) give s = 3
  // and g = 1, hence a range of 1 to sqrt(5).
  double s = dot(u, u) + dot(w, w) - 2.0 * ue * we;
  double c = ue * we - dot(u, w), h = dot(cr(u, w), e);
  double g = std::sqrt(c * c + h * h);
  dmin = std::sqrt(std::max(0.0, s - 2.0 * g));
  dmax = std::min(kNoRange, std::sqrt(s + 2.0 * g));
}

// Range under two torsions whose axes meet in atom o: t1 turns about
// o..other, ub about o..ida(3,ub). Each bound is kept only where the
// stationary point is a definite minimum or maximum.
void two_torsions(int a, int b, int o, int other, int ub, double& dmin, double& dmax) {
  const Telvadata& t = telvadata;
  V po = at(o);
  V e1 = unit(at(other) - po), e2 = unit(at(t.ida(3, ub)) - po);
  V u = at(a) - po, w = at(b) - po;
  double p = dot(e1, u), q = dot(e2, w), c = dot(e1, e2);
  V n = cr(e1, e2), h = cr(u, w);
  double e1w = dot(e1, w), e2u = dot(e2, u), uw = dot(u, w), nw = dot(n, w), nu = dot(n, u);
  double ac = 2.0 * p * (q * c - e1w), as = -2.0 * p * nw;
  double bc = 2.0 * q * (p * c - e2u), bs = 2.0 * q * nu;
  double A = std::sqrt(ac * ac + as * as), B = std::sqrt(bc * bc + bs * bs);
  double k11 = 2.0 * (p * e1w - uw + q * e2u - p * q * c);
  double k12 = 2.0 * (p * nw + dot(e2, h));
  double k21 = 2.0 * (e2u * e1w - uw * c);
  double k22 = -2.0 * (q * nu + dot(e1, h));
  double ab = A * B;
  // With A or B at 0 the coupling terms K and M cannot be formed, and the caller's bounds stay.
  if (!(ab != 0.0)) return;
  double K = ((ac * k11 + as * k12) * bc + (as * k21 + ac * k22) * bs) / ab;
  double M = ((k11 * as - k12 * ac) * bs + (ac * k21 - as * k22) * bc) / ab;
  double d0 = dot(u, u) + dot(w, w) - 2.0 * p * q * c;
  double delta = std::sqrt((B - A) * (B - A) + 4.0 * M * M);
  // lo plus and minus delta are twice the eigenvalues of the second derivatives of the squared
  // distance at the candidate minimum, hi plus and minus delta those at the maximum. A = 3, B = 2,
  // K = 1, M = 0 and d0 = 20 give lo = 3 and delta = 1, so dmin becomes sqrt(16) = 4; dmax becomes
  // sqrt(26) = 5.1.
  double lo = A + B - 2.0 * K, hi = -(A + B + 2.0 * K);
  if (lo + delta > 0.0 && lo - delta > 0.0) dmin = std::max(dmin, std::sqrt(std::max(0.0, d0 - A - B + K)));
  if (hi + delta < 0.0 && hi - delta < 0.0) dmax = std::min(dmax, std::sqrt(std::max(0.0, d0 + A + B + K)));
}

}  // namespace

void drange(int i, int j, double& dmin, double& dmax) {
  const Telvadata& t = telvadata;
  dmin = 0.0, dmax = kNoRange;
  int a = i, b = j;
  sorta(a, b);
  int ua = t.iaunit(a), ub = t.iaunit(b), pb = t.iprev(ub);
  if (ua == ub || on_axis(a, ub) || on_axis(b, ua)) {
    V ab = at(a) - at(b);
    dmin = dmax = generated ? std::sqrt(dot(ab, ab)) : cdist(a, b, 0);
    return;
  }
  if (pb < -1) return;
  // Here a moves with the parent of b's unit or lies on its axis, which leaves the torsion of ub
  // alone to change the distance.
  if (ua == pb || on_axis(a, pb)) {
    one_torsion(a, b, ub, dmin, dmax);
    return;
  }
  int t1;
  // Two torsions separate the atoms when both units branch from one parent, or when a is rigid
  // with the grandparent of ub. Longer paths keep 0 to 1000.
  if (ua >= 0 && t.iprev(ua) == pb) {
    t1 = ua;
  } else if (pb > 0 && (ua == t.iprev(pb) || on_axis(a, t.iprev(pb)))) {
    t1 = pb;
  } else {
    return;
  }
  int o, other;
  // two_torsions needs an atom common to both axes: the start of b's axis must be the end or the
  // start of the other one.
  if (t.ida(3, t1) == t.ida(2, ub)) {
    o = t.ida(3, t1), other = t.ida(2, t1);
  } else if (t.ida(2, t1) == t.ida(2, ub)) {
    o = t.ida(2, t1), other = t.ida(3, t1);
  } else {
    return;
  }
  two_torsions(a, b, o, other, ub, dmin, dmax);
}

namespace {

void range_over(const IArr& pairs, int n, int which, double& dmin, double& dmax) {
  const Telvadata& t = telvadata;
  for (int k = 1; k <= n; ++k) {
    int p = pairs(1, k), q = pairs(2, k);
    // Bit 1 of which swaps in the iapg counterpart of the first atom, bit 2 that of the second, so
    // 3 exchanges both.
    if (which & 1) p = t.iapg(p);
    if (which & 2) q = t.iapg(q);
    // An atom without a counterpart is left out rather than paired with
    // position 0.
    if (p < 1 || q < 1) continue;
    double lo, hi;
    drange(p, q, lo, hi);
    dmin = std::min(dmin, lo), dmax = std::max(dmax, hi);
  }
}

}  // namespace

CovalentGeometry::CovalentGeometry() {
  Telvadata& t = telvadata;
  if (generated || t.na < 1 || !t.coo.allocated() || t.coo.ubound(2) < t.na || !t.g1.allocated() ||
      !t.dval.allocated())
    return;
  bool complete = true;
  for (int a = 1; a <= t.na && complete; ++a) complete = hascoo(a, 0);
  if (complete) return;
  // Any torsion values will do: the ranges do not depend on them. Undefined
  // ones (a value of 1e10, or none at all) become 0, the base the identity.
  double* x0 = &t.coo(1, 0);
  const std::size_t n = 3 * (std::size_t(t.na) + 1);
  const std::vector<double> coo(x0, x0 + n);
  double* v0 = &t.dval(-6);
  const std::vector<double> dval(v0, v0 + std::min(t.dval.size(), std::size_t(t.nd) + 7));
  const RArr g1 = t.g1, g2 = t.g2, g3 = t.g3;
  const int typ = t.i0styp;
  for (int k = -6; k <= 0; ++k) t.dval(k) = k == 0 ? 1.0 : 0.0;
  // The negated comparison also catches NaN.
  for (int k = 1; k <= t.nd && k <= t.dval.ubound(); ++k)
    if (!(std::fabs(t.dval(k)) < 1e3)) t.dval(k) = 0.0;
  // gener returns without generating coordinates for a type above 1.
  t.i0styp = 1;
  gener();
  xyz_.assign(x0, x0 + n);
  std::copy(coo.begin(), coo.end(), x0);
  std::copy(dval.begin(), dval.end(), v0);
  t.g1 = g1, t.g2 = g2, t.g3 = g3;
  t.i0styp = typ;
  // The pointer refers to this object's own vector, so it must be cleared before the vector goes
  // away.
  generated = xyz_.data();
  owner_ = true;
}

// A nested object did not become owner, so its end leaves the outer object's pointer in place.
CovalentGeometry::~CovalentGeometry() {
  if (owner_) generated = nullptr;
}

void prange(int a, int b, double& dmin, double& dmax) {
  const Telvadata& t = telvadata;
  if (a == b) {
    dmin = dmax = 0.0;
    return;
  }
  if (std::abs(t.iar(a) - t.iar(b)) >= 2) {
    dmin = 0.0, dmax = kNoRange;
    return;
  }
  // Inverted start values let the first range measured replace both bounds.
  dmin = kNoRange, dmax = 0.0;
  IArr pairs;
  int n = 0;
  expand(a, b, pairs, n);
  range_over(pairs, n, 0, dmin, dmax);
  if (n < 1) return;
  // The first pair decides for the whole list whether exchanged variants are measured; range_over
  // still checks the atoms pair by pair.
  int ca = t.iapg(pairs(1, 1)), cb = t.iapg(pairs(2, 1));
  if (ca > 0) range_over(pairs, n, 1, dmin, dmax);
  if (cb > 0) range_over(pairs, n, 2, dmin, dmax);
  if (ca >= 1 && cb >= 1) range_over(pairs, n, 3, dmin, dmax);
}

namespace {

bool pseudo_atom(int a) { return telvadata.iael(std::max(a, 1)) == 0; }

void put_list(IArr& pairs, int n) {
  pairs.release();
  try {
    if (n > 0) pairs.alloc(2, n);
  } catch (const std::bad_alloc&) {
    aloerr("multi", __LINE__);
  }
}

}  // namespace

void expseu(int a, int b, IArr& pairs, int& n) {
  const Telvadata& t = telvadata;
  if (t.iexpnd > 0 && a >= 1 && b >= 1 && (pseudo_atom(a) || pseudo_atom(b))) {
    // Three atoms behind a and two behind b give n = 6, with the second atom of a and the first of
    // b at position 3.
    int na = pseudo_atom(a) ? t.nqa1(a) : 1, nb = pseudo_atom(b) ? t.nqa1(b) : 1;
    n = na * nb;
    put_list(pairs, n);
    int m = 0;
    for (int k = 1; k <= na; ++k)
      for (int l = 1; l <= nb; ++l) {
        ++m;
        pairs(1, m) = pseudo_atom(a) ? t.iqa(k, a) : a;
        pairs(2, m) = pseudo_atom(b) ? t.iqa(l, b) : b;
      }
    return;
  }
  n = 1;
  put_list(pairs, 1);
  pairs(1, 1) = a, pairs(2, 1) = b;
}

void expand(int a, int b, IArr& pairs, int& n) {
  const Telvadata& t = telvadata;
  if (t.iexpnd <= 1 || a < 1 || b < 1) {
    expseu(a, b, pairs, n);
    return;
  }
  int a2 = t.iap(a), b2 = t.iap(b);
  IArr lists[4];
  int counts[4] = {0, 0, 0, 0};
  expseu(a, b, lists[0], counts[0]);
  // Combinations that would pair an atom with itself are skipped: when a and b are each other's
  // partners, just (a, b) remains. With two separate partners and three atoms behind each of the
  // four, n is 4 * 9 = 36.
  if (b2 >= 1 && b2 != a) expseu(a, b2, lists[1], counts[1]);
  if (a2 >= 1 && a2 != b) expseu(a2, b, lists[2], counts[2]);
  if (a2 >= 1 && b2 >= 1 && a2 != b && b2 != a) expseu(a2, b2, lists[3], counts[3]);
  n = counts[0] + counts[1] + counts[2] + counts[3];
  put_list(pairs, n);
  int m = 0;
  for (int l = 0; l < 4; ++l)
    for (int k = 1; k <= counts[l]; ++k) {
      ++m;
      pairs(1, m) = lists[l](1, k), pairs(2, m) = lists[l](2, k);
    }
}
