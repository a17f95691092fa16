// Gradient of the target function with respect to the free torsion angles:
// pair forces of the violated items summed over the torsion tree from the
// leaves to the base, plus the angle-type terms added directly.
#include <cmath>
#include <vector>

#include "mervol/messages.h"
#include "orientation/oriterms.h"
#include "structure/closure.h"
#include "structure/target.h"

namespace {

// Scratch kept between calls so that an evaluation allocates nothing once
// the sizes have been reached.
struct Work {
  std::vector<double> f;          // per-item factor (dE/dd)/d
  std::vector<int> a, b;          // the two atoms of each item
  std::vector<double> acc;        // 6 per unit -1..ndfree: moment, force
};
Work work;

inline double ipow(double v, int p) { return powi(v, p - 1); }

// (dE/dd)/d of item i for the penalty form; 0 where the distance is 0.
double factor(int i, bool steric, double W) {
  const auto& d = telvadata;
  int k = d.iviol(i) - 1;
  double v = d.viol(i), b = d.bound.data()[k], w = steric ? d.wvdw : W * d.weight.data()[k];
  double a = d.tfasym;
  int p = d.nvpowr;
  switch (d.modetf) {
    case 1:
      return steric ? p * w * ipow(v, p) / b : 2.0 * w * v / b;
    case 2: {
      double s = d.sviol(i);
      if (s == 0.0) return 0.0;
      return steric ? p * w * ipow(v, p) / s : 2.0 * w * v / s;
    }
    case 3: {
      double s = d.sviol(i);
      return w * v / (s * b * b);
    }
    case 4: {
      double s = d.sviol(i);
      if (v == -1.0) return 0.0;  // coincident atoms
      return 2.0 * w / ((1.0 / v + 1.0) * s);
    }
    case 5: {
      if (steric) return p * w * ipow(v, p) / b;
      double s = d.sviol(i), q = d.qviol(i), t = d.tviol(i), q2 = q * q;
      return (w * s / q2) * ((q2 - a * a) * t * (t + a * a / q2) + (q2 + a * a) * a / q);
    }
    default:
      fatmsg("Illegal target function mode " + intp(d.modetf) + ".");
  }
}

inline void add(int a, int b, double f) {
  work.a.push_back(a), work.b.push_back(b), work.f.push_back(f);
}

// Accumulates the six-vectors of the items from `from` on.
void accumulate(std::size_t from) {
  const auto& d = telvadata;
  const double* X = &d.coo(1, 0);
  const int* unit = &d.iaunit(0);
  double* acc = work.acc.data() + 6;  // unit -1 at offset 0
  for (std::size_t i = from; i < work.f.size(); ++i) {
    double f = work.f[i];
    if (f == 0.0) continue;
    int a = work.a[i], b = work.b[i];
    int ua = unit[a], ub = unit[b];
    if (ua == ub) continue;
    const double* x = X + 3 * a;
    const double* y = X + 3 * b;
    double V[6] = {f * (x[1] * y[2] - x[2] * y[1]), f * (x[2] * y[0] - x[0] * y[2]),
                   f * (x[0] * y[1] - x[1] * y[0]), f * (x[0] - y[0]),
                   f * (x[1] - y[1]),               f * (x[2] - y[2])};
    double* pa = acc + 6 * ua;
    double* pb = acc + 6 * ub;
    for (int m = 0; m < 6; ++m) pa[m] += V[m], pb[m] -= V[m];
  }
}

// Sums the accumulators from the leaves to the base and adds the projection
// of each unit's moment on its rotation axis to g.
void project(double* g) {
  const auto& d = telvadata;
  const double* X = &d.coo(1, 0);
  double* acc = work.acc.data() + 6;
  for (int p = d.ndfree; p >= 1; --p) {
    int k = d.idgen(p), j = d.iprev(k);
    for (int m = 0; m < 6; ++m) acc[6 * j + m] += acc[6 * k + m];
  }
  for (int k = 1; k <= d.ndfree; ++k) {
    const double* c = X + 3 * d.ida(3, k);
    const double* x2 = X + 3 * d.ida(2, k);
    double e[3] = {x2[0] - c[0], x2[1] - c[1], x2[2] - c[2]};
    double ec[3] = {e[1] * c[2] - e[2] * c[1], e[2] * c[0] - e[0] * c[2], e[0] * c[1] - e[1] * c[0]};
    const double* T = acc + 6 * k;
    // The reciprocal axis length of the current coordinates: the library's
    // dinvbl differs from it in the last digits of the stored geometry.
    double len2 = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
    double inv = len2 > 0.0 ? 1.0 / std::sqrt(len2) : d.dinvbl(k);
    g[k - 1] += inv * (T[0] * e[0] + T[1] * e[1] + T[2] * e[2] + T[3] * ec[0] + T[4] * ec[1] +
                               T[5] * ec[2]);
  }
}

void clearacc() { work.acc.assign(6 * (telvadata.ndfree + 2), 0.0); }

// Items of the distance restraints and steric pairs (steps 1 to 6).
void distitems() {
  const auto& d = telvadata;
  work.f.clear(), work.a.clear(), work.b.clear();
  for (int i = d.jlol + 1; i <= d.jvdw; ++i) {
    int k = d.iviol(i);
    add(d.ia1(k), d.ia2(k), factor(i, true, 0.0));
  }
  for (int i = 1; i <= d.jlol; ++i) {
    int h = d.iviol(i);
    double f = factor(i, false, i <= d.jupl ? d.wupl : d.wlol);
    bool ambiguous = (i > d.jupl1 && i <= d.jupl) || i > d.jlol1;
    if (ambiguous) {
      double r2 = d.dsq(h);
      for (int e = h + 1; e < h + d.inbd(h); ++e) {
        double x = d.dsq(e) > 0.0 ? r2 / d.dsq(e) : 0.0;
        x *= x;
        add(d.ias(d.ia1(e)), d.ias(d.ia2(e)), f * x * x);
      }
      double x = d.dsq0(h) > 0.0 ? r2 / d.dsq0(h) : 0.0;
      x *= x;
      f *= x * x;
    }
    add(d.ias(d.ia1(h)), d.ias(d.ia2(h)), f);
  }
}

// Items of the ring closures and links that the last evaluation violated.
void closureitems() {
  const ClsItems& c = clsitems();
  for (std::size_t i = 0; i < c.f.size(); ++i) add(c.a[i], c.b[i], c.f[i]);
}

void anglegrad(double* g) {
  const auto& d = telvadata;
  for (int grp = 1; grp <= d.jaco; ++grp) {
    int h = d.idviol(grp), n = d.inaco(h);
    double c = 2.0 * d.waco * d.faco(grp) / n;
    for (int m = h; m < h + n; ++m) {
      int t = d.iacod(m);
      if (t > d.ndfree || t < 1 || d.gaco(m) == 0.0) continue;
      g[t - 1] += c / d.gaco(m) * d.weiaco(m) * (1.0 - d.dviopr(m)) * d.dviol(m);
    }
  }
}

void couplinggrad(double* g) {
  const auto& d = telvadata;
  for (int j = 1; j <= d.jcco; ++j) {
    int k = d.icviol(j);
    int t = d.iaunit(d.ias(d.iccoa(2, k)));
    if (t < 1 || t > d.ndfree) continue;
    g[t - 1] -= 2.0 * d.wcco * d.weicco(k) * d.cviol(j) * d.sincco(k) *
                (2.0 * d.ckar(3, k) * d.coscco(k) + d.ckar(2, k));
  }
}

void identitygrad(double* g) {
  const auto& d = telvadata;
  for (int i = 1; i <= d.jide; ++i) {
    double h = 2.0 * d.wide * d.diviol(i);
    int t1 = d.ided(1, i), t2 = d.ided(2, i);
    // An angle beyond the free ones is no variable of the gradient.
    if (t1 >= 1 && t1 <= d.ndfree) g[t1 - 1] += h;
    if (t2 >= 1 && t2 <= d.ndfree) g[t2 - 1] -= h;
  }
}

void symmetrygrad(double* g) {
  const auto& d = telvadata;
  if (d.jsyd <= 0) return;
  work.f.clear(), work.a.clear(), work.b.clear();
  for (int i = 1; i <= d.jsyd; ++i) {
    double h = 2.0 * d.wsyd * d.syviol(i);
    if (d.dsyd(1, i) > 0.0) add(d.isyda(1, i), d.isyda(2, i), h / d.dsyd(1, i));
    if (d.dsyd(2, i) > 0.0) add(d.isyda(3, i), d.isyda(4, i), -h / d.dsyd(2, i));
  }
  clearacc();
  accumulate(0);
  project(g);
}

}  // namespace

const std::vector<double>& gradfactors() { return work.f; }

void grad(double* g) {
  const auto& d = telvadata;
  if (d.modetf < 1 || d.modetf > 5) fatmsg("Illegal target function mode " + intp(d.modetf) + ".");
  for (int k = 0; k < d.ndfree; ++k) g[k] = 0.0;
  work.f.clear(), work.a.clear(), work.b.clear();
  if (d.jvdw >= 1) distitems();
  if (d.jaswap <= 0 && d.i0styp <= 1) closureitems();
  if (!work.f.empty()) {
    clearacc();
    accumulate(0);
    project(g);
  }
  anglegrad(g);
  couplinggrad(g);
  ori_grad::oi_grad(g);
  ori_grad::trad_rdc_grad(g);
  ori_grad::pcs_grad(g);
  identitygrad(g);
  symmetrygrad(g);
}
