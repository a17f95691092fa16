// Linker torsions fitted to coordinates as read: the kinematics of a path of
// torsion axes, a damped Gauss-Newton fit of its turns from several starts,
// and the fit of every linker of a molecule, chain by chain down the tree.
#include "files/junction.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "mervol/linsolve.h"
#include "model/geometry.h"
#include "model/molecule.h"
#include "model/superpose.h"

namespace junction {
namespace {

constexpr double kPi = 3.141592653589793;

using vec3::add;
using vec3::cross;
using vec3::dot;
using vec3::mul;
using vec3::sub;

// Normal equations of the probes at d: jtj (m x m) and jtr = J^T r, r the
// misses; returns the cost.
double normal(const std::vector<Axis>& ax, const std::vector<Probe>& pr, const std::vector<double>& d,
              std::vector<double>& jtj, std::vector<double>& jtr) {
  size_t m = ax.size();
  Motions mo = motions(ax, d);
  std::vector<V3> e(m), o(m);
  for (size_t k = 0; k < m; ++k) e[k] = mul(mo.m[k], ax[k].e), o[k] = mo.apply(int(k), ax[k].o);
  jtj.assign(m * m, 0.0), jtr.assign(m, 0.0);
  std::vector<V3> g(m);
  double sum = 0.0;
  for (const Probe& p : pr) {
    size_t dep = size_t(std::clamp(p.depth, 0, int(m)));
    V3 q = mo.apply(int(dep), p.p), r = sub(q, p.q);
    sum += p.w * dot(r, r);
    for (size_t k = 0; k < dep; ++k) g[k] = cross(e[k], sub(q, o[k]));
    for (size_t k = 0; k < dep; ++k) {
      jtr[k] += p.w * dot(g[k], r);
      for (size_t l = 0; l <= k; ++l) jtj[k * m + l] += p.w * dot(g[k], g[l]);
    }
  }
  for (size_t k = 0; k < m; ++k)
    for (size_t l = 0; l < k; ++l) jtj[l * m + k] = jtj[k * m + l];
  return sum;
}

// Damped Gauss-Newton (Levenberg-Marquardt) from d; returns the cost.
double descend(const std::vector<Axis>& ax, const std::vector<Probe>& pr, std::vector<double>& d) {
  constexpr int kSteps = 300;
  constexpr double kLargest = 0.7;  // largest turn of one step (radians)
  size_t m = ax.size();
  std::vector<double> jtj, jtr, a, x, trial(m);
  double c = normal(ax, pr, d, jtj, jtr), damp = 1e-3;
  for (int step = 0; step < kSteps && damp < 1e12 && c > 0.0; ++step) {
    a = jtj;
    for (size_t k = 0; k < m; ++k) a[k * m + k] += damp * std::max(jtj[k * m + k], 1e-9) + 1e-12;
    std::vector<double> rhs(m);
    for (size_t k = 0; k < m; ++k) rhs[k] = -jtr[k];
    if (!solvespd(a, rhs, x)) {
      damp *= 10.0;
      continue;
    }
    double big = 0.0;
    for (double v : x) big = std::max(big, std::fabs(v));
    if (big > kLargest)
      for (double& v : x) v *= kLargest / big;
    for (size_t k = 0; k < m; ++k) trial[k] = d[k] + x[k];
    double next = cost(ax, pr, trial);
    if (next < c) {
      bool small = big < 1e-12 || c - next < 1e-15 * c;
      d = trial;
      c = normal(ax, pr, d, jtj, jtr);
      damp = std::max(damp / 10.0, 1e-12);
      if (small) break;
    } else {
      damp *= 10.0;
    }
  }
  return c;
}

}  // namespace

V3 Motions::apply(int k, const V3& p) const { return add(mul(m[size_t(k)], p), t[size_t(k)]); }

Motions motions(const std::vector<Axis>& ax, const std::vector<double>& d) {
  Motions mo;
  mo.m.push_back({1, 0, 0, 0, 1, 0, 0, 0, 1});
  mo.t.push_back({0, 0, 0});
  for (size_t k = 0; k < ax.size(); ++k) {
    vec3::M r = vec3::rotation(ax[k].e, d[k]);
    V3 shift = sub(ax[k].o, mul(r, ax[k].o));
    mo.t.push_back(mo.apply(int(k), shift));
    mo.m.push_back(mul(mo.m[k], r));
  }
  return mo;
}

V3 moved(const std::vector<Axis>& ax, const std::vector<double>& d, const V3& p, int depth) {
  return motions(ax, d).apply(std::clamp(depth, 0, int(ax.size())), p);
}

void derivatives(const std::vector<Axis>& ax, const std::vector<double>& d, const V3& p, int depth,
                 std::vector<V3>& out) {
  Motions mo = motions(ax, d);
  int dep = std::clamp(depth, 0, int(ax.size()));
  V3 q = mo.apply(dep, p);
  out.assign(ax.size(), V3{0, 0, 0});
  for (int k = 0; k < dep; ++k)
    out[size_t(k)] = cross(mul(mo.m[size_t(k)], ax[size_t(k)].e), sub(q, mo.apply(k, ax[size_t(k)].o)));
}

double cost(const std::vector<Axis>& ax, const std::vector<Probe>& pr, const std::vector<double>& d) {
  Motions mo = motions(ax, d);
  double sum = 0.0;
  for (const Probe& p : pr) {
    V3 r = sub(mo.apply(std::clamp(p.depth, 0, int(ax.size())), p.p), p.q);
    sum += p.w * dot(r, r);
  }
  return sum;
}

double solve(const std::vector<Axis>& ax, const std::vector<Probe>& pr, std::vector<double>& d, int starts,
             unsigned seed, double enough) {
  size_t m = ax.size();
  std::mt19937 rng(seed);
  // Turns from the generator's words by a fixed formula: the same on every
  // standard library.
  auto turn = [&] { return kPi * (2.0 * double(rng()) / 4294967296.0 - 1.0); };
  std::vector<double> best(m, 0.0), x(m, 0.0);
  // The probes below every axis decide when a start has reached its place.
  std::vector<Probe> body;
  for (const Probe& p : pr)
    if (p.depth >= int(m)) body.push_back(p);
  double low = descend(ax, pr, best);
  for (int s = 0; s < starts && cost(ax, body, best) > enough; ++s) {
    for (double& v : x) v = turn();
    double c = descend(ax, pr, x);
    if (c < low) low = c, best = x;
  }
  for (double& v : best) v = std::remainder(v, 2.0 * kPi);
  d = best;
  return low;
}

void aim(const std::vector<Axis>& ax, const std::vector<int>& ends, const V3& toward, double stride, double keep,
         std::vector<double>& d) {
  d.resize(ax.size(), 0.0);
  int from = 0;
  for (int end : ends) {
    if (end <= from || end >= int(ax.size())) break;
    const Motions mo = motions(ax, d);
    std::vector<Axis> group;
    for (int k = from; k < end; ++k)
      group.push_back({mo.apply(from, ax[size_t(k)].o), mul(mo.m[size_t(from)], ax[size_t(k)].e)});
    const V3 start = group.front().o, next = mo.apply(from, ax[size_t(end)].o);
    const V3 u = sub(toward, start);
    const double left = std::sqrt(dot(u, u));
    if (left - keep > 1.0) {
      const V3 q = add(start, vec3::scale(std::min(stride, left - keep) / left, u));
      std::vector<double> g(group.size(), 0.0);
      solve(group, {{next, q, 1.0, int(group.size())}}, g, 4, 17u + unsigned(from), 1e-4);
      for (size_t k = 0; k < group.size(); ++k) d[size_t(from) + k] = g[k];
    }
    from = end;
  }
}

void after(const std::vector<Axis>& ax, const std::vector<Probe>& pr, const std::vector<double>& d, int from,
           std::vector<Axis>& sub_ax, std::vector<Probe>& sub_pr) {
  const Motions mo = motions(ax, d);
  sub_ax.clear(), sub_pr.clear();
  for (size_t k = size_t(from); k < ax.size(); ++k)
    sub_ax.push_back({mo.apply(from, ax[k].o), mul(mo.m[size_t(from)], ax[k].e)});
  for (const Probe& p : pr)
    if (p.depth > from) sub_pr.push_back({mo.apply(from, p.p), p.q, p.w, p.depth - from});
}

double refine(const std::vector<Axis>& ax, const std::vector<Probe>& pr, std::vector<double>& d) {
  double c = descend(ax, pr, d);
  for (double& v : d) v = std::remainder(v, 2.0 * kPi);
  return c;
}

}  // namespace junction

// ---------------------------------------------------------------------------
// The linkers of the molecule.

namespace {

constexpr double kPresent = 1e8;
// Atoms of the chain below a linker taken as probes at most (spread over
// the chain): its placement is rigid, a few dozen fix it.
constexpr size_t kProbes = 48;
// A chain within this RMS (Angstrom) of its place has landed.
constexpr double kLanded = 0.05;
// Weight of an atom that only some of the linker's angles move (the O
// before it, the N, H and CA after it): placed by the angles the chain
// leaves free, without pulling the chain off its place.
constexpr double kPrefixWeight = 0.01;
// Linker residues of a path fitted all together; on a longer path (chains
// far apart) those before them are first stretched toward the chain,
// residue by residue, so that the fit of the last ones starts near it.
constexpr size_t kWhole = 2;
// How far one linker residue is stretched at a time, and how much of the
// way the last ones are left to span (they reach some 60 A).
constexpr double kStride = 30.0;
constexpr double kKeep = 30.0;

using junction::V3;

bool real_atom(int a) { return chemical_element(telvadata.iael(a)); }

V3 read_at(const std::vector<double>& read, int a) {
  return {read[size_t(3 * a)], read[size_t(3 * a + 1)], read[size_t(3 * a + 2)]};
}
bool read_present(const std::vector<double>& read, int a) {
  V3 p = read_at(read, a);
  return std::fabs(p[0]) < kPresent && std::fabs(p[1]) < kPresent && std::fabs(p[2]) < kPresent;
}
V3 generated(int a) { return vec3::at(a); }

V3 apply(const vec3::M& r, const V3& t, const V3& p) { return vec3::add(vec3::mul(r, p), t); }
using vec3::dist;

// The rigid motion that takes the points x onto the points y (3 values a
// point); false when they give no orientation.
bool motion(const std::vector<double>& x, const std::vector<double>& y, vec3::M& r, V3& t) {
  return x.size() == y.size() && fitmotion(x.data(), y.data(), int(x.size() / 3), r.data(), t.data());
}

// The axis of unit u as gener left it.
junction::Axis axis_of(int u) {
  const Telvadata& t = telvadata;
  return {{t.g1(4, u), t.g2(4, u), t.g3(4, u)}, {t.g1(1, u), t.g2(1, u), t.g3(1, u)}};
}

// How far the linker reaches: the largest distance from the first axis's
// point that the last axis's point (which every axis but the last moves)
// gets to, sought towards `toward`; a path of many linker residues
// stretched residue by residue first.
double reach(const std::vector<junction::Axis>& ax, const std::vector<int>& ends, const V3& toward) {
  V3 o = ax.front().o, p = ax.back().o, u = {toward[0] - o[0], toward[1] - o[1], toward[2] - o[2]};
  double n = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  if (!(n > 0.0)) return 0.0;
  const std::vector<junction::Axis> moving(ax.begin(), ax.end() - 1);
  const V3 far_away = {o[0] + 1e5 * u[0] / n, o[1] + 1e5 * u[1] / n, o[2] + 1e5 * u[2] / n};
  std::vector<double> d;
  if (ends.size() > kWhole) {
    junction::aim(moving, ends, far_away, 1e5, 0.0, d);
    return dist(junction::moved(moving, d, p, int(moving.size())), o);
  }
  junction::Probe far{p, far_away, 1.0, int(moving.size())};
  junction::solve(moving, {far}, d, 8, 7u, 0.0);
  return dist(junction::moved(moving, d, p, far.depth), o);
}

}  // namespace

std::vector<char> junction_angles() {
  const Telvadata& t = telvadata;
  std::vector<char> out(size_t(std::max(t.ndfree, 0)) + 1, 0);
  for (int k = 1; k <= t.ndfree; ++k) {
    bool linker = false;
    for (int m = 1; m <= 4; ++m) {
      int a = t.ida(m, k);
      linker = linker || (a >= 1 && a <= t.na && linker_element(t.iael(a)));
    }
    out[size_t(k)] = linker && calang(k, 0) > 2.0 * 3.141592653589793;
  }
  return out;
}

std::vector<char> linker_angles() {
  const Telvadata& t = telvadata;
  std::vector<char> out(size_t(std::max(t.ndfree, 0)) + 1, 0);
  std::vector<char> linker(size_t(t.nr) + 1, 0);
  for (int a = 1; a <= t.na; ++a)
    if (linker_element(t.iael(a)) && t.iar(a) >= 1 && t.iar(a) <= t.nr) linker[size_t(t.iar(a))] = 1;
  for (int k = 1; k <= t.ndfree; ++k) out[size_t(k)] = t.idr(k) >= 1 && t.idr(k) <= t.nr && linker[size_t(t.idr(k))];
  return out;
}

std::vector<JunctionFit> fit_junctions(const std::vector<char>& junc) {
  Telvadata& t = telvadata;
  std::vector<JunctionFit> out;
  const int nf = t.ndfree;
  if (nf < 1) return out;
  std::vector<double> read;
  read.reserve(size_t(3) * size_t(t.na + 1));
  for (int a = 0; a <= t.na; ++a)
    for (int c = 1; c <= 3; ++c) read.push_back(t.coo(c, a));
  // The junctions: paths of junction angles down the tree, parents first;
  // `anc` the lowest junction angle above each unit, `index` the place of an
  // angle on its path.
  std::vector<int> anc(size_t(nf) + 1, 0), path_of(size_t(nf) + 1, -1), index(size_t(nf) + 1, 0);
  std::vector<std::vector<int>> paths;
  std::vector<char> branched;
  for (int p = 1; p <= nf; ++p) {
    int j = t.idgen(p), up = std::max(t.iprev(j), 0);
    if (junc[size_t(j)]) {
      int above = up >= 1 && junc[size_t(up)] ? path_of[size_t(up)] : -1;
      if (above >= 0 && paths[size_t(above)].back() != up) branched[size_t(above)] = 1;
      if (above < 0) paths.emplace_back(), branched.push_back(0), above = int(paths.size()) - 1;
      path_of[size_t(j)] = above;
      index[size_t(j)] = int(paths[size_t(above)].size());
      paths[size_t(above)].push_back(j);
      anc[size_t(j)] = j;
    } else {
      anc[size_t(j)] = up >= 1 ? anc[size_t(up)] : 0;
    }
  }
  if (paths.empty()) return out;
  const int styp = t.i0styp;
  t.i0styp = 1;
  std::vector<char> done(paths.size(), 0);
  for (size_t J = 0; J < paths.size(); ++J) {
    const std::vector<int>& path = paths[J];
    const int m = int(path.size());
    gener();
    // The chains above the junction (as fitted so far), the read atoms of the
    // chain below and those of the junction's own residues.
    std::vector<double> ga, ra;
    std::vector<int> below, prefix;
    for (int a = 1; a <= t.na; ++a) {
      if (!real_atom(a) || !read_present(read, a)) continue;
      int u = std::max(t.iaunit(a), 0), j = anc[size_t(u)];
      if (j == 0 || (path_of[size_t(j)] >= 0 && done[size_t(path_of[size_t(j)])])) {
        V3 g = generated(a), r = read_at(read, a);
        ga.insert(ga.end(), g.begin(), g.end()), ra.insert(ra.end(), r.begin(), r.end());
      } else if (path_of[size_t(j)] == int(J)) {
        (index[size_t(j)] == m - 1 ? below : prefix).push_back(a);
      }
    }
    done[J] = 1;
    if (below.empty() || branched[J]) continue;
    vec3::M rr;
    V3 tr;
    if (!motion(ra, ga, rr, tr)) continue;
    auto onto = [&](int a) { return apply(rr, tr, read_at(read, a)); };
    std::vector<junction::Axis> ax;
    for (int j : path) ax.push_back(axis_of(j));
    // The chain below goes as a body to its best place over its read atoms;
    // a chain of too few atoms to orient goes atom by atom.
    std::vector<double> gb, rb;
    for (int a : below) {
      V3 g = generated(a), r = onto(a);
      gb.insert(gb.end(), g.begin(), g.end()), rb.insert(rb.end(), r.begin(), r.end());
    }
    vec3::M qr;
    V3 qt;
    const bool body = motion(gb, rb, qr, qt);
    std::vector<junction::Probe> probes, check;
    for (size_t i = 0; i < below.size(); ++i) {
      V3 g = generated(below[i]);
      check.push_back({g, body ? apply(qr, qt, g) : onto(below[i]), 1.0, m});
    }
    const size_t stride = std::max<size_t>(1, (check.size() + kProbes - 1) / kProbes);
    for (size_t i = 0; i < check.size(); i += stride) probes.push_back(check[i]);
    for (int a : prefix) probes.push_back({generated(a), onto(a), kPrefixWeight, index[size_t(anc[size_t(t.iaunit(a))])] + 1});
    // The axes of each linker residue of the path, as groups.
    std::vector<int> ends;
    for (int k = 1; k <= m; ++k)
      if (k == m || t.idr(path[size_t(k)]) != t.idr(path[size_t(k - 1)])) ends.push_back(k);
    std::vector<double> d(size_t(m), 0.0);
    int from = 0;
    if (ends.size() > kWhole + 1) {
      // The leading linker residues stretched toward where the chain
      // starts; the last ones fitted from there.
      const std::vector<int> lead(ends.begin(), ends.end() - long(kWhole) - 1);
      const V3 toward = body ? apply(qr, qt, ax.back().o) : onto(below.front());
      junction::aim(ax, lead, toward, kStride, kKeep, d);
      from = lead.back();
    }
    std::vector<junction::Axis> sub_ax;
    std::vector<junction::Probe> sub_pr;
    junction::after(ax, probes, d, from, sub_ax, sub_pr);
    std::vector<double> e;
    junction::solve(sub_ax, sub_pr, e, 40, 12345u + unsigned(J), 1e-6 * double(sub_pr.size()));
    for (size_t k = 0; k < e.size(); ++k) d[size_t(from) + k] = e[k];
    // The chain placed, the angles it leaves free put the atoms beside the
    // linker (the O before it, the H after it) on their places too: the fit
    // again from there with every atom weighed alike, kept unless it moves
    // the chain.
    {
      for (junction::Probe& p : sub_pr) p.w = 1.0;
      junction::refine(sub_ax, sub_pr, e);
      std::vector<double> f = d;
      for (size_t k = 0; k < e.size(); ++k) f[size_t(from) + k] = e[k];
      double was = junction::cost(ax, check, d), now = junction::cost(ax, check, f);
      if (now <= std::max(was, kLanded * kLanded * 0.01 * double(check.size()))) d = f;
    }
    JunctionFit f;
    f.before = t.iar(t.ida(2, path.front()));
    f.after = t.iar(below.front());
    f.miss = std::sqrt(junction::cost(ax, check, d) / double(check.size()));
    f.placed = f.miss <= kLanded;
    if (!f.placed) {
      V3 start = body ? apply(qr, qt, ax.back().o) : onto(below.front());
      f.distance = dist(start, ax.front().o);
      f.reach = reach(ax, ends, start);
    }
    out.push_back(f);
    for (int k = 0; k < m; ++k)
      t.dval(path[size_t(k)]) = std::remainder(t.dval(path[size_t(k)]) + d[size_t(k)], 2.0 * 3.141592653589793);
  }
  t.i0styp = styp;
  for (int a = 0; a <= t.na; ++a)
    for (int c = 1; c <= 3; ++c) t.coo(c, a) = read[size_t(3 * a + c - 1)];
  return out;
}
