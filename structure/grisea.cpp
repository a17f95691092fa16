// The systematic grid search: pruned enumeration of the fragment torsions over
// all combinations of stereospecific swaps, and the pairs it swaps.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "mervol/messages.h"
#include "mervol/sysos.h"
#include "model/molecule.h"
#include "structure/closure.h"
#include "structure/grisearch.h"

void spairs(IArr& ipair, int& npair) {
  grifrp();
  const auto& d = telvadata;
  const auto& g = griddata;
  npair = 0;
  for (int k = 1; k <= g.nfa; ++k) {
    const int a = g.ifa(k), p = d.iap(a);
    if (p <= 0 || a >= p) continue;
    bool used = false;
    for (int j = 1; j <= d.ncco && !used; ++j) {
      int b = d.ias(d.iccoa(1, j)), c = d.ias(d.iccoa(2, j));
      used = b == a || b == p || c == a || c == p;
    }
    for (int r = 1; r <= d.nlol && !used; ++r) {
      if (std::size_t(r) < g.closure.size() && g.closure[std::size_t(r)]) continue;
      int b = g.ifa(d.ia1(r)), c = g.ifa(d.ia2(r));
      used = b == a || b == p || c == a || c == p;
    }
    if (used) ipair(++npair) = a;
  }
}

long long grinodes = 0;
int grilanes = 0;

namespace {

struct Search {
  double tfcut;
  IArr idep, lupl, llol, lvdw, iord, nval, icount, ipair;
  RArr xref, xfrag, angval, anggrd, tfgrid, tfpart;
  LArr ifound, hit;  // hit: packed value index in an accepted conformation
  std::vector<double> nv;  // values per level

  double total() const {
    double t = 1.0;
    for (int l = 1; l <= griddata.nfl; ++l) t *= nv[l];
    return t;
  }
  double tested() const {
    const int nfl = griddata.nfl;
    if (nfl < 1) return 0.0;
    double s = icount(1), prod = nv[1];
    for (int l = 2; l <= nfl; ++l) s += (icount(l) - 1) * prod, prod *= nv[l];
    return s;
  }
  // Counter lines and the question; false when the user ends the search.
  bool interrupted() {
    const auto& g = griddata;
    std::string line = "@/Counters:";
    char buf[64];
    for (int l = g.nfl; l >= 1; --l) {
      std::snprintf(buf, sizeof buf, "%4d/%2d", icount(l), int(nv[l]));
      line += buf;
    }
    putlin(1, line);
    double tot = total(), tst = tested();
    std::snprintf(buf, sizeof buf, "%8d; tested:%12.0f%12.0f.%8.3f", g.nconf, tst, tot,
                  tot > 0.0 ? 100.0 * tst / tot : 0.0);
    putlin(1, std::string("Conformations:") + buf + "%");
    std::cout << "Continue (y)?" << std::endl;
    std::string reply;
    // End of input counts as a refusal.
    const bool got = bool(std::getline(std::cin, reply));
    if (!reply.empty() && reply.back() == '\r') reply.pop_back();
    if (got && (reply == "y" || reply.find_first_not_of(' ') == std::string::npos)) {
      usignl(2);
      return true;
    }
    putlin(5, "Interrupted in GRIDS");
    return false;
  }
};

// Per-combination plan of the enumeration. Each level reads its layer of
// xfrag(3, nfa, nfd+1) only at the atoms its pairs and the deeper rotations
// use, and each such atom is read from the layer that last moved it, so a
// rotation writes only the moved atoms that are read later and no layer is
// copied. Offsets count doubles from the start of xfrag. The arithmetic is
// that of rotat and tfadd, term by term, so the results are the same.
struct Move {
  int dst, src;
};
struct Pair {
  int o1, o2;
  double b2, b, w;  // squared bound, bound, weight factor of the penalty
};
struct Turn {
  int oa = 0, ob = 0;  // axis atoms
  bool fixed = false;  // axis not moved by an outer position: matrices tabulated
  std::vector<Move> moves;
  std::vector<double> cs;   // cosine and sine per value
  std::vector<double> mat;  // 3x3 rotation per value (fixed axis)
};
struct Tests {
  std::vector<Pair> pairs;  // upper limits, lower limits, steric pairs
  int nu = 0, nl = 0;       // ends of the first two sections
};

// The innermost level evaluated for all its values at once: with a single
// position, the rotated atoms and the pair distances of every value come from
// one fixed outer layer, computed in lanes of values. Arrays hold (rows, npad)
// doubles, npad the value count rounded up to whole lanes. The coordinate
// rows hold x, y, z of the rotated atoms, then of the other atoms the pairs
// read, repeated over the values.
constexpr int kLanes = 4;
struct LeafPair {
  std::size_t o1, o2;  // start of the first coordinate row of each end
  double b2;
  int jm = -1, kc = 0;  // rotated end (moved-atom index) and other end (index in fixed),
                        // jm -1 unless exactly one end rotates
  long long bit = 0;    // flag of the pair in word `word`
  int word = 0;
};
struct Leaf {
  bool on = false;
  int npad = 0;
  std::vector<Move> fixed;       // the other atoms: dst their first row, src their offset
  std::vector<LeafPair> pairs;   // as the pairs of level 1
  std::vector<double> mat, x;      // (9, npad), (coordinate rows, npad)
  int nw = 0;                      // words of 64 pair flags
  std::vector<long long> bad;      // (nw, npad) flags of the violated pairs of each value
  // Per outer setting: the pairs that some value can violate (upper limits
  // first, nup of them) and the rotated atoms they read.
  std::vector<LeafPair> act;
  int nup = 0;
  std::vector<char> use;
  std::vector<double> along, rho;  // per rotated, then other atom: axial and radial coordinate
};

struct Plan {
  std::vector<Turn> turn;   // positions 1..nfd
  std::vector<Tests> test;  // levels 1..nfl-1
  Leaf leaf;
};

void unitaxis(const double* pa, const double* pb, double* u) {
  u[0] = pb[0] - pa[0], u[1] = pb[1] - pa[1], u[2] = pb[2] - pa[2];
  double n = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  if (n > 0.0) u[0] /= n, u[1] /= n, u[2] /= n;
}

void rotmat(const double* u, double c, double s, double* r) {
  const double o = 1.0 - c;
  r[0] = c + o * u[0] * u[0], r[1] = o * u[0] * u[1] - s * u[2], r[2] = o * u[0] * u[2] + s * u[1];
  r[3] = o * u[1] * u[0] + s * u[2], r[4] = c + o * u[1] * u[1], r[5] = o * u[1] * u[2] - s * u[0];
  r[6] = o * u[2] * u[0] - s * u[1], r[7] = o * u[2] * u[1] + s * u[0], r[8] = c + o * u[2] * u[2];
}

// Position k set to value ic: the moved atoms that are read later.
inline void turnto(const Turn& t, int ic, double* x) {
  double m[9];
  const double* r = m;
  if (t.fixed) {
    r = &t.mat[9 * std::size_t(ic - 1)];
  } else {
    double u[3];
    unitaxis(x + t.oa, x + t.ob, u);
    rotmat(u, t.cs[2 * std::size_t(ic - 1)], t.cs[2 * std::size_t(ic - 1) + 1], m);
  }
  const double* pb = x + t.ob;
  for (const Move& mv : t.moves) {
    const double* p = x + mv.src;
    double* q = x + mv.dst;
    double a = p[0] - pb[0], b = p[1] - pb[1], c = p[2] - pb[2];
    q[0] = pb[0] + r[0] * a + r[1] * b + r[2] * c;
    q[1] = pb[1] + r[3] * a + r[4] * b + r[5] * c;
    q[2] = pb[2] + r[6] * a + r[7] * b + r[8] * c;
  }
}

// Adds the penalties of one violated pair as tfadd does; true when tf is
// beyond tfmax, or not a number, and the value is lost.
inline bool violated(const Pair& p, double d2, bool steric, double tfmax, double& tf) {
  if (tfmax <= 0.0) {
    tf = 1e20;
    return true;
  }
  tf += p.w * tfpen(d2, p.b2, p.b, steric);
  return !(tf <= tfmax);
}

inline double dist2(const double* x, const Pair& p) {
  const double* p1 = x + p.o1;
  const double* p2 = x + p.o2;
  double dx = p1[0] - p2[0], dy = p1[1] - p2[1], dz = p1[2] - p2[2];
  return dx * dx + dy * dy + dz * dz;
}

// The pairs of a level in the order of tfadd, stopping beyond tfmax.
void addpairs(const Tests& t, const double* x, double tfmax, double& tf) {
  const Pair* p = t.pairs.data();
  const int n = int(t.pairs.size());
  for (int i = 0; i < t.nu; ++i) {
    double d2 = dist2(x, p[i]);
    if (!(d2 <= p[i].b2) && violated(p[i], d2, false, tfmax, tf)) return;
  }
  for (int i = t.nu; i < n; ++i) {
    double d2 = dist2(x, p[i]);
    if (!(d2 > p[i].b2) && violated(p[i], d2, i >= t.nl, tfmax, tf)) return;
  }
}

// Rotation matrices of the innermost position per value, one row per element.
void leafmats(Leaf& f, const Turn& t, const double* u, int nv) {
  for (int i = 0; i < nv; ++i) {
    double r[9];
    rotmat(u, t.cs[2 * std::size_t(i)], t.cs[2 * std::size_t(i) + 1], r);
    for (int e = 0; e < 9; ++e) f.mat[std::size_t(e) * f.npad + std::size_t(i)] = r[e];
  }
}

void makeplan(Plan& P, Search& s) {
  const auto& d = telvadata;
  const auto& g = griddata;
  const int nfd = g.nfd, nfl = g.nfl, nfa = g.nfa, stride = 3 * nfa;
  // by(k, a): the position at or outside k that last moved atom a, nfd+1: none.
  std::vector<int> last(std::size_t(nfd + 2) * (nfa + 1), nfd + 1);
  const auto by = [&](int k, int a) -> int& { return last[std::size_t(k) * (nfa + 1) + a]; };
  for (int k = nfd; k >= 1; --k) {
    const int t = g.ifdord(k), b = g.ifda(3, t), e = g.lfda(t);
    for (int a = 1; a <= nfa; ++a) by(k, a) = a > b && a <= e ? k : by(k + 1, a);
  }
  const auto off = [&](int k, int a) { return (by(k, a) - 1) * stride + 3 * (a - 1); };
  P.turn.assign(std::size_t(nfd) + 1, Turn());
  P.test.assign(std::size_t(std::max(nfl, 1)), Tests());
  // reads[k]: the atoms that the pairs tested in layer k read.
  std::vector<std::vector<int>> reads(std::size_t(nfd) + 1);
  const IArr* sec[3] = {&s.lupl, &s.llol, &s.lvdw};
  for (int l = 1; l < nfl; ++l) {
    const int k = s.idep(1, l);
    Tests& t = P.test[l];
    for (int c = 0; c < 3; ++c) {
      for (int p = (*sec[c])(l) + 1; p <= (*sec[c])(l - 1); ++p) {
        const int r = s.iord(p), a1 = d.ia1(r), a2 = d.ia2(r);
        reads[k].push_back(a1), reads[k].push_back(a2);
        t.pairs.push_back({off(k, a1), off(k, a2), d.bound2(r), entrybound(r), entryweight(r, c)});
      }
      if (c < 2) (c == 0 ? t.nu : t.nl) = int(t.pairs.size());
    }
  }
  // Positions from the innermost outwards: a layer holds what it is read
  // for, and everything read further in.
  std::vector<char> need(std::size_t(nfa) + 1, 0);
  for (int k = 1; k <= nfd; ++k) {
    for (int a : reads[k]) need[a] = 1;
    Turn& tu = P.turn[k];
    const int t = g.ifdord(k), A = g.ifda(2, t), B = g.ifda(3, t), e = g.lfda(t);
    for (int a = B + 1; a <= e; ++a)
      if (need[a]) tu.moves.push_back({(k - 1) * stride + 3 * (a - 1), off(k + 1, a)});
    tu.oa = off(k + 1, A), tu.ob = off(k + 1, B);
    tu.fixed = by(k + 1, A) == nfd + 1 && by(k + 1, B) == nfd + 1;
    need[A] = need[B] = 1;
    const int nv = s.nval(t);
    tu.cs.resize(2 * std::size_t(nv));
    for (int i = 1; i <= nv; ++i) {
      const double ang = s.angval(i, t);
      tu.cs[2 * std::size_t(i - 1)] = std::cos(ang), tu.cs[2 * std::size_t(i - 1) + 1] = std::sin(ang);
    }
    if (tu.fixed) {
      double u[3];
      unitaxis(s.xfrag.data() + tu.oa, s.xfrag.data() + tu.ob, u);
      tu.mat.resize(9 * std::size_t(nv));
      for (int i = 1; i <= nv; ++i)
        rotmat(u, tu.cs[2 * std::size_t(i - 1)], tu.cs[2 * std::size_t(i - 1) + 1],
               &tu.mat[9 * std::size_t(i - 1)]);
    }
  }
  Leaf& f = P.leaf;
  f.on = nfl >= 2 && s.idep(1, 1) == 1 && s.idep(2, 1) == 1;
  if (!f.on) return;
  const Turn& t1 = P.turn[1];
  const int nv = int(s.nv[1]);
  const auto& pairs = P.test[1].pairs;
  f.npad = (nv + kLanes - 1) / kLanes * kLanes;
  f.fixed.clear(), f.pairs.clear();
  const auto row = [&](int o) {
    for (std::size_t j = 0; j < t1.moves.size(); ++j)
      if (t1.moves[j].dst == o) return 3 * int(j);
    for (const Move& m : f.fixed)
      if (m.src == o) return m.dst;
    f.fixed.push_back({3 * int(t1.moves.size() + f.fixed.size()), o});
    return f.fixed.back().dst;
  };
  const int nm1 = int(t1.moves.size());
  for (const Pair& p : pairs) {
    LeafPair q{std::size_t(row(p.o1)) * f.npad, std::size_t(row(p.o2)) * f.npad, p.b2};
    const int r1 = row(p.o1), r2 = row(p.o2);
    if ((r1 < 3 * nm1) != (r2 < 3 * nm1)) q.jm = std::min(r1, r2) / 3, q.kc = std::max(r1, r2) / 3 - nm1;
    const int i = int(f.pairs.size());
    q.bit = static_cast<long long>(1ULL << (i % 64)), q.word = i / 64;
    f.pairs.push_back(q);
  }
  f.act.reserve(f.pairs.size());
  f.use.assign(t1.moves.size(), 0);
  f.along.assign(t1.moves.size() + f.fixed.size(), 0.0);
  f.rho.assign(t1.moves.size() + f.fixed.size(), 0.0);
  f.mat.assign(9 * std::size_t(f.npad), 0.0);
  f.x.assign(3 * (t1.moves.size() + f.fixed.size()) * f.npad, 0.0);
  f.nw = (int(pairs.size()) + 63) / 64;
  f.bad.assign(std::size_t(f.nw) * f.npad, 0);
  if (t1.fixed) {
    double u[3];
    unitaxis(s.xfrag.data() + t1.oa, s.xfrag.data() + t1.ob, u);
    leafmats(f, t1, u, nv);
  }
}

// Accepts the conformation of the current counters.
inline void accept(double tf) {
  auto& g = griddata;
  g.nconf += 1;
  g.ftfmin = std::min(g.ftfmin, tf);
  g.ftfmax = std::max(g.ftfmax, tf);
}

// The innermost level from its current counter to its last value; false when
// the user ends the search.
// Squared distance of pair i at value v (0-based) from the coordinate rows.
inline double leafdist2(const Leaf& f, const LeafPair& p, std::size_t v) {
  const std::size_t row = std::size_t(f.npad);
  const double* e1 = f.x.data() + p.o1 + v;
  const double* e2 = f.x.data() + p.o2 + v;
  double dx = e1[0] - e2[0], dy = e1[row] - e2[row], dz = e1[2 * row] - e2[2 * row];
  return dx * dx + dy * dy + dz * dz;
}

// Flags of the violated pairs among the active ones from..to-1 (upper
// limits, or lower limits and steric pairs, as tfadd tests them) at values
// v..v+W-1.
template <int W, bool upper>
inline __attribute__((always_inline)) void violations(Leaf& f, int from, int to, std::size_t v) {
  if (from >= to) return;  // no pairs: the rows may be empty
  typedef double VD __attribute__((vector_size(8 * W)));
  typedef long long VM __attribute__((vector_size(8 * W)));
  const std::size_t row = std::size_t(f.npad);
  const double* const X = f.x.data() + v;
  long long* const B = f.bad.data() + v;
  const LeafPair* const P = f.act.data();
  VM bad{};
  for (int i = from; i < to; ++i) {
    const double* e1 = X + P[i].o1;
    const double* e2 = X + P[i].o2;
    VD a1, a2, b1, b2, c1, c2;
    std::memcpy(&a1, e1, sizeof(VD)), std::memcpy(&a2, e2, sizeof(VD));
    std::memcpy(&b1, e1 + row, sizeof(VD)), std::memcpy(&b2, e2 + row, sizeof(VD));
    std::memcpy(&c1, e1 + 2 * row, sizeof(VD)), std::memcpy(&c2, e2 + 2 * row, sizeof(VD));
    VD dx = a1 - a2, dy = b1 - b2, dz = c1 - c2;
    VD d2 = dx * dx + dy * dy + dz * dz;
    const VM out = upper ? ~VM(d2 <= P[i].b2) : ~VM(d2 > P[i].b2);
    bad |= out & P[i].bit;
    if (i == to - 1 || P[i + 1].word != P[i].word) {
      long long* w = B + std::size_t(P[i].word) * row;
      VM old;
      std::memcpy(&old, w, sizeof(VM));
      old |= bad;
      std::memcpy(w, &old, sizeof(VM));
      bad = VM{};
    }
  }
}

// The pairs that a value of the innermost torsion can violate at the current
// outer setting. The rotated end of a pair runs on a circle about the axis,
// so its distance to the other end lies between closed bounds; a pair is
// dropped only when the bound clears its limit by far more than rounding.
void cull(Leaf& f, const Turn& t1, int nu, const double* x) {
  const double* pb = x + t1.ob;
  double u[3];
  unitaxis(x + t1.oa, pb, u);
  const bool axis = u[0] * u[0] + u[1] * u[1] + u[2] * u[2] > 0.5;
  const double big = pb[0] * pb[0] + pb[1] * pb[1] + pb[2] * pb[2];
  const auto project = [&](const double* p, double& al, double& rh) {
    const double w[3] = {p[0] - pb[0], p[1] - pb[1], p[2] - pb[2]};
    al = w[0] * u[0] + w[1] * u[1] + w[2] * u[2];
    const double r[3] = {w[0] - al * u[0], w[1] - al * u[1], w[2] - al * u[2]};
    rh = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  };
  const std::size_t nm = t1.moves.size();
  if (axis) {
    for (std::size_t j = 0; j < nm; ++j) project(x + t1.moves[j].src, f.along[j], f.rho[j]);
    for (std::size_t j = 0; j < f.fixed.size(); ++j) project(x + f.fixed[j].src, f.along[nm + j], f.rho[nm + j]);
  }
  f.act.clear();
  std::fill(f.use.begin(), f.use.end(), 0);
  for (int i = 0; i < int(f.pairs.size()); ++i) {
    const LeafPair& p = f.pairs[std::size_t(i)];
    if (i == nu) f.nup = int(f.act.size());
    if (axis && p.jm >= 0) {
      const double al = f.along[nm + std::size_t(p.kc)], rh = f.rho[nm + std::size_t(p.kc)];
      const double h = f.along[std::size_t(p.jm)] - al, a = f.rho[std::size_t(p.jm)];
      const double lo = h * h + (a - rh) * (a - rh), hi = h * h + (a + rh) * (a + rh);
      // Far above the rounding of coordinates, rotation and distance.
      const double aj = f.along[std::size_t(p.jm)];
      const double tol = 1e-9 * (1.0 + hi + big + p.b2 + al * al + aj * aj);
      if (i < nu ? hi < p.b2 - tol : lo > p.b2 + tol) continue;
    }
    f.act.push_back(p);
    for (std::size_t o : {p.o1, p.o2}) {
      const std::size_t r = o / std::size_t(f.npad) / 3;
      if (r < nm) f.use[r] = 1;
    }
  }
  if (int(f.pairs.size()) <= nu) f.nup = int(f.act.size());
}

// Rotated coordinates and violated pairs of the
// innermost level, W values at a time.
template <int W>
inline __attribute__((always_inline)) void lanes(Leaf& f, const Turn& t1, const double* x) {
  typedef double VD __attribute__((vector_size(8 * W)));
  const std::size_t row = std::size_t(f.npad);
  const int nm = int(t1.moves.size()), nu = f.nup, np = int(f.act.size());
  const double* const pb = x + t1.ob;
  const double* const R = f.mat.data();
  double* const X = f.x.data();
  for (int j = 0; j < nm; ++j) {
    if (!f.use[std::size_t(j)]) continue;
    const double* p = x + t1.moves[j].src;
    const double a = p[0] - pb[0], b = p[1] - pb[1], c = p[2] - pb[2];
    double* q = X + 3 * std::size_t(j) * row;
    for (std::size_t v = 0; v < row; v += W) {
      VD r0, r1, r2, r3, r4, r5, r6, r7, r8;
      std::memcpy(&r0, R + v, sizeof(VD)), std::memcpy(&r1, R + row + v, sizeof(VD));
      std::memcpy(&r2, R + 2 * row + v, sizeof(VD)), std::memcpy(&r3, R + 3 * row + v, sizeof(VD));
      std::memcpy(&r4, R + 4 * row + v, sizeof(VD)), std::memcpy(&r5, R + 5 * row + v, sizeof(VD));
      std::memcpy(&r6, R + 6 * row + v, sizeof(VD)), std::memcpy(&r7, R + 7 * row + v, sizeof(VD));
      std::memcpy(&r8, R + 8 * row + v, sizeof(VD));
      const VD q0 = pb[0] + r0 * a + r1 * b + r2 * c;
      const VD q1 = pb[1] + r3 * a + r4 * b + r5 * c;
      const VD q2 = pb[2] + r6 * a + r7 * b + r8 * c;
      std::memcpy(q + v, &q0, sizeof(VD));
      std::memcpy(q + row + v, &q1, sizeof(VD));
      std::memcpy(q + 2 * row + v, &q2, sizeof(VD));
    }
  }
  std::fill(f.bad.begin(), f.bad.end(), 0);
  for (std::size_t v = 0; v < row; v += W) {
    violations<W, true>(f, 0, nu, v);
    violations<W, false>(f, nu, np, v);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void lanes4(Leaf& f, const Turn& t1, const double* x) { lanes<4>(f, t1, x); }
const bool kAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#else
void lanes4(Leaf& f, const Turn& t1, const double* x) { lanes<2>(f, t1, x); }
const bool kAvx2 = false;
#endif
void lanes2(Leaf& f, const Turn& t1, const double* x) { lanes<2>(f, t1, x); }

// The innermost level from its current counter to its last value; false when
// the user ends the search.
bool leaf(Search& s, Plan& P) {
  auto& g = griddata;
  Leaf& f = P.leaf;
  const Turn& t1 = P.turn[1];
  const Tests& ts = P.test[1];
  const double* x = s.xfrag.data();
  const int nv = int(s.nv[1]);
  const std::size_t row = std::size_t(f.npad);
  if (!t1.fixed) {
    double u[3];
    unitaxis(x + t1.oa, x + t1.ob, u);
    leafmats(f, t1, u, nv);
  }
  for (const Move& m : f.fixed)
    for (int c = 0; c < 3; ++c) std::fill_n(&f.x[(m.dst + c) * row], row, x[m.src + c]);
  cull(f, t1, ts.nu, x);
  (kAvx2 && grilanes != 2 ? lanes4 : lanes2)(f, t1, x);
  const double tfcut = s.tfcut;
  // Only a value at most tfcut is accepted: one that is not a number never.
  // Accepted conformations are counted here and passed on before the
  // interrupt's counter lines and at the end.
  int n = 0;
  double lo = g.ftfmin, hi = g.ftfmax;
  const auto flush = [&] {
    g.nconf += n, g.ftfmin = lo, g.ftfmax = hi;
    n = 0;
  };
  bool* hit = &s.hit(1, g.ifdord(1));
  const double* tg = &s.tfgrid(1, 1);
  const double above = s.tfpart(2);
  for (int ic = s.icount(1); ic <= nv; ++ic) {
    ++grinodes;
    double tf = above + tg[ic - 1];
    if (havint()) {
      s.icount(1) = ic, s.tfpart(1) = tf;
      flush();
      if (!s.interrupted()) return false;
    }
    if (!(tf <= tfcut)) continue;
    bool lost = false;
    for (int w = 0; w < f.nw && !lost; ++w) {
      // The violated pairs in their order.
      for (auto b = static_cast<unsigned long long>(f.bad[w * row + std::size_t(ic - 1)]); b && !lost;
           b &= b - 1) {
        const int i = 64 * w + std::countr_zero(b);
        const double d2 = leafdist2(f, f.pairs[std::size_t(i)], std::size_t(ic - 1));
        lost = violated(ts.pairs[std::size_t(i)], d2, i >= ts.nl, tfcut, tf);
      }
    }
    if (!(tf <= tfcut)) continue;
    ++n, lo = std::min(lo, tf), hi = std::max(hi, tf);
    hit[ic - 1] = true;
  }
  s.icount(1) = nv;
  const bool any = n > 0;
  flush();
  if (any)
    for (int m = 2; m <= g.nfl; ++m)
      for (int k = s.idep(1, m); k <= s.idep(2, m); ++k) s.hit(s.icount(m), g.ifdord(k)) = true;
  return true;
}

// Runs the enumeration of one swap combination; false when stopped.
bool enumerate(Search& s, Plan& P, double t0) {
  auto& g = griddata;
  const int nfl = g.nfl;
  const double tfcut = s.tfcut;
  double* x = s.xfrag.data();
  for (int l = 1; l < nfl; ++l) s.icount(l) = int(s.nv[l]);
  if (nfl >= 1) s.icount(nfl) = 0;
  s.tfpart(nfl + 1) = 0.0;
  const int tlev = std::min(nfl, 4);
  const double tot = s.total();
  // The time is read when a high level moves on and also every kNodes nodes,
  // since the inner levels alone may hold billions of nodes.
  constexpr long long kNodes = 1LL << 16;
  long long due = grinodes + kNodes;
  for (;;) {
    int L = 1;
    while (L <= nfl && s.icount(L) >= s.nv[L]) ++L;
    if (L > nfl) return true;
    if ((L >= tlev || grinodes >= due) && g.gritim > 0.0) {
      due = grinodes + kNodes;
      double e = timnow() - t0;
      if (e > 0.05 * g.gritim) {
        double f = s.tested() / tot;
        if (e > g.gritim * std::sqrt(f)) {
          wrnmsg("Grid search stopped: " + realf(e, 0, 1) + " s CPU time for " +
                 realf(100.0 * f, 0, 1) + "%" + " of grid search.");
          return false;
        }
      }
    }
    s.icount(L) += 1;
    int l = L;
    for (;;) {
      if (l == 1 && P.leaf.on) {
        if (!leaf(s, P)) return false;
        break;
      }
      const int ic = s.icount(l);
      ++grinodes;
      double tp = s.tfpart(l + 1) + s.tfgrid(ic, l);
      s.tfpart(l) = tp;
      if (havint() && !s.interrupted()) return false;
      if (!(tp <= tfcut)) break;
      for (int k = s.idep(2, l); k >= s.idep(1, l); --k) turnto(P.turn[k], ic, x);
      if (l < nfl) {
        addpairs(P.test[l], x, tfcut, s.tfpart(l));
        if (!(s.tfpart(l) <= tfcut)) break;
      }
      if (l > 1) {
        --l;
        s.icount(l) = 1;
        continue;
      }
      accept(s.tfpart(1));
      // The grid points of the packed values are marked once per combination.
      for (int m = 1; m <= nfl; ++m)
        for (int k = s.idep(1, m); k <= s.idep(2, m); ++k) s.hit(s.icount(m), g.ifdord(k)) = true;
      break;
    }
  }
}

// Runs every swap combination; false when the search ends without a result.
bool combinations(Search& s, bool test) {
  auto& d = telvadata;
  auto& g = griddata;
  const double step = 2.0 * M_PI / g.ngstep;
  int npair = 0;
  spairs(s.ipair, npair);
  // More than 30 pairs would overflow the combination count: refuse the search.
  const bool toomany = npair > 30;
  const long long ncomb = toomany ? 1 : 1LL << npair;
  for (long long c = 0; c < ncomb; ++c) {
    for (int a = 1; a <= d.na; ++a)
      for (int x = 1; x <= 3; ++x) s.xref(x, a) = d.coo(x, a);
    for (int k = 1; k <= npair; ++k) {
      if (!((c >> (k - 1)) & 1)) continue;
      int a = s.ipair(k), p = d.iap(a);
      for (int x = 1; x <= 3; ++x) std::swap(s.xref(x, a), s.xref(x, p));
    }
    if (!dihgrd(step, s.tfcut, s.xref, s.xfrag, s.idep, s.lupl, s.llol, s.lvdw, s.nval,
                s.angval, s.anggrd, s.tfgrid, s.iord))
      return false;
    sortdi(s.lupl, s.llol, s.lvdw, s.iord, s.idep);
    for (int l = 1; l <= g.nfl; ++l) s.nv[l] = s.nval(g.ifdord(s.idep(1, l)));
    double tot = s.total();
    if (toomany) tot *= std::pow(2.0, npair);
    if (test || toomany || tot > g.gripts) {
      wrnmsg("Grid search not started, " + reale(tot, 0, 3) + " steps expected.");
      return false;
    }
    int empty = 0;
    for (int t = 1; t <= g.nfd && !empty; ++t)
      if (s.nval(t) == 0) empty = t;
    if (empty) {
      int u = g.ifd(empty), r = d.idr(u);
      putlin(3, "No allowed conformations for " + d.dnam(u) + " of " + d.rnam(r) + " " +
                    intp(d.ir(r)) + ".");
      continue;
    }
    s.hit.fill(false);
    Plan plan;
    makeplan(plan, s);
    if (!enumerate(s, plan, timnow())) return false;
    for (int t = 1; t <= g.nfd; ++t)
      for (int i = 1; i <= s.nval(t); ++i) {
        if (!s.hit(i, t)) continue;
        const double a = s.angval(i, t);
        for (int j = 1; j <= g.ngstep; ++j)
          if (std::fabs(a - s.anggrd(j, t)) < 0.001) s.ifound(j, t) = true;
      }
  }
  return true;
}

}  // namespace

void grisea(double tfcut, bool test) {
  auto& d = telvadata;
  auto& g = griddata;
  grifrp();
  std::vector<double> dsave(std::size_t(d.ndfree) + 1);
  for (int k = 1; k <= d.ndfree; ++k) dsave[k] = d.dval(k), d.dval(k) = 0.0;
  gener();
  const auto restore = [&] {
    for (int k = 1; k <= d.ndfree; ++k) d.dval(k) = dsave[k];
    gener();
  };
  for (int r = 1; r <= d.nvdw; ++r) {
    double b = d.bound(r);
    // A ring closure or link is met somewhere between grid points: its
    // bounds widen by what the torsions that change it can move it across
    // half a grid step.
    if (std::size_t(r) < g.closure.size() && g.closure[std::size_t(r)]) {
      const double m = g.ndcod(r) * kClsReach * M_PI / g.ngstep;
      b = r <= d.nupl ? b + m : std::max(0.0, b - m);
    }
    if (tfcut <= 0.0)
      b = std::max(0.0, r <= d.nupl ? b + g.soft[0] : r <= d.nlol ? b - g.soft[1] : b - g.soft[2]);
    d.bound2(r) = b * b;
  }
  Search s;
  s.tfcut = tfcut;
  // Dependences that form no levels leave torsions out of the order: no
  // search, the allowed sets stay as they are.
  if (!sortdd(s.idep)) {
    g.nconf = -1;
    restore();
    return;
  }
  const int nfd = g.nfd, nfl = g.nfl, ns = g.ngstep;
  s.lupl.allocb(0, nfl), s.llol.allocb(0, nfl), s.lvdw.allocb(0, nfl);
  s.iord.alloc(std::max(d.nvdw, 1));
  s.nval.alloc(std::max(nfd, 1)), s.icount.alloc(std::max(nfl, 1));
  s.ipair.alloc(std::max(g.nfa, 1));
  s.xref.alloc(3, std::max(d.na, 1));
  s.xfrag.alloc(3, std::max(g.nfa, 1), nfd + 1);
  s.angval.alloc(ns, std::max(nfd, 1)), s.anggrd.alloc(ns, std::max(nfd, 1));
  s.tfgrid.alloc(ns, std::max(nfl, 1));
  s.tfpart.alloc(nfl + 1);
  s.ifound.alloc(ns, std::max(nfd, 1));
  s.ifound.fill(false);
  s.hit.alloc(ns, std::max(nfd, 1));
  s.nv.assign(std::size_t(nfl) + 1, 0.0);
  g.ftfmin = 1e20, g.ftfmax = 0.0, g.nconf = 0;
  grinodes = 0;

  if (combinations(s, test)) {
    putlin(2, "Allowed conformations: " + intp(g.nconf));
    if (g.nconf > 0 && tfcut > 0.0) putlin(2, "Minimal target function value: " + realf(g.ftfmin, 0, 4));
    if (g.nconf == 0) {
      for (int t = 1; t <= nfd; ++t)
        for (int j = 1; j <= kGridN; ++j) g.allow(j, g.ifd(t)) = false;
    } else {
      const double* tmem = gridangles();
      for (int t = 1; t <= nfd; ++t)
        grtogr(s.anggrd.col(t), s.ifound.col(t), ns, kGridH, 0.5 * (2.0 * M_PI / ns), 1, tmem,
               g.allow.col(g.ifd(t)), kGridN);
    }
  } else {
    g.nconf = -1;
  }
  restore();
}
