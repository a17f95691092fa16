// Per-level evaluation of the grid search: fragment coordinate layers, the
// penalties of the fragment pair list, and the single-level grids.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "mervol/expr_array.h"
#include "mervol/messages.h"
#include "model/geometry.h"
#include "structure/closure.h"
#include "structure/grisearch.h"
#include "structure/target.h"

// Layer k of xfrag is layer k+1 with the torsion at search position k turned by angle. Layers must
// therefore be filled from the top down, starting from the reference in layer nfd+1. Beyond nfd
// there is no torsion, and the layer above is copied if it exists.
void rotat(int k, RArr& xfrag, double angle) {
  const auto& g = griddata;
  const int nfa = g.nfa;
  double* dst = &xfrag(1, 1, k);
  const double* src = dst + 3 * std::size_t(nfa);
  if (k > g.nfd) {
    if (k <= xfrag.extent(3) - 1) std::copy(src, src + 3 * std::size_t(nfa), dst);
    return;
  }
  const int t = g.ifdord(k);
  const int a = g.ifda(2, t), b = g.ifda(3, t), last = g.lfda(t);
  // Atoms outside the moving range b+1..last are copied.
  std::copy(src, src + 3 * std::size_t(b), dst);
  std::copy(src + 3 * std::size_t(last), src + 3 * std::size_t(nfa), dst + 3 * std::size_t(last));
  const double* pa = src + 3 * std::size_t(a - 1);
  const double* pb = src + 3 * std::size_t(b - 1);
  double u[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
  double n = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  if (n > 0.0) u[0] /= n, u[1] /= n, u[2] /= n;
  const double c = std::cos(angle), s = std::sin(angle), o = 1.0 - c;
  // Rotation matrix for the unit axis u, which points from atom a to atom b. Since it turns about
  // the origin, each atom is first taken relative to b and moved back afterwards.
  const double r[3][3] = {{c + o * u[0] * u[0], o * u[0] * u[1] - s * u[2], o * u[0] * u[2] + s * u[1]},
                          {o * u[1] * u[0] + s * u[2], c + o * u[1] * u[1], o * u[1] * u[2] - s * u[0]},
                          {o * u[2] * u[0] - s * u[1], o * u[2] * u[1] + s * u[0], c + o * u[2] * u[2]}};
  for (int i = b + 1; i <= last; ++i) {
    const double* p = src + 3 * std::size_t(i - 1);
    double* q = dst + 3 * std::size_t(i - 1);
    double x = p[0] - pb[0], y = p[1] - pb[1], z = p[2] - pb[2];
    q[0] = pb[0] + r[0][0] * x + r[0][1] * y + r[0][2] * z;
    q[1] = pb[1] + r[1][0] * x + r[1][1] * y + r[1][2] * z;
    q[2] = pb[2] + r[2][0] * x + r[2][1] * y + r[2][2] * z;
  }
}

// The section s is 0 for upper limits, 1 for lower limits and 2 for steric pairs. Entries flagged
// as closures get the fixed kClsWeight in place of their own weight; the size test treats an entry
// beyond the flags as an ordinary one.
double entryweight(int r, int s) {
  const auto& d = telvadata;
  const auto& c = griddata.closure;
  if (s < 2 && std::size_t(r) < c.size() && c[std::size_t(r)]) return kClsWeight;
  return s == 0 ? d.weight(r) * d.wupl : s == 1 ? d.weight(r) * d.wlol : d.wvdw;
}

double entrybound(int r) {
  const auto& d = telvadata;
  const auto& c = griddata.closure;
  return std::size_t(r) < c.size() && c[std::size_t(r)] ? std::sqrt(d.bound2(r)) : d.bound(r);
}

// Expects a violated pair with b > 0 and b2 = b * b. For d = 5 and b = 4, mode 1 gives v = 9 / 8
// and mode 2 gives v = 1. Modes 3 and 4 grow quadratically for small violations and more slowly
// for large ones; the default goes from about e2 to about o + a * |e|.
double tfpen(double d2, double b2, double b, bool steric) {
  const auto& d = telvadata;
  const double a = d.tfasym, o = d.tfoffs;
  switch (d.modetf) {
    case 1: {
      double v = (d2 - b2) / (2.0 * b);
      return steric ? powi(v, d.nvpowr) : v * v;
    }
    case 2: {
      double v = std::sqrt(d2) - b;
      return steric ? powi(v, d.nvpowr) : v * v;
    }
    case 3: {
      double v = (d2 / b2 - 1.0) / a;
      return 0.5 * a * a * (std::sqrt(1.0 + v * v) - 1.0);
    }
    case 4: {
      double v = (std::sqrt(d2) / b - 1.0) / a;
      return 2.0 * a * a * b2 * (std::sqrt(1.0 + v * v) - 1.0);
    }
    default: {
      double e = std::sqrt(d2) - b, e2 = e * e;
      return e2 / (a * a + e2) * (o * e2 / (e2 + 2.0 * o) + a * std::sqrt(a * a + e2));
    }
  }
}

// Adds the penalties of level l to the value already in tf, using the coordinates of layer k. Each
// list holds descending end positions in iord, so level l owns e(l)+1 to e(l-1), and level 1 reads
// element 0. Once tf exceeds tfmax the sum is incomplete and only says that the conformation is
// rejected.
void tfadd(int l, const RArr& xfrag, int k, const IArr& lupl, const IArr& llol,
           const IArr& lvdw, const IArr& iord, double tfmax, double& tf) {
  const auto& d = telvadata;
  const double* x = &xfrag(1, 1, k);
  const IArr* sec[3] = {&lupl, &llol, &lvdw};
  for (int s = 0; s < 3; ++s) {
    const IArr& e = *sec[s];
    for (int p = e(l) + 1; p <= e(l - 1); ++p) {
      const int r = iord(p);
      const double* p1 = x + 3 * std::size_t(d.ia1(r) - 1);
      const double* p2 = x + 3 * std::size_t(d.ia2(r) - 1);
      double dx = p1[0] - p2[0], dy = p1[1] - p2[1], dz = p1[2] - p2[2];
      double d2 = dx * dx + dy * dy + dz * dz, b2 = d.bound2(r);
      // Comparing squares spares the square root for the pairs that are fulfilled.
      if (s == 0 ? d2 <= b2 : d2 > b2) continue;
      // With a zero cutoff one violation is enough to reject, so its size is not computed.
      if (tfmax <= 0.0) {
        tf = 1e20;
        return;
      }
      tf += entryweight(r, s) * tfpen(d2, b2, entrybound(r), s == 2);
      // The negated comparison also stops the sum when tf is not a number.
      if (!(tf <= tfmax)) return;
    }
  }
}

namespace {

double mod2pi(double x) {
  x = std::fmod(x, 2.0 * M_PI);
  return x < 0.0 ? x + 2.0 * M_PI : x;
}

// Circular distance, at most pi.
double cdist(double a, double b) {
  double e = std::fabs(mod2pi(a - b));
  return std::min(e, 2.0 * M_PI - e);
}

}  // namespace

// Finds the grid steps that each search level can use on its own, with the other torsions at the
// reference. Torsions of one level share the step index i. On return angval and tfgrid hold the
// surviving steps packed to the front and nval their number, while anggrd keeps the full grid.
// False is returned only for an illegal correlation function; a level left without steps has nval
// 0.
bool dihgrd(double step, double tfcut, const RArr& xref, RArr& xfrag, const IArr& idep,
            IArr& lupl, IArr& llol, IArr& lvdw, IArr& nval, RArr& angval, RArr& anggrd,
            RArr& tfgrid, IArr& iord) {
  const auto& d = telvadata;
  const auto& g = griddata;
  const int ns = g.ngstep, nfa = g.nfa;
  const double twopi = 2.0 * M_PI;
  std::vector<double> grid(static_cast<std::size_t>(ns));
  for (int k = 0; k < ns; ++k) grid[k] = k * step;
  for (int t = 1; t <= g.nfd; ++t) {
    nval(t) = ns;
    double* v = angval.col(t);
    std::copy(grid.begin(), grid.end(), v);
    bool blank = g.cdf(t).find_first_not_of(' ') == std::string::npos;
    // A torsion outside this case takes its angles from its function, evaluated in place with p
    // running over the grid. Step i of a dependent torsion thus belongs to step i of the one it
    // follows.
    if (!(g.idd(t) == 0 || (g.idd(t) < 0 && blank))) {
      int flag = 0;
      funcr(g.cdf(t), "p", v, ns, flag);
      if (flag != 0) {
        errmsg("Illegal angle dependence.");
        return false;
      }
      for (int i = 0; i < ns; ++i) {
        // Brings the function value into one turn: 7 becomes 0.717, and -5 becomes 1.283 because
        // trunc(0.796 + 1) adds one turn.
        double x = v[i];
        if (x > twopi) x -= std::trunc(x / twopi) * twopi;
        if (x < 0.0) x += std::trunc(x / -twopi + 1.0) * twopi;
        v[i] = x;
      }
    }
    std::copy(v, v + ns, anggrd.col(t));
  }
  const double* tmem = gridangles();
  std::unique_ptr<bool[]> mask(new bool[std::size_t(ns)]);
  const bool hard = tfcut <= 0.0;
  for (int l = 1; l <= g.nfl; ++l) {
    double* tg = tfgrid.col(l);
    std::fill(tg, tg + ns, 0.0);
    for (int k = idep(1, l); k <= idep(2, l); ++k) {
      const int t = g.ifdord(k), u = g.ifd(t);
      const double* v = angval.col(t);
      // Carries the 2-degree flags over to the angles of this torsion, which may be spaced
      // differently. One forbidden torsion rules out the step for the whole level.
      grtogr(tmem, g.allow.col(u), kGridN, 0.0, 0.0, 2, v, mask.get(), ns);
      for (int i = 0; i < ns; ++i)
        if (!mask[i]) tg[i] = 1e20;
      for (int j = 1; j <= d.naco; ++j) {
        if (d.iacod(j) != u || d.iactyp(j) > d.nactyp || d.iactyp(j) != 1) continue;
        double lo = d.aco(1, j), hi = d.aco(2, j);
        // With a zero cutoff the interval is widened at both ends by soft[3], converted from
        // degrees to radians, and what is still outside is rejected outright.
        if (hard) {
          double s = g.soft[3] / 57.29577951308232;
          lo -= s, hi += s;
        }
        lo = mod2pi(lo), hi = mod2pi(hi);
        // Width of the forbidden arc: 300 degrees for an interval from 60 to 120, and 240 for one
        // from 300 to 60.
        double gap = hi > lo ? lo + twopi - hi : lo - hi;
        for (int i = 0; i < ns; ++i) {
          if (!(tg[i] <= tfcut)) continue;
          double x = v[i];
          bool inside = lo <= hi ? (x >= lo && x <= hi) : (x >= lo || x <= hi);
          if (inside) continue;
          if (hard) {
            tg[i] += 1e20;
            continue;
          }
          double dl = cdist(x, lo), dh = cdist(x, hi);
          // The nearer end is at most gap / 2 away, so q stays between -1 and 1 and the last
          // factor between 0.5 and 1. The penalty levels off in the middle of the forbidden arc,
          // where the nearer end changes.
          double w = dl <= dh ? -dl : dh;
          double q = 2.0 * w / gap;
          tg[i] += d.weiaco(j) * d.waco * w * w * (1.0 - 0.5 * q * q);
        }
      }
      for (int j = 1; j <= d.ncco; ++j) {
        int a1 = d.ias(d.iccoa(1, j)), a2 = d.ias(d.iccoa(2, j));
        if (j <= g.swcco.extent(2)) {
          if (g.swcco(1, j) && d.iap(a1) != 0) a1 = std::abs(d.iap(a1));
          if (g.swcco(2, j) && d.iap(a2) != 0) a2 = std::abs(d.iap(a2));
        }
        if (d.iaunit(a2) != u) continue;
        // Grid angles are rotations away from the reference structure, so the torsion between the
        // coupled atoms is the grid angle plus its reference value phi0. The coupling then follows
        // from the Karplus curve in cos and cos squared.
        double phi0 = tor(&xref(1, a1), &xref(1, d.ida(2, u)), &xref(1, d.ida(3, u)), &xref(1, a2));
        double tol = d.tolcco(j) + (hard ? g.soft[4] : 0.0);
        for (int i = 0; i < ns; ++i) {
          if (!(tg[i] <= tfcut)) continue;
          double c = std::cos(v[i] + phi0);
          double jv = d.ckar(1, j) + d.ckar(2, j) * c + d.ckar(3, j) * c * c;
          double e = std::fabs(jv - d.cco(j));
          if (e <= tol) continue;
          tg[i] += hard ? 1e20 : d.weicco(j) * d.wcco * (e - tol) * (e - tol);
        }
      }
    }
    // Called anew for each level before its pairs are summed; tfadd below reads the lists at index
    // 1 whatever the level.
    sortid(l, lupl, llol, lvdw, iord, idep);
    const int top = idep(2, l) + 1;
    double* layer = &xfrag(1, 1, top);
    for (int i = 0; i < ns; ++i) {
      if (!(tg[i] <= tfcut)) continue;
      for (int a = 1; a <= nfa; ++a)
        for (int c = 0; c < 3; ++c) layer[3 * (a - 1) + c] = xref(c + 1, g.ifa(a));
      // Only the torsions of this level are turned, from the last position down, because each
      // layer is built from the one above it. The finished coordinates are in layer idep(1, l).
      for (int k = idep(2, l); k >= idep(1, l); --k) rotat(k, xfrag, angval(i + 1, g.ifdord(k)));
      tfadd(1, xfrag, idep(1, l), lupl, llol, lvdw, iord, tfcut, tg[i]);
    }
  }
  // The last level ends at position nfd; make sure the top layer is the reference.
  double* top = &xfrag(1, 1, g.nfd + 1);
  for (int a = 1; a <= nfa; ++a)
    for (int c = 0; c < 3; ++c) top[3 * (a - 1) + c] = xref(c + 1, g.ifa(a));
  for (int l = 1; l <= g.nfl; ++l) {
    double* tg = tfgrid.col(l);
    int n = 0;
    for (int i = 0; i < ns; ++i) {
      // Packing in place works because n never exceeds i. All torsions of the level move together
      // with the penalty, so their shared index stays valid.
      if (!(tg[i] <= tfcut)) continue;
      for (int k = idep(1, l); k <= idep(2, l); ++k) {
        double* v = angval.col(g.ifdord(k));
        v[n] = v[i];
      }
      tg[n++] = tg[i];
    }
    std::fill(tg + n, tg + ns, -1.0);
    for (int k = idep(1, l); k <= idep(2, l); ++k) nval(g.ifdord(k)) = n;
  }
  return true;
}
