// The fit of a rebuilt structure to its file along each chain: free angles
// chosen one by one in the order the structure is generated, each bringing
// the atoms it turns a few residues on onto the file's.
#include "files/corfollow.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <utility>

#include "files/corsettle.h"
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

// Largest miss (A) of a ring's closure restraints for which the ring
// keeps its measured angles (a calculated structure's rings are held
// within a few hundredths).
constexpr double kRingOpen = 0.05;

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
// Only run `only` where it is not -1. `members` lists each run's atoms.
// The structure is generated first unless `generate` is false (generated
// already).
// Returns the largest RMSD of a run after the superposition.
double superpose_runs(const std::vector<double>& read, Runs& runs, const std::vector<std::vector<int>>& members,
                      const std::vector<int>& start, bool near, std::vector<double>& target, int only = -1,
                      bool generate = true) {
  const Telvadata& t = telvadata;
  if (generate) gener();
  double worst = 0.0;
  for (int k = std::max(only, 0); k < (only < 0 ? runs.count : only + 1); ++k) {
    std::vector<double> x, y;
    std::vector<int> at;
    for (int a : members[size_t(k)]) {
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
// overlapping windows of its angles, the whole chain's atoms counted (the
// normal equations cost the square of the window an angle, their solution
// the cube; windows of a few residues' angles, passed over twice, follow
// the file as closely as longer ones).
constexpr size_t kWindow = 40;
// Relative gain of a step below which a window's fit ends.
constexpr double kGain = 1e-4;

using M3 = std::array<double, 9>;  // by rows

// Sums over a set of atoms with structure places x and file places f:
// weight, sums of x and f, of x x^T and x f^T (by rows), and of |f|^2. They
// move with the atoms: x -> A x + b changes them in closed form, so that a
// part of the chain that a window turns as a body counts without its atoms.
struct Moments {
  double w = 0.0, ff = 0.0;
  vec3::V x{0, 0, 0}, f{0, 0, 0};
  M3 xx{}, xf{};
  void add(double q, const vec3::V& p, const vec3::V& g) {
    w += q, ff += q * vec3::dot(g, g);
    for (int a = 0; a < 3; ++a) {
      x[size_t(a)] += q * p[size_t(a)], f[size_t(a)] += q * g[size_t(a)];
      for (int b = 0; b < 3; ++b)
        xx[size_t(3 * a + b)] += q * p[size_t(a)] * p[size_t(b)], xf[size_t(3 * a + b)] += q * p[size_t(a)] * g[size_t(b)];
    }
  }
  void add(const Moments& o, double s = 1.0) {
    w += s * o.w, ff += s * o.ff;
    for (int a = 0; a < 3; ++a) x[size_t(a)] += s * o.x[size_t(a)], f[size_t(a)] += s * o.f[size_t(a)];
    for (int k = 0; k < 9; ++k) xx[size_t(k)] += s * o.xx[size_t(k)], xf[size_t(k)] += s * o.xf[size_t(k)];
  }
};

// A unit's frame in space: rotation by rows and origin (the axis of its
// angle along the first column, through the origin).
struct Frame3 {
  M3 r{};
  vec3::V o{0, 0, 0};
  vec3::V apply(const vec3::V& p) const { return vec3::add(vec3::mul(r, p), o); }
};

// The moments of atoms moved by the frame F (their x given in F's frame).
Moments moved(const Moments& m, const Frame3& F) {
  Moments out;
  out.w = m.w, out.ff = m.ff, out.f = m.f;
  const vec3::V ax = vec3::mul(F.r, m.x);
  out.x = vec3::add(ax, vec3::scale(m.w, F.o));
  // A xx A^T + (A x) o^T + o (A x)^T + w o o^T
  M3 t{};
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      double s = 0.0;
      for (int c = 0; c < 3; ++c) s += m.xx[size_t(3 * a + c)] * F.r[size_t(3 * b + c)];
      t[size_t(3 * a + b)] = s;
    }
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      double s = 0.0, u = 0.0;
      for (int c = 0; c < 3; ++c) s += F.r[size_t(3 * a + c)] * t[size_t(3 * c + b)], u += F.r[size_t(3 * a + c)] * m.xf[size_t(3 * c + b)];
      out.xx[size_t(3 * a + b)] = s + ax[size_t(a)] * F.o[size_t(b)] + F.o[size_t(a)] * ax[size_t(b)] + m.w * F.o[size_t(a)] * F.o[size_t(b)];
      out.xf[size_t(3 * a + b)] = u + F.o[size_t(a)] * m.f[size_t(b)];
    }
  return out;
}

Frame3 inverse(const Frame3& F) {
  Frame3 g;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) g.r[size_t(3 * a + b)] = F.r[size_t(3 * b + a)];
  g.o = vec3::scale(-1.0, vec3::mul(g.r, F.o));
  return g;
}

Frame3 compose(const Frame3& A, const Frame3& B) {
  Frame3 C;
  C.r = vec3::mul(A.r, B.r);
  C.o = A.apply(B.o);
  return C;
}

// Unit u's frame in its parent's at its angle, as gener builds it.
Frame3 local_frame(int u) {
  const Telvadata& t = telvadata;
  const double c = std::cos(t.dval(u)), s = std::sin(t.dval(u));
  Frame3 B;
  for (int r = 0; r < 3; ++r) {
    const double e2 = t.r0(4 + r, u), e3 = t.r0(7 + r, u);
    B.r[size_t(3 * r)] = t.r0(1 + r, u), B.r[size_t(3 * r + 1)] = c * e2 + s * e3, B.r[size_t(3 * r + 2)] = c * e3 - s * e2;
    B.o[size_t(r)] = t.r0(10 + r, u);
  }
  return B;
}

// Unit u's frame as gener left it, moved by -shift.
Frame3 built_frame(int u, const vec3::V& shift) {
  const Telvadata& t = telvadata;
  Frame3 F;
  for (int c = 0; c < 3; ++c) {
    F.r[size_t(c)] = t.g1(c + 1, u), F.r[size_t(3 + c)] = t.g2(c + 1, u), F.r[size_t(6 + c)] = t.g3(c + 1, u);
  }
  F.o = vec3::sub({t.g1(4, u), t.g2(4, u), t.g3(4, u)}, shift);
  return F;
}

// One run's atoms and the file's places for them, both shifted to lie
// about the origin (the sums of squares then keep their digits).
struct RunFit {
  std::vector<int> atoms;
  std::vector<double> weight;
  std::vector<vec3::V> file;
  vec3::V shift{0, 0, 0};  // of the structure
  int from = 0;            // generation place of the run's first angle
};

// The parts of the run a window moves: the units under its angles that come
// no later than its last angle in generation order (their frames and atoms
// taken one by one), and below them the bodies hanging on them (subtrees
// that start after the window, turned by no angle of it), each counted by
// its moments in its own root's frame.
struct Window {
  std::vector<int> angles;      // the window's free angles
  std::vector<int> units;       // the units moved, in generation order
  std::vector<int> parent;      // of each unit: its index in `units`, or -1 (then unit frame from gener)
  std::vector<int> body, body_of;  // root unit of each body and the index in `units` it hangs on
  std::vector<int> atom, atom_of;  // run atom indices of the units and their unit's index
  std::vector<int> index;          // of each angle in `units`
};

// A state of the window's part: frames, atom places, the bodies' moments
// in space, the moments of all the run's atoms (weighted, and heavy atoms
// alone), the superposition of the file and the cost.
struct State {
  std::vector<Frame3> frame;
  std::vector<vec3::V> x;
  std::vector<Moments> bodyw, bodyh;
  Moments movw, movh;  // of the part moved
  Moments all, heavy;
  double r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, tr[3] = {0, 0, 0};
  double cost = 0.0;
};

struct Fitter {
  RunFit f;
  const TreeSpans& spans;
  std::vector<int> pos, stamp;
  std::vector<std::vector<int>> children;
  std::vector<Moments> gw, gh, localw, localh;  // subtree moments of each unit, in space and in its own frame
  std::vector<int> touched;                      // units whose moments are set
  std::vector<int> head, next;                   // the run's atoms by unit: a list from head[u]
  std::vector<int> at;                           // a unit's index in the window
  State cur, trial;
  std::vector<double> h, g, step, old, a, rhs;
  std::vector<std::pair<vec3::V, vec3::V>> axes;
  Moments restw, resth;                 // the atoms the window does not move
  Moments totalw, totalh;               // of the whole run
  int mark = 0;
  explicit Fitter(const TreeSpans& s) : spans(s) {}

  // Generates the whole structure and gathers the subtree moments of every
  // unit under the run's angles, in its frame, and those of the run. The
  // buffers are by unit, kept from run to run: only the units touched are
  // cleared.
  void gather() {
    const Telvadata& t = telvadata;
    const int nf = t.ndfree;
    gener();
    for (int u : touched) gw[size_t(u)] = gh[size_t(u)] = localw[size_t(u)] = localh[size_t(u)] = Moments();
    touched.clear();
    auto touch = [&](int u) {
      if (gw[size_t(u)].w <= 0.0) touched.push_back(u);
    };
    totalw = Moments(), totalh = Moments();
    for (size_t i = 0; i < f.atoms.size(); ++i) {
      const int a = f.atoms[i], u = t.iaunit(a);
      const vec3::V x = vec3::sub(vec3::at(a), f.shift);
      totalw.add(f.weight[i], x, f.file[i]);
      if (f.weight[i] >= 1.0) totalh.add(1.0, x, f.file[i]);
      if (u < 1 || u > nf || pos[size_t(u)] < f.from) continue;
      touch(u);
      gw[size_t(u)].add(f.weight[i], x, f.file[i]);
      if (f.weight[i] >= 1.0) gh[size_t(u)].add(1.0, x, f.file[i]);
    }
    for (int p = nf; p > f.from; --p) {
      const int j = t.idgen(p), up = t.iprev(j);
      if (gw[size_t(j)].w <= 0.0 || up < 1 || up > nf || pos[size_t(up)] < f.from) continue;
      touch(up);
      gw[size_t(up)].add(gw[size_t(j)]), gh[size_t(up)].add(gh[size_t(j)]);
    }
    for (int u : touched) {
      const Frame3 back = inverse(built_frame(u, f.shift));
      localw[size_t(u)] = moved(gw[size_t(u)], back), localh[size_t(u)] = moved(gh[size_t(u)], back);
    }
  }

  Window window(const std::vector<int>& angles) {
    const Telvadata& t = telvadata;
    Window w;
    w.angles = angles;
    const int from = pos[size_t(angles.front())], to = pos[size_t(angles.back())];
    ++mark;
    for (int u : angles) stamp[size_t(u)] = -mark;  // an angle of the window
    for (int p = from; p <= to; ++p) {
      const int u = t.idgen(p), up = t.iprev(u);
      const bool under = up >= 1 && stamp[size_t(up)] == mark;
      if (stamp[size_t(u)] != -mark && !under) continue;
      // A unit below the window that holds none of the run's atoms (the
      // chains hung on this one by linkers) moves nothing the fit counts.
      if (stamp[size_t(u)] != -mark && localw[size_t(u)].w <= 0.0) continue;
      stamp[size_t(u)] = mark;
      at[size_t(u)] = int(w.units.size());
      w.units.push_back(u);
      w.parent.push_back(under ? at[size_t(up)] : -1);
    }
    for (size_t k = 0; k < w.units.size(); ++k) {
      const int u = w.units[k];
      for (int c : children[size_t(u)])
        if (pos[size_t(c)] > to && localw[size_t(c)].w > 0.0) w.body.push_back(c), w.body_of.push_back(int(k));
      for (int i = head[size_t(u)]; i >= 0; i = next[size_t(i)]) w.atom.push_back(i), w.atom_of.push_back(int(k));
    }
    for (int u : angles) w.index.push_back(at[size_t(u)]);
    return w;
  }

  // The window's part at the angles as they stand, the file superposed on
  // the whole run by its heavy atoms, and the cost.
  void evaluate(const Window& w, State& s) const {
    const Telvadata& t = telvadata;
    s.frame.resize(w.units.size());
    for (size_t k = 0; k < w.units.size(); ++k) {
      const int u = w.units[k];
      const Frame3 up = w.parent[k] >= 0 ? s.frame[size_t(w.parent[k])] : built_frame(t.iprev(u), f.shift);
      s.frame[k] = compose(up, local_frame(u));
    }
    s.movw = Moments(), s.movh = Moments();
    s.x.resize(w.atom.size());
    for (size_t i = 0; i < w.atom.size(); ++i) {
      const int k = w.atom[i], a = f.atoms[size_t(k)];
      s.x[i] = s.frame[size_t(w.atom_of[i])].apply({t.coo0(1, a), t.coo0(2, a), t.coo0(3, a)});
      s.movw.add(f.weight[size_t(k)], s.x[i], f.file[size_t(k)]);
      if (f.weight[size_t(k)] >= 1.0) s.movh.add(1.0, s.x[i], f.file[size_t(k)]);
    }
    s.bodyw.resize(w.body.size()), s.bodyh.resize(w.body.size());
    for (size_t b = 0; b < w.body.size(); ++b) {
      const int c = w.body[b];
      const Frame3 F = compose(s.frame[size_t(w.body_of[b])], local_frame(c));
      s.bodyw[b] = moved(localw[size_t(c)], F), s.bodyh[b] = moved(localh[size_t(c)], F);
      s.movw.add(s.bodyw[b]), s.movh.add(s.bodyh[b]);
    }
    settle(s);
  }

  // The moments of the whole run from those of the part moved, the file
  // superposed on them and the cost.
  void settle(State& s) const {
    s.all = restw, s.heavy = resth;
    s.all.add(s.movw), s.heavy.add(s.movh);
    // The file onto the structure: y = r f + t, from sums of f (moving) and x.
    const Moments& h = s.heavy;
    double sxy[9];
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) sxy[a + 3 * b] = h.xf[size_t(3 * b + a)];
    fitmotion_sums(h.w, h.f.data(), h.x.data(), sxy, s.r, s.tr);
    // sum q |x - r f - t|^2 from the moments
    const Moments& m = s.all;
    double rxf = 0.0;
    for (int k = 0; k < 9; ++k) rxf += s.r[k] * m.xf[size_t(k)];
    const vec3::V tt = {s.tr[0], s.tr[1], s.tr[2]};
    const vec3::V rf = {s.r[0] * m.f[0] + s.r[1] * m.f[1] + s.r[2] * m.f[2], s.r[3] * m.f[0] + s.r[4] * m.f[1] + s.r[5] * m.f[2],
                        s.r[6] * m.f[0] + s.r[7] * m.f[1] + s.r[8] * m.f[2]};
    s.cost = m.xx[0] + m.xx[4] + m.xx[8] - 2.0 * (rxf + vec3::dot(tt, m.x)) + m.ff + 2.0 * vec3::dot(tt, rf) +
             m.w * vec3::dot(tt, tt);
    s.cost = std::max(s.cost, 0.0);
  }

  void least_squares(const Window& w);
};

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

// Solves a x = b for the symmetric positive definite a (m x m, by rows),
// by the Cholesky factor kept in a's lower triangle, row by row so that
// each sum runs along memory; false (x untouched) when a is not positive
// definite. The sums are taken in the order of the library's choldc.
bool cholesky_solve(std::vector<double>& a, size_t m, const std::vector<double>& b, std::vector<double>& x) {
  double* L = a.data();
  double p[kWindow], y[kWindow];
  if (m > kWindow) return solvespd(a, b, x);
  for (size_t i = 0; i < m; ++i) {
    const double* li = L + i * m;
    for (size_t j = i; j < m; ++j) {
      const double* lj = L + j * m;
      double s = li[j];
      for (size_t k = 0; k < i; ++k) s -= li[k] * lj[k];
      if (i == j) {
        if (!(s > 0.0) || !std::isfinite(s)) return false;
        p[i] = std::sqrt(s);
      } else {
        L[j * m + i] = s / p[i];
      }
    }
  }
  for (size_t i = 0; i < m; ++i) {
    double s = b[i];
    for (size_t k = 0; k < i; ++k) s -= L[i * m + k] * y[k];
    y[i] = s / p[i];
  }
  for (size_t i = m; i-- > 0;) {
    double s = y[i];
    for (size_t k = i + 1; k < m; ++k) s -= L[k * m + i] * y[k];
    y[i] = s / p[i];
  }
  x.assign(y, y + m);
  return true;
}

// Damped Gauss-Newton steps (Levenberg-Marquardt) of the window's angles
// against the run's misses. The derivative of atom x below angle k is
// e_k x (x - o_k) (axis e_k through o_k); the normal equations need, for
// each pair of angles one under the other, only sums over the atoms below
// the lower one, gathered up the window's part once a step (a body by its
// moments: the misses r = x - (R f + t) sum to x - R f - w t, and x cross r
// to minus x cross (R f + t)).
void Fitter::least_squares(const Window& w) {
  Telvadata& t = telvadata;
  const size_t m = w.angles.size(), n = w.units.size();
  double damp = 1e-3;
  // What the window leaves in place: the run less the part it moves.
  restw = resth = Moments();
  evaluate(w, cur);
  restw = totalw, resth = totalh;
  restw.add(cur.movw, -1.0), resth.add(cur.movh, -1.0);
  settle(cur);
  // The cost from the moments is a difference of sums of squares of the
  // places: gains below their rounding are none.
  const double floor = 1e-13 * (cur.all.xx[0] + cur.all.xx[4] + cur.all.xx[8] + cur.all.ff);
  std::vector<Sums> sums(n);
  h.resize(m * m), g.resize(m), old.resize(m), a.resize(m * m), rhs.resize(m);
  for (int iter = 0; iter < 20 && damp < 1e8; ++iter) {
    std::fill(sums.begin(), sums.end(), Sums());
    for (size_t i = 0; i < w.atom.size(); ++i) {
      const int k = w.atom[i];
      const vec3::V& x = cur.x[i];
      const vec3::V& p = f.file[size_t(k)];
      const vec3::V tg = {cur.r[0] * p[0] + cur.r[1] * p[1] + cur.r[2] * p[2] + cur.tr[0],
                          cur.r[3] * p[0] + cur.r[4] * p[1] + cur.r[5] * p[2] + cur.tr[1],
                          cur.r[6] * p[0] + cur.r[7] * p[1] + cur.r[8] * p[2] + cur.tr[2]};
      const vec3::V r = vec3::sub(x, tg);
      Sums& s = sums[size_t(w.atom_of[i])];
      const double q = f.weight[size_t(k)];
      s.w += q;
      s.x = vec3::add(s.x, vec3::scale(q, x));
      s.r = vec3::add(s.r, vec3::scale(q, r));
      s.xr = vec3::add(s.xr, vec3::scale(q, vec3::cross(x, r)));
      for (int c = 0; c < 3; ++c)
        for (int d = 0; d < 3; ++d) s.xx[size_t(3 * c + d)] += q * x[size_t(c)] * x[size_t(d)];
    }
    for (size_t b = 0; b < w.body.size(); ++b) {
      const Moments& o = cur.bodyw[b];
      Sums& s = sums[size_t(w.body_of[b])];
      // R f summed, and P = sum x (R f)^T = xf R^T
      const vec3::V rf = {cur.r[0] * o.f[0] + cur.r[1] * o.f[1] + cur.r[2] * o.f[2],
                          cur.r[3] * o.f[0] + cur.r[4] * o.f[1] + cur.r[5] * o.f[2],
                          cur.r[6] * o.f[0] + cur.r[7] * o.f[1] + cur.r[8] * o.f[2]};
      double P[9];
      for (int c = 0; c < 3; ++c)
        for (int d = 0; d < 3; ++d)
          P[3 * c + d] = o.xf[size_t(3 * c)] * cur.r[3 * d] + o.xf[size_t(3 * c + 1)] * cur.r[3 * d + 1] +
                         o.xf[size_t(3 * c + 2)] * cur.r[3 * d + 2];
      const vec3::V tt = {cur.tr[0], cur.tr[1], cur.tr[2]};
      s.w += o.w;
      s.x = vec3::add(s.x, o.x);
      s.r = vec3::add(s.r, vec3::sub(vec3::sub(o.x, rf), vec3::scale(o.w, tt)));
      const vec3::V xrf = {P[5] - P[7], P[6] - P[2], P[1] - P[3]};
      s.xr = vec3::sub(s.xr, vec3::add(xrf, vec3::cross(o.x, tt)));
      for (int c = 0; c < 9; ++c) s.xx[size_t(c)] += o.xx[size_t(c)];
    }
    for (size_t k = n; k-- > 0;)
      if (w.parent[k] >= 0) sums[size_t(w.parent[k])].add(sums[k]);
    // The angles' axes: direction e through point o.
    axes.resize(m);
    for (size_t k = 0; k < m; ++k) {
      const Frame3& F = cur.frame[size_t(w.index[k])];
      axes[k] = {vec3::V{F.r[0], F.r[3], F.r[6]}, F.o};
    }
    for (size_t k = 0; k < m; ++k) {
      const vec3::V& ek = axes[k].first;
      const vec3::V& ok = axes[k].second;
      const Sums& s = sums[size_t(w.index[k])];
      g[k] = vec3::dot(ek, vec3::sub(s.xr, vec3::cross(ok, s.r)));
      for (size_t l = 0; l <= k; ++l) {
        // Only atoms below both angles count: those below the lower one.
        size_t lo = k, hi = l;
        bool nested = spans.under(w.angles[lo], w.angles[hi]);
        if (!nested) std::swap(lo, hi), nested = spans.under(w.angles[lo], w.angles[hi]);
        double v = 0.0;
        if (nested) {
          const Sums& b = sums[size_t(w.index[lo])];
          const vec3::V& e1 = axes[lo].first;
          const vec3::V& o1 = axes[lo].second;
          const vec3::V& e2 = axes[hi].first;
          const vec3::V& o2 = axes[hi].second;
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
    const double was = cur.cost;
    bool better = false;
    for (;;) {
      a = h;
      for (size_t k = 0; k < m; ++k) a[k * m + k] += damp * std::max(h[k * m + k], 1e-9) + 1e-12, rhs[k] = -g[k];
      if (!cholesky_solve(a, m, rhs, step)) {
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
      for (size_t k = 0; k < m; ++k) old[k] = t.dval(w.angles[k]), t.dval(w.angles[k]) = old[k] + step[k];
      evaluate(w, trial);
      if (trial.cost < was) {
        std::swap(cur, trial);
        better = true;
        damp = std::max(damp / 10.0, 1e-9);
        break;
      }
      for (size_t k = 0; k < m; ++k) t.dval(w.angles[k]) = old[k];
      damp *= 10.0;
      if (damp >= 1e8) break;
    }
    if (!better || !(cur.cost < was * (1.0 - kGain) - floor)) break;
  }
  // The run's moments as the window leaves it, and the frames of the units
  // it moved for the windows after it (the bodies below follow at the next
  // gather).
  totalw = cur.all, totalh = cur.heavy;
  for (size_t k = 0; k < n; ++k) {
    const int u = w.units[k];
    const Frame3& F = cur.frame[k];
    for (int c = 0; c < 3; ++c) {
      t.g1(c + 1, u) = F.r[size_t(c)], t.g2(c + 1, u) = F.r[size_t(3 + c)], t.g3(c + 1, u) = F.r[size_t(6 + c)];
    }
    t.g1(4, u) = F.o[0] + f.shift[0], t.g2(4, u) = F.o[1] + f.shift[1], t.g3(4, u) = F.o[2] + f.shift[2];
  }
}

// All the free angles of each run fitted together to the run's atoms in
// the file, superposed anew at every step: what the angles chosen one by
// one leave (each a compromise of the few residues after it) is spread
// over the whole chain. A window's step moves only the part of the run
// below its angles; the structure is generated whole once a pass.
void fit_runs(const std::vector<double>& read, const Runs& runs, const std::vector<char>& junction) {
  const Telvadata& t = telvadata;
  const int nf = t.ndfree;
  const TreeSpans spans;
  Fitter fit(spans);
  fit.pos.assign(size_t(nf) + 1, 0), fit.stamp.assign(size_t(nf) + 1, 0), fit.children.assign(size_t(nf) + 1, {});
  fit.gw.resize(size_t(nf) + 1), fit.gh.resize(size_t(nf) + 1), fit.localw.resize(size_t(nf) + 1), fit.localh.resize(size_t(nf) + 1);
  fit.head.assign(size_t(nf) + 1, -1), fit.at.assign(size_t(nf) + 1, -1);
  for (int p = 1; p <= nf; ++p) fit.pos[size_t(t.idgen(p))] = p;
  for (int p = 1; p <= nf; ++p) {
    const int j = t.idgen(p), up = t.iprev(j);
    if (up >= 1 && up <= nf) fit.children[size_t(up)].push_back(j);
  }
  std::vector<std::vector<int>> angles(size_t(runs.count));
  for (int p = 1; p <= nf; ++p) {
    const int j = t.idgen(p), i = t.idr(j);
    if (!junction[size_t(j)] && i >= 1 && i <= t.nr && runs.of_residue[size_t(i)] >= 0)
      angles[size_t(runs.of_residue[size_t(i)])].push_back(j);
  }
  std::vector<std::vector<int>> members(size_t(runs.count));
  for (int a = 1; a <= t.na; ++a)
    if (runs.of_atom[size_t(a)] >= 0 && chemical_element(t.iael(a))) members[size_t(runs.of_atom[size_t(a)])].push_back(a);
  bool built = false;
  for (int k = 0; k < runs.count; ++k) {
    RunFit& f = fit.f;
    f = RunFit();
    int heavy = 0;
    std::vector<double> hx;
    for (int a : members[size_t(k)]) {
      f.atoms.push_back(a);
      f.weight.push_back(t.iael(a) > 1 ? 1.0 : kHydrogen);
      heavy += t.iael(a) > 1;
      f.file.push_back({read[size_t(3 * a)], read[size_t(3 * a + 1)], read[size_t(3 * a + 2)]});
      if (t.iael(a) > 1) hx.insert(hx.end(), f.file.back().begin(), f.file.back().end());
    }
    if (heavy < 4 || angles[size_t(k)].empty()) continue;
    double r9[9], t3[3];
    if (!fitmotion(hx.data(), hx.data(), heavy, r9, t3)) continue;
    if (!built) gener(), built = true;
    vec3::V cf{0, 0, 0};
    for (size_t i = 0; i < f.atoms.size(); ++i) {
      cf = vec3::add(cf, f.file[i]);
      f.shift = vec3::add(f.shift, vec3::at(f.atoms[i]));
    }
    cf = vec3::scale(1.0 / double(f.atoms.size()), cf), f.shift = vec3::scale(1.0 / double(f.atoms.size()), f.shift);
    for (vec3::V& p : f.file) p = vec3::sub(p, cf);
    f.from = fit.pos[size_t(angles[size_t(k)].front())];
    fit.next.assign(f.atoms.size(), -1);
    for (size_t i = f.atoms.size(); i-- > 0;) {
      const int u = t.iaunit(f.atoms[i]);
      if (u >= 1 && u <= nf) fit.next[i] = fit.head[size_t(u)], fit.head[size_t(u)] = int(i);
    }
    const std::vector<int>& list = angles[size_t(k)];
    // Windows in generation order, each overlapping the one before by half.
    for (int pass = 0; pass < 2; ++pass) {
      fit.gather();
      for (size_t from = 0; from < list.size(); from += kWindow / 2) {
        const size_t to = std::min(list.size(), from + kWindow);
        fit.least_squares(fit.window(std::vector<int>(list.begin() + long(from), list.begin() + long(to))));
        if (to == list.size()) break;
      }
    }
    for (int a : f.atoms)
      if (t.iaunit(a) >= 1 && t.iaunit(a) <= nf) fit.head[size_t(t.iaunit(a))] = -1;
    gener();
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
bool follow_file(const std::vector<double>& read, double from, const std::vector<char>& junction) {
  if (telvadata.ndfree < 1) return false;
  Runs runs = chain_runs(read, junction);
  const std::vector<std::vector<int>> atoms = fitted_atoms(runs);
  const std::vector<int> start = run_starts(runs);
  std::vector<std::vector<int>> members(size_t(runs.count));
  for (int a = 1; a <= telvadata.na; ++a)
    if (runs.of_atom[size_t(a)] >= 0) members[size_t(runs.of_atom[size_t(a)])].push_back(a);
  std::vector<double> target(read.size(), 0.0);
  if (superpose_runs(read, runs, members, start, false, target) <= from) return false;
  // A long chain of a file of the library's own geometry lies off by more
  // only because the errors of the angles measured one by one from rounded
  // coordinates add up along it: settled onto the file, each run apart
  // (superposed on its own, a free motion of its own at the linker above
  // it), it lies within the rounding. Any other file starts its fit from
  // the measured angles.
  if (library_geometry(read)) {
    Telvadata& t = telvadata;
    std::vector<double> measured, own(read.size(), 1e10);
    for (int k = -6; k <= t.ndfree; ++k) measured.push_back(t.dval(k));
    for (int a = 1; a <= t.na; ++a)
      if (runs.of_atom[size_t(a)] >= 0)
        for (int c = 0; c < 3; ++c) own[size_t(3 * a + c)] = target[size_t(3 * a + c)];
    if (settle_on_file(own, junction) && superpose_runs(read, runs, members, start, false, target, -1, false) <= from)
      return false;
    for (int k = -6; k <= t.ndfree; ++k) t.dval(k) = measured[size_t(k + 6)];
    gener();
  }
  // A ring closed within a residue (proline's) closes only at the library's
  // values of its angles, which hold the pucker its hydrogens have: those
  // of a ring the measured angles leave open (the coordinates are those
  // just generated from them) are set so, and all are left out of the fit,
  // the angles around them fitted. A file of the library's own geometry
  // (above) keeps its rings as they are.
  closerings(kRingOpen);
  std::vector<char> fixed = ringangles();
  for (size_t k = 0; k < fixed.size() && k < junction.size(); ++k) fixed[k] = fixed[k] || junction[k];
  std::vector<Frame> g, old;
  // Run k's fit reads the targets of run k alone.
  for (int pass = 0; pass < 3; ++pass)
    for (int k = 0; k < runs.count; ++k) {
      superpose_runs(read, runs, members, start, true, target, k);
      unit_frames(old, old, -1, runs, atoms, target, junction);
      unit_frames(g, old, k, runs, atoms, target, fixed);
    }
  fit_runs(read, runs, fixed);
  return true;
}
