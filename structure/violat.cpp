// The violation kernel: squared distances of the level list, r^-6 sums of
// ambiguous restraints with the optional cap, the violation list with the
// per-item quantities of the penalty form, and the torsion-angle, coupling,
// identity and symmetry violations.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mervol/messages.h"
#include "model/geometry.h"
#include "orientation/oridata.h"
#include "structure/target.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
constexpr double kThird = -0.3333333432674408;  // single-precision -1/3
constexpr double kCapOff = 1e10;
// Squared distances at or above it stand for a pair with an atom without
// coordinates (sqdist): such a restraint is not evaluated.
constexpr double kFar2 = kNoCoord * kNoCoord;

// Grows a work array to at least n entries; the entries are rewritten on
// every evaluation, so nothing is kept and nothing is released per call.
template <class T>
T* room(DArr<T>& a, int n) {
  if (a.extent() < n || !a.allocated()) a.alloc(std::max(n, 1));
  return a.data();
}

[[noreturn]] void badmode() {
  fatmsg("Illegal target function mode " + intp(telvadata.modetf) + ".");
}

// Squared distances of every entry; restraint entries through the atom map.
// A pair with an atom without coordinates (a structure read from a file) is
// far apart: it violates no lower limit and no steric limit.
void distances(double* dsq) {
  const auto& d = telvadata;
  const double* X = &d.coo(1, 0);
  const int* A1 = d.ia1.data();
  const int* A2 = d.ia2.data();
  const int* ias = d.ias.data();
  for (int e = 0; e < d.nlol; ++e) dsq[e] = sqdist(X + 3 * ias[A1[e] - 1], X + 3 * ias[A2[e] - 1]);
  for (int e = d.nlol; e < d.nvdw; ++e) dsq[e] = sqdist(X + 3 * A1[e], X + 3 * A2[e]);
}

// Sum of dsq^-3 over the entries of the restraint with head h (1-based);
// far is set when an entry has an atom without coordinates.
inline double r6sum(const double* dsq, const int* inbd, int h, bool& far) {
  double s = 0.0, m = 0.0;
  for (int e = h; e < h + inbd[h - 1]; ++e) {
    double q = dsq[e - 1];
    s += 1.0 / (q * q * q);
    m = std::max(m, q);
  }
  far = m >= kFar2;
  return s;
}

// Effective squared distance of an ambiguous restraint; one with an atom
// without coordinates anywhere stays far (not evaluated): the r^-6 sum over
// the remaining pairs would overstate its distance.
inline double r6dist(double s, bool far) { return far ? kFar2 : std::pow(s, kThird); }

// Effective squared distances of ambiguous (and capped) restraints.
void effective(double* dsq, double* dsq0) {
  auto& d = telvadata;
  const int* inbd = d.inbd.data();
  const int* iac = d.iac.data();
  bool capped = d.viocap < kCapOff || d.indcap;
  if (capped) d.mupl1 = 0;
  for (int k = d.mupl1 + 1; k <= d.mupl; ++k) {
    int h = iac[k - 1];
    bool far;
    double s = r6sum(dsq, inbd, h, far);
    if (capped) {
      double cap = d.indcap ? std::min(d.dcocap(d.idco(h)), d.viocap) : d.viocap;
      double r = d.bound(h) + cap;
      s += 1.0 / (r * r * r * r * r * r);
    }
    dsq0[h - 1] = dsq[h - 1];
    dsq[h - 1] = r6dist(s, far);
  }
  for (int k = d.mlol1 + 1; k <= d.mlol; ++k) {
    int h = iac[k - 1];
    bool far;
    double s = r6sum(dsq, inbd, h, far);
    dsq0[h - 1] = dsq[h - 1];
    dsq[h - 1] = r6dist(s, far);
  }
}

// The violation list in iviol (1-based entries) with its section ends.
void violist(const double* dsq) {
  auto& d = telvadata;
  int* iv = room(d.iviol, d.nvdw + 1);
  const int* iac = d.iac.data();
  const double* b2 = d.bound2.data();
  int j = 0;
  auto upper = [&](int k0, int k1) {
    for (int k = k0; k <= k1; ++k) {
      int h = iac[k - 1];
      if (dsq[h - 1] > b2[h - 1] && dsq[h - 1] < kFar2) iv[j++] = h;
    }
  };
  auto lower = [&](int k0, int k1) {
    for (int k = k0; k <= k1; ++k) {
      int h = iac[k - 1];
      if (dsq[h - 1] < b2[h - 1]) iv[j++] = h;
    }
  };
  upper(1, d.mupl1);
  d.jupl1 = j;
  upper(d.mupl1 + 1, d.mupl);
  d.jupl = j;
  lower(d.mupl + 1, d.mlol1);
  d.jlol1 = j;
  lower(d.mlol1 + 1, d.mlol);
  d.jlol = j;
  // Branch-free: whether a close pair is violated is unpredictable.
  for (int e = d.nlol; e < d.nvdw; ++e) {
    iv[j] = e + 1;
    j += dsq[e] < b2[e];
  }
  d.jvdw = j;
}

// Swap test of pair jaswap: only the restraint heads involving the pair,
// through the atom map, without cap; upper heads first, then lower heads.
void swapviolations(double* dsq, double* dsq0) {
  auto& d = telvadata;
  const double* X = &d.coo(1, 0);
  const int* ias = d.ias.data();
  const int* inbd = d.inbd.data();
  int k0 = d.niacsw(d.jaswap), k1 = d.niacsw(d.jaswap + 1) - 1;
  for (int k = k0; k <= k1; ++k) {
    int h = d.iacsw(k);
    for (int e = h; e < h + std::max(inbd[h - 1], 1); ++e) {
      dsq[e - 1] = sqdist(X + 3 * ias[d.ia1(e) - 1], X + 3 * ias[d.ia2(e) - 1]);
    }
    if (inbd[h - 1] > 1) {
      bool far;
      double s = r6sum(dsq, inbd, h, far);
      dsq0[h - 1] = dsq[h - 1];
      dsq[h - 1] = r6dist(s, far);
    }
  }
  int* iv = room(d.iviol, d.nvdw + 1);
  const double* b2 = d.bound2.data();
  int j = 0;
  for (int k = k0; k <= k1; ++k) {
    int h = d.iacsw(k);
    if (h <= d.nupl && dsq[h - 1] > b2[h - 1] && dsq[h - 1] < kFar2) iv[j++] = h;
  }
  d.jupl = j;
  for (int k = k0; k <= k1; ++k) {
    int h = d.iacsw(k);
    if (h > d.nupl && dsq[h - 1] < b2[h - 1]) iv[j++] = h;
  }
  d.jlol = d.jvdw = j;
}

// Per-item quantities of the penalty form. Coincident atoms (d = 0) leave
// the quantities that divide by d at 0, so the item adds no force.
void items(const double* dsq) {
  auto& d = telvadata;
  int n = d.jvdw;
  const int* iv = d.iviol.data();
  double* v = room(d.viol, d.nvdw);
  double* s = room(d.sviol, d.nvdw);
  double* q = room(d.qviol, d.nvdw);
  double* t = room(d.tviol, d.nvdw);
  const double* B = d.bound.data();
  const double* B2 = d.bound2.data();
  double a = d.tfasym, c = d.tfoffs;
  for (int i = 0; i < n; ++i) {
    int k = iv[i] - 1;
    double D = dsq[k], b = B[k], b2 = B2[k];
    switch (d.modetf) {
      case 1:
        v[i] = (D - b2) / (2.0 * b);
        break;
      case 2:
        s[i] = std::sqrt(D);
        v[i] = s[i] - b;
        break;
      case 3:
        v[i] = D / b2 - 1.0;
        s[i] = std::sqrt((v[i] / a) * (v[i] / a) + 1.0);
        break;
      case 4:
        v[i] = std::sqrt(D) / b - 1.0;
        s[i] = std::sqrt((v[i] / a) * (v[i] / a) + 1.0);
        break;
      case 5:
        if (i < d.jlol) {
          double r = std::sqrt(D);
          v[i] = r - b;
          s[i] = r > 0.0 ? v[i] / r : 0.0;
          q[i] = std::sqrt(a * a + v[i] * v[i]);
          t[i] = 2.0 * c / (v[i] * v[i] + 2.0 * c);
        } else {
          v[i] = (D - b2) / (2.0 * b);
        }
        break;
      default:
        badmode();
    }
  }
}

double mod2pi(double x) {
  double y = std::fmod(x, kTwoPi);
  if (y < 0.0) y += kTwoPi;
  if (y >= kTwoPi) y -= kTwoPi;
  return y;
}

// Distance of two angles around the circle.
double circ(double x, double y) {
  double z = std::fabs(x - y);
  return z > kPi ? kTwoPi - z : z;
}

bool angdef(int k) { return torsiondefined(k); }

}  // namespace

// The chain-end substitutes as in calang; a structure read from a file may
// lack some atoms, and its angle values there are no measurement.
bool torsiondefined(int k) {
  const auto& d = telvadata;
  int a1 = d.ida(1, k), a4 = d.ida(4, k);
  if (a1 == 0) a1 = d.ida1;
  if (a4 > d.na) a4 = d.ida4;
  return hascoo(&d.coo(1, a1)) && hascoo(&d.coo(1, d.ida(2, k))) && hascoo(&d.coo(1, d.ida(3, k))) &&
         hascoo(&d.coo(1, a4));
}

namespace {

// Whether the atoms of coupling restraint i have coordinates.
bool ccodef(int i) {
  const auto& d = telvadata;
  int a = d.ias(d.iccoa(1, i)), b = d.ias(d.iccoa(2, i));
  int u = d.iaunit(b);
  return hascoo(&d.coo(1, a)) && hascoo(&d.coo(1, d.ida(2, u))) && hascoo(&d.coo(1, d.ida(3, u))) &&
         hascoo(&d.coo(1, b));
}

bool syddef(int i) {
  const auto& d = telvadata;
  for (int p = 1; p <= 4; ++p)
    if (!hascoo(&d.coo(1, d.isyda(p, i)))) return false;
  return true;
}

void angles() {
  auto& d = telvadata;
  d.jaco = 0;
  if (d.waco <= 0.0 || d.naco <= 0) return;
  bool any = false;
  for (int i = 1; i <= d.naco && !any; ++i) any = d.iactyp(i) <= d.nactyp;
  if (!any) return;
  int group = 0;
  for (int i = 1; i <= d.naco; ++i) {
    if (d.iactyp(i) > d.nactyp) continue;
    double phi = mod2pi(d.dval(d.iacod(i)));
    double lo = d.aco(1, i), hi = d.aco(2, i);
    // An angle without coordinates lies inside: the restraint is not evaluated.
    bool outside = (lo <= hi) == ((lo <= phi) != (phi <= hi)) && angdef(d.iacod(i));
    if (outside) {
      if (d.inaco(i) > 0) {
        d.idviol(++d.jaco) = i;
        group = i;
      }
      double dh = circ(phi, hi), dl = circ(phi, lo);
      d.dviol(i) = dh < dl ? dh : -dl;
      double w = d.acowid(i) * d.dviol(i);
      d.dviopr(i) = w * w;
    } else if (group > 0 && d.inaco(i) < 0 && i + d.inaco(i) == group) {
      --d.jaco;
      group = 0;
    }
  }
  for (int g = 1; g <= d.jaco; ++g) {
    int h = d.idviol(g), n = d.inaco(h);
    double prod = 1.0;
    for (int m = h; m < h + n; ++m) {
      d.gaco(m) = (1.0 - d.dviopr(m) / 2.0) * d.weiaco(m) * d.dviol(m) * d.dviol(m);
      prod *= d.gaco(m);
    }
    d.faco(g) = n == 1 ? prod : std::pow(prod, double(1.0f / float(n)));
  }
}

void couplings() {
  auto& d = telvadata;
  d.jcco = 0;
  if (d.wcco <= 0.0) return;
  for (int i = 1; i <= d.ncco; ++i) {
    if (!ccodef(i)) continue;
    int a = d.ias(d.iccoa(1, i)), b = d.ias(d.iccoa(2, i));
    int u = d.iaunit(b);
    double th = tor(&d.coo(1, a), &d.coo(1, d.ida(2, u)), &d.coo(1, d.ida(3, u)), &d.coo(1, b));
    double cs = std::cos(th);
    d.coscco(i) = cs, d.sincco(i) = std::sin(th);
    double dj = d.ckar(1, i) + d.ckar(2, i) * cs + d.ckar(3, i) * cs * cs - d.cco(i);
    double v = std::fabs(dj) - d.tolcco(i);
    if (v > 0.0) {
      ++d.jcco;
      d.icviol(d.jcco) = i;
      d.cviol(d.jcco) = dj >= 0.0 ? v : -v;
    }
  }
}

void identities() {
  auto& d = telvadata;
  d.jide = 0;
  if (d.nide < 1 || d.wide <= 0.0) return;
  room(d.diviol, d.nide);
  d.jide = d.nide;
  for (int i = 1; i <= d.nide; ++i) {
    double x = mod2pi(d.dval(d.ided(1, i)) ) - mod2pi(d.dval(d.ided(2, i)));
    if (std::fabs(x) > kPi) x += x >= 0.0 ? -kTwoPi : kTwoPi;
    d.diviol(i) = angdef(d.ided(1, i)) && angdef(d.ided(2, i)) ? x : 0.0;
  }
}

void symmetries() {
  auto& d = telvadata;
  d.jsyd = 0;
  if (d.nsyd < 1 || d.wsyd <= 0.0) return;
  if (d.dsyd.extent(2) < d.nsyd) d.dsyd.alloc(2, d.nsyd);
  room(d.syviol, d.nsyd);
  d.jsyd = d.nsyd;
  for (int i = 1; i <= d.nsyd; ++i) {
    for (int p = 1; p <= 2; ++p) {
      d.dsyd(p, i) = std::sqrt(sqdist(&d.coo(1, d.isyda(2 * p - 1, i)), &d.coo(1, d.isyda(2 * p, i))));
    }
    d.syviol(i) = syddef(i) ? d.dsyd(1, i) - d.dsyd(2, i) : 0.0;
  }
}

}  // namespace

void violat() {
  auto& d = telvadata;
  if (d.modetf < 1 || d.modetf > 5) badmode();
  double* dsq = room(d.dsq, d.nvdw);
  double* dsq0 = room(d.dsq0, d.nvdw);
  // A jaswap without swap lists only keeps the coordinates (no gener in fcn).
  if (d.jaswap > 0 && d.jaswap <= d.naswap && d.niacsw.allocated()) {
    swapviolations(dsq, dsq0);
  } else {
    distances(dsq);
    effective(dsq, dsq0);
    violist(dsq);
  }
  items(dsq);
  angles();
  couplings();
  identities();
  symmetries();
}

Unevaluated unevaluated() {
  const auto& d = telvadata;
  Unevaluated u;
  const int* iac = d.iac.data();
  for (int k = 1; k <= d.mlol && d.dsq.allocated(); ++k) {
    const int h = iac[k - 1];
    if (d.dsq(h) >= kFar2) u.dis.push_back(h);
  }
  for (int i = 1; i <= d.naco; ++i)
    if (d.inaco(i) > 0 && d.iactyp(i) <= d.nactyp && !angdef(d.iacod(i))) u.aco.push_back(i);
  for (int i = 1; i <= d.ncco; ++i)
    if (!ccodef(i)) u.cco.push_back(i);
  for (int i = 1; i <= d.nide; ++i)
    if (!angdef(d.ided(1, i)) || !angdef(d.ided(2, i))) u.ide.push_back(i);
  for (int i = 1; i <= d.nsyd; ++i)
    if (!syddef(i)) u.syd.push_back(i);
  const OriData& o = ori_data;
  for (int i = 1; o.rdc_in.allocated() && i <= o.n_rdc; ++i)
    if (!ori_present::rdc(i)) u.rdc.push_back(i);
  for (int i = 1; o.pcs_in.allocated() && i <= o.n_pcs; ++i)
    if (!ori_present::pcs(i)) u.pcs.push_back(i);
  return u;
}

std::string unevalmsg(int n) {
  return plural(n, "restraint") + " not evaluated: atoms without coordinates.";
}
