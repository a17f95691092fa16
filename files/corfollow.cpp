// The fit of a rebuilt structure to its file along each chain: free angles
// chosen one by one in the order the structure is generated, each bringing
// the atoms it turns a few residues on onto the file's.
#include "files/corfollow.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#include "mervol/linsolve.h"
#include "model/geometry.h"
#include "model/molecule.h"
#include "model/superpose.h"

namespace {

constexpr double kPresent = 1e8;

// Where a structure follows its file: for each atom read, the chain run it
// belongs to (a run of residues between linkers), -1 for atoms no file holds
// and for those that the angles of a linker place (the O before it, the
// start of the chain after it), which the fit that places the chains keeps.
struct Runs {
  std::vector<int> of_atom, of_residue;
  int count = 0;
};

Runs chain_runs(const std::vector<double>& read, const std::vector<char>& junction) {
  const Telvadata& t = telvadata;
  Runs r;
  r.of_atom.assign(size_t(t.na) + 1, -1);
  r.of_residue.assign(size_t(t.nr) + 2, -1);
  bool open = false;
  for (int i = 1; i <= t.nr; ++i) {
    bool lnk = false;
    for (int a = std::max(t.ifira(i), 1); a <= t.na && t.iar(a) <= i; ++a)
      if (t.iar(a) == i && linker_element(t.iael(a))) lnk = true;
    if (lnk) {
      open = false;
      continue;
    }
    if (!open) ++r.count, open = true;
    r.of_residue[size_t(i)] = r.count - 1;
  }
  for (int a = 1; a <= t.na; ++a) {
    const double* x = &read[size_t(3 * a)];
    const int u = t.iaunit(a);
    const bool held = std::fabs(x[0]) < kPresent && std::fabs(x[1]) < kPresent && std::fabs(x[2]) < kPresent &&
                      !linker_element(t.iael(a));
    if (held && t.iar(a) >= 1 && t.iar(a) <= t.nr && !(u >= 1 && u <= t.ndfree && junction[size_t(u)]))
      r.of_atom[size_t(a)] = r.of_residue[size_t(t.iar(a))];
  }
  return r;
}

// Residues on from an angle whose atoms it is fitted to.
constexpr int kAhead = 4;

// The atoms each angle turns that it is fitted to: those below it in the
// tree, up to kAhead residues on, so that an angle steers the chain after it
// back onto the file, not only its own atoms; never those of another run
// (the chain after a linker, superposed apart).
std::vector<std::vector<int>> fitted_atoms(const Runs& runs) {
  const Telvadata& t = telvadata;
  const int nf = t.ndfree;
  std::vector<std::vector<int>> out(size_t(nf) + 1);
  for (int a = 1; a <= t.na; ++a) {
    const int k = runs.of_atom[size_t(a)];
    if (k < 0) continue;
    for (int u = t.iaunit(a), hops = 0; u >= 1 && u <= nf && hops <= nf; u = t.iprev(u), ++hops) {
      if (t.idr(u) < t.iar(a) - kAhead) break;
      if (t.idr(u) >= 1 && t.idr(u) <= t.nr && runs.of_residue[size_t(t.idr(u))] == k) out[size_t(u)].push_back(a);
    }
  }
  return out;
}

// The residue where each run's generation starts: that of its atom nearest
// the root of the tree.
std::vector<int> run_starts(const Runs& runs) {
  const Telvadata& t = telvadata;
  const int nf = t.ndfree;
  std::vector<int> depth(size_t(nf) + 1, 0), start(size_t(runs.count), 0), best(size_t(runs.count), INT_MAX);
  for (int p = 1; p <= nf; ++p) depth[size_t(t.idgen(p))] = p;
  for (int a = 1; a <= t.na; ++a) {
    const int k = runs.of_atom[size_t(a)], u = t.iaunit(a);
    if (k < 0) continue;
    const int d = u >= 1 && u <= nf ? depth[size_t(u)] : 0;
    if (d < best[size_t(k)]) best[size_t(k)] = d, start[size_t(k)] = t.iar(a);
  }
  return start;
}

// The file's coordinates superposed on the structure generated from the
// angles as they stand, run by run, into `target`: by the atoms within
// kAhead residues of the run's start (near), so that the start does not lie
// off the file where the rest of the chain would pull a superposition over
// all of it, or by all its atoms. A run too small to orient is dropped.
// Returns the largest RMSD of a run after the superposition.
double superpose_runs(const std::vector<double>& read, Runs& runs, const std::vector<int>& start, bool near,
                      std::vector<double>& target) {
  const Telvadata& t = telvadata;
  gener();
  double worst = 0.0;
  for (int k = 0; k < runs.count; ++k) {
    std::vector<double> x, y;
    std::vector<int> at;
    for (int a = 1; a <= t.na; ++a) {
      if (runs.of_atom[size_t(a)] != k) continue;
      at.push_back(a);
      if (near && std::abs(t.iar(a) - start[size_t(k)]) > kAhead) continue;
      for (int c = 0; c < 3; ++c) x.push_back(read[size_t(3 * a + c)]), y.push_back(t.coo(c + 1, a));
    }
    double r[9];
    double tr[3];
    if (x.size() < 9 || !fitmotion(x.data(), y.data(), int(x.size() / 3), r, tr)) {
      for (int a : at) runs.of_atom[size_t(a)] = -1;
      continue;
    }
    double sum = 0.0;
    for (int a : at) {
      const double* p = &read[size_t(3 * a)];
      for (int i = 0; i < 3; ++i) {
        const double v = r[size_t(3 * i)] * p[0] + r[size_t(3 * i + 1)] * p[1] + r[size_t(3 * i + 2)] * p[2] + tr[size_t(i)];
        target[size_t(3 * a + i)] = v;
        sum += (v - t.coo(i + 1, a)) * (v - t.coo(i + 1, a));
      }
    }
    worst = std::max(worst, std::sqrt(sum / double(at.size())));
  }
  return worst;
}

// Rows of a 3x4 affine map: a unit's frame in space, as gener composes them.
using Frame = std::array<double, 12>;

// The frames of every unit from the angles, in generation order (index u+1
// for unit u, from -1). With `fit` >= 0 each free angle of that run but a
// linker's is first chosen to bring its fitted atoms onto their targets,
// their places in the unit's frame taken from `old`, the frames of the
// coordinates generated last. For one angle the best turn has a closed
// form: its atoms move on circles about the axis, at P0 + cos(d) U + sin(d) V,
// so d = atan2(sum V.D, sum U.D) with D = target - P0.
void unit_frames(std::vector<Frame>& g, const std::vector<Frame>& old, int fit, const Runs& runs,
                 const std::vector<std::vector<int>>& atoms, const std::vector<double>& target,
                 const std::vector<char>& junction) {
  Telvadata& t = telvadata;
  const int nf = t.ndfree;
  g.assign(size_t(nf) + 2, Frame{});
  const double q0 = t.dval(0), q1 = t.dval(-1), q2 = t.dval(-2), q3 = t.dval(-3);
  const double n = std::sqrt(q0 * q0 + q1 * q1 + q2 * q2 + q3 * q3);
  const double a = q0 / n, b = q1 / n, c = q2 / n, d = q3 / n;
  g[0] = g[1] = {2 * (a * a - 0.5 + b * b), 2 * (b * c - a * d), 2 * (b * d + a * c), t.dval(-4),
                 2 * (b * c + a * d), 2 * (a * a - 0.5 + c * c), 2 * (c * d - a * b), t.dval(-5),
                 2 * (b * d - a * c), 2 * (c * d + a * b), 2 * (a * a - 0.5 + d * d), t.dval(-6)};
  for (int p = 1; p <= nf; ++p) {
    const int j = t.idgen(p);
    const Frame& A = g[size_t(std::max(t.iprev(j), -1) + 1)];
    double E[3][3], O[3];
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k)
        E[k][r] = A[size_t(4 * r)] * t.r0(3 * k + 1, j) + A[size_t(4 * r + 1)] * t.r0(3 * k + 2, j) +
                  A[size_t(4 * r + 2)] * t.r0(3 * k + 3, j);
      O[r] = A[size_t(4 * r)] * t.r0(10, j) + A[size_t(4 * r + 1)] * t.r0(11, j) + A[size_t(4 * r + 2)] * t.r0(12, j) +
             A[size_t(4 * r + 3)];
    }
    const int jr = t.idr(j) >= 1 && t.idr(j) <= t.nr ? runs.of_residue[size_t(t.idr(j))] : -1;
    if (fit >= 0 && jr == fit && !junction[size_t(j)]) {
      const Frame& W = old[size_t(j + 1)];
      double su = 0.0, sv = 0.0, norm = 0.0;
      for (int at : atoms[size_t(j)]) {
        if (runs.of_atom[size_t(at)] < 0) continue;
        double v[3], l[3];
        for (int r = 0; r < 3; ++r) v[r] = t.coo(r + 1, at) - W[size_t(4 * r + 3)];
        for (int k = 0; k < 3; ++k) l[k] = W[size_t(k)] * v[0] + W[size_t(4 + k)] * v[1] + W[size_t(8 + k)] * v[2];
        for (int r = 0; r < 3; ++r) {
          const double u = E[1][r] * l[1] + E[2][r] * l[2], w = E[2][r] * l[1] - E[1][r] * l[2];
          const double dr = target[size_t(3 * at + r)] - (O[r] + E[0][r] * l[0]);
          su += u * dr, sv += w * dr, norm += u * u;
        }
      }
      if (norm > 1e-6 && std::hypot(su, sv) > 1e-9 * norm) t.dval(j) = std::atan2(sv, su);
    }
    const double co = std::cos(t.dval(j)), si = std::sin(t.dval(j));
    Frame& B = g[size_t(j + 1)];
    for (int r = 0; r < 3; ++r) {
      B[size_t(4 * r)] = E[0][r];
      B[size_t(4 * r + 1)] = co * E[1][r] + si * E[2][r];
      B[size_t(4 * r + 2)] = co * E[2][r] - si * E[1][r];
      B[size_t(4 * r + 3)] = O[r];
    }
  }
}


// ---------------------------------------------------------------------------
// The fit of all the angles of a chain together.

// Weight of a hydrogen against a heavy atom: the file's hydrogens place the
// angles that turn only them (hydroxyl groups), while the places of methyl
// hydrogens, which no angle turns, may differ from the library's.
constexpr double kHydrogen = 0.05;
// Angles of one least-squares step at most: a longer chain is fitted in
// overlapping windows of its angles, the whole chain's atoms counted.
constexpr size_t kWindow = 120;

// Sums over the atoms of a run below each unit (its own atoms and those of
// the units under it): weight, weighted place, second moments, and the
// misses r with the moments of x cross r.
struct Sums {
  double w = 0.0;
  vec3::V x{0, 0, 0}, r{0, 0, 0}, xr{0, 0, 0};
  std::array<double, 9> xx{};
  void add(const Sums& o) {
    w += o.w;
    for (int c = 0; c < 3; ++c) x[size_t(c)] += o.x[size_t(c)], r[size_t(c)] += o.r[size_t(c)], xr[size_t(c)] += o.xr[size_t(c)];
    for (int c = 0; c < 9; ++c) xx[size_t(c)] += o.xx[size_t(c)];
  }
};

// One run's atoms and the file's places for them.
struct RunFit {
  std::vector<int> atoms;
  std::vector<double> weight;
  std::vector<double> file;  // three values an atom, as read
  std::vector<double> target;  // the file superposed on the structure
  double cost = 0.0;
};

// Generates the structure, superposes the file on it by the run's heavy
// atoms and returns the weighted sum of squared misses.
double evaluate(RunFit& f) {
  gener();
  std::vector<double> x, y;
  for (size_t i = 0; i < f.atoms.size(); ++i) {
    if (f.weight[i] < 1.0) continue;
    const int a = f.atoms[i];
    for (int c = 0; c < 3; ++c) x.push_back(f.file[3 * i + size_t(c)]), y.push_back(telvadata.coo(c + 1, a));
  }
  double r[9], tr[3];
  if (!fitmotion(x.data(), y.data(), int(x.size() / 3), r, tr)) return f.cost = -1.0;
  f.target.resize(f.file.size());
  double sum = 0.0;
  for (size_t i = 0; i < f.atoms.size(); ++i) {
    const double* p = &f.file[3 * i];
    for (int c = 0; c < 3; ++c) {
      const double v = r[3 * c] * p[0] + r[3 * c + 1] * p[1] + r[3 * c + 2] * p[2] + tr[c];
      f.target[3 * i + size_t(c)] = v;
      const double d = telvadata.coo(c + 1, f.atoms[i]) - v;
      sum += f.weight[i] * d * d;
    }
  }
  return f.cost = sum;
}

// Damped Gauss-Newton steps (Levenberg-Marquardt) of the angles `w` against
// the run's misses. The derivative of atom x below angle k is e_k x (x - o_k)
// (axis e_k through o_k); the normal equations need, for each pair of
// angles one under the other, only sums over the atoms below the lower one,
// gathered up the tree once a step.
void least_squares(RunFit& f, const std::vector<int>& w, const TreeSpans& spans) {
  Telvadata& t = telvadata;
  const int nf = t.ndfree;
  const size_t m = w.size();
  double damp = 1e-3;
  if (evaluate(f) < 0.0) return;
  std::vector<Sums> sums;
  std::vector<double> h(m * m), g(m), step, old(m);
  for (int iter = 0; iter < 20 && damp < 1e8; ++iter) {
    sums.assign(size_t(nf) + 1, Sums());
    for (size_t i = 0; i < f.atoms.size(); ++i) {
      const int u = t.iaunit(f.atoms[i]);
      if (u < 1 || u > nf) continue;
      const vec3::V x = vec3::at(f.atoms[i]);
      const vec3::V r = vec3::sub(x, {f.target[3 * i], f.target[3 * i + 1], f.target[3 * i + 2]});
      Sums& s = sums[size_t(u)];
      const double q = f.weight[i];
      s.w += q;
      s.x = vec3::add(s.x, vec3::scale(q, x));
      s.r = vec3::add(s.r, vec3::scale(q, r));
      s.xr = vec3::add(s.xr, vec3::scale(q, vec3::cross(x, r)));
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) s.xx[size_t(3 * a + b)] += q * x[size_t(a)] * x[size_t(b)];
    }
    for (int p = nf; p >= 1; --p) {
      const int j = t.idgen(p), up = t.iprev(j);
      if (up >= 1 && up <= nf) sums[size_t(up)].add(sums[size_t(j)]);
    }
    auto axis = [&](int u, vec3::V& e, vec3::V& o) {
      e = {t.g1(1, u), t.g2(1, u), t.g3(1, u)};
      o = {t.g1(4, u), t.g2(4, u), t.g3(4, u)};
    };
    for (size_t k = 0; k < m; ++k) {
      vec3::V ek, ok;
      axis(w[k], ek, ok);
      const Sums& s = sums[size_t(w[k])];
      g[k] = vec3::dot(ek, vec3::sub(s.xr, vec3::cross(ok, s.r)));
      for (size_t l = 0; l <= k; ++l) {
        // Only atoms below both angles count: those below the lower one.
        int lo = w[k], hi = w[l];
        if (!spans.under(lo, hi)) std::swap(lo, hi);
        double v = 0.0;
        if (spans.under(lo, hi)) {
          const Sums& b = sums[size_t(lo)];
          vec3::V e1, o1, e2, o2;
          axis(lo, e1, o1);
          axis(hi, e2, o2);
          const vec3::V s2e2 = {b.xx[0] * e2[0] + b.xx[1] * e2[1] + b.xx[2] * e2[2],
                                b.xx[3] * e2[0] + b.xx[4] * e2[1] + b.xx[5] * e2[2],
                                b.xx[6] * e2[0] + b.xx[7] * e2[1] + b.xx[8] * e2[2]};
          const double trace = b.xx[0] + b.xx[4] + b.xx[8];
          const double dd = trace - vec3::dot(b.x, vec3::add(o1, o2)) + b.w * vec3::dot(o1, o2);
          const double cross = vec3::dot(e1, s2e2) - vec3::dot(e1, b.x) * vec3::dot(e2, o1) -
                               vec3::dot(e1, o2) * vec3::dot(e2, b.x) + b.w * vec3::dot(e1, o2) * vec3::dot(e2, o1);
          v = vec3::dot(e1, e2) * dd - cross;
        }
        h[k * m + l] = h[l * m + k] = v;
      }
    }
    const double was = f.cost;
    for (;;) {
      std::vector<double> a = h, rhs(m);
      for (size_t k = 0; k < m; ++k) a[k * m + k] += damp * std::max(h[k * m + k], 1e-9) + 1e-12, rhs[k] = -g[k];
      if (!solvespd(a, rhs, step)) {
        damp *= 10.0;
        if (damp >= 1e8) break;
        continue;
      }
      double big = 0.0;
      for (double v : step) big = std::max(big, std::fabs(v));
      // Small steps keep the chain in the well it started in.
      constexpr double kLargest = 0.3;
      if (big > kLargest)
        for (double& v : step) v *= kLargest / big;
      for (size_t k = 0; k < m; ++k) old[k] = t.dval(w[k]), t.dval(w[k]) = old[k] + step[k];
      const std::vector<double> target = f.target;
      if (evaluate(f) >= 0.0 && f.cost < was) {
        damp = std::max(damp / 10.0, 1e-9);
        break;
      }
      for (size_t k = 0; k < m; ++k) t.dval(w[k]) = old[k];
      f.cost = was, f.target = target;
      damp *= 10.0;
      if (damp >= 1e8) break;
    }
    if (!(f.cost < was * (1.0 - 1e-6))) break;
  }
  gener();
}

// All the free angles of each run fitted together to the run's atoms in
// the file, superposed anew at every step: what the angles chosen one by
// one leave (each a compromise of the few residues after it) is spread
// over the whole chain.
void fit_runs(const std::vector<double>& read, const Runs& runs, const std::vector<char>& junction) {
  const Telvadata& t = telvadata;
  const TreeSpans spans;
  for (int k = 0; k < runs.count; ++k) {
    RunFit f;
    int heavy = 0;
    for (int a = 1; a <= t.na; ++a) {
      if (runs.of_atom[size_t(a)] != k || !chemical_element(t.iael(a))) continue;
      f.atoms.push_back(a);
      f.weight.push_back(t.iael(a) > 1 ? 1.0 : kHydrogen);
      heavy += t.iael(a) > 1;
      for (int c = 0; c < 3; ++c) f.file.push_back(read[size_t(3 * a + c)]);
    }
    std::vector<int> angles;
    for (int p = 1; p <= t.ndfree; ++p) {
      const int j = t.idgen(p), i = t.idr(j);
      if (!junction[size_t(j)] && i >= 1 && i <= t.nr && runs.of_residue[size_t(i)] == k) angles.push_back(j);
    }
    if (heavy < 4 || angles.empty()) continue;
    // Windows in generation order, each overlapping the one before by half.
    for (int pass = 0; pass < 2; ++pass)
      for (size_t from = 0; from < angles.size(); from += kWindow / 2) {
        const size_t to = std::min(angles.size(), from + kWindow);
        least_squares(f, std::vector<int>(angles.begin() + long(from), angles.begin() + long(to)), spans);
        if (to == angles.size()) break;
      }
  }
}

}  // namespace

TreeSpans::TreeSpans() {
  const Telvadata& t = telvadata;
  const int nf = std::max(t.ndfree, 0);
  size.assign(size_t(nf) + 1, 1);
  place.assign(size_t(nf) + 1, -1);
  // Units after their parents in generation order: subtree sizes from the
  // leaves up, then each subtree's span handed out from the roots down.
  for (int p = nf; p >= 1; --p) {
    const int j = t.idgen(p), up = t.iprev(j);
    if (j >= 1 && j <= nf && up >= 1 && up <= nf) size[size_t(up)] += size[size_t(j)];
  }
  std::vector<int> next(size_t(nf) + 1, 0);
  int roots = 0;
  for (int p = 1; p <= nf; ++p) {
    const int j = t.idgen(p), up = t.iprev(j);
    if (j < 1 || j > nf || place[size_t(j)] >= 0) continue;
    int& from = up >= 1 && up <= nf && place[size_t(up)] >= 0 ? next[size_t(up)] : roots;
    place[size_t(j)] = from;
    from += size[size_t(j)];
    next[size_t(j)] = place[size_t(j)] + 1;
  }
}


// Free angles turned so that a structure rebuilt with the library's geometry
// follows the file's coordinates along its whole length. Angles measured one
// by one from a file of another geometry (bond angles a few degrees off the
// library's) each carry a small error that the chain after them inherits, so
// that a long chain drifts off its file by Angstroms. Here each angle is
// chosen, in the order the structure is generated, so that the atoms it
// turns within a few residues on come as near as they can to where the file
// puts them, the file superposed on each chain near its start: the chain
// after an angle then starts from where the file has it, and errors no
// longer add up. Chain by chain (the angles of a chain turn the chains after
// it, whose file is superposed anew once it is fitted), three passes. Only a
// structure that lies off its file by more than `from` (RMSD per chain) is
// refitted, so that a file of the library's own geometry keeps its measured
// angles.
void follow_file(const std::vector<double>& read, double from, const std::vector<char>& junction) {
  if (telvadata.ndfree < 1) return;
  Runs runs = chain_runs(read, junction);
  const std::vector<std::vector<int>> atoms = fitted_atoms(runs);
  const std::vector<int> start = run_starts(runs);
  std::vector<double> target(read.size(), 0.0);
  if (superpose_runs(read, runs, start, false, target) <= from) return;
  std::vector<Frame> g, old;
  for (int pass = 0; pass < 3; ++pass)
    for (int k = 0; k < runs.count; ++k) {
      superpose_runs(read, runs, start, true, target);
      unit_frames(old, old, -1, runs, atoms, target, junction);
      unit_frames(g, old, k, runs, atoms, target, junction);
    }
  fit_runs(read, runs, junction);
}
