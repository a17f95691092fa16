// The kinematics of linker torsions: turns about a path of axes, their
// derivatives, the fit that reaches a target, and the agreement with the
// coordinates that the molecule's own generation gives.
#include "files/junction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "libfixture.h"
#include "mervol/textutil.h"
#include "model/molecule.h"

namespace {

using junction::Axis;
using junction::Probe;
using junction::V3;

V3 unit(V3 v) {
  double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return {v[0] / n, v[1] / n, v[2] / n};
}

double gap(const V3& a, const V3& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// An arm of m axes: each axis's point some Angstrom further on, in random
// directions, and points below the last one.
std::vector<Axis> arm(std::mt19937& rng, int m) {
  std::normal_distribution<double> g(0.0, 1.0);
  std::vector<Axis> ax;
  V3 o{0, 0, 0};
  for (int k = 0; k < m; ++k) {
    V3 step = unit({g(rng), g(rng), g(rng)});
    double len = k % 3 == 1 ? 8.0 : 1.5;
    o = {o[0] + len * step[0], o[1] + len * step[1], o[2] + len * step[2]};
    ax.push_back({o, unit({g(rng), g(rng), g(rng)})});
  }
  return ax;
}

TEST(Junction, OneTurnByHand) {
  // A quarter turn about the z axis through (1, 0, 0) takes (2, 0, 5) to (1, 1, 5).
  std::vector<Axis> ax = {{{1, 0, 0}, {0, 0, 1}}};
  V3 p = junction::moved(ax, {std::acos(0.0)}, {2, 0, 5}, 1);
  EXPECT_NEAR(p[0], 1.0, 1e-12);
  EXPECT_NEAR(p[1], 1.0, 1e-12);
  EXPECT_NEAR(p[2], 5.0, 1e-12);
  // A point above the axis (depth 0) does not move.
  EXPECT_NEAR(junction::moved(ax, {1.0}, {2, 0, 5}, 0)[0], 2.0, 1e-15);
}

TEST(Junction, DerivativesAgreeWithFiniteDifferences) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-3.0, 3.0);
  for (int trial = 0; trial < 5; ++trial) {
    std::vector<Axis> ax = arm(rng, 7);
    std::vector<double> d(7);
    for (double& v : d) v = u(rng);
    V3 p{u(rng) + 20, u(rng), u(rng)};
    for (int depth : {3, 7}) {
      std::vector<V3> der;
      junction::derivatives(ax, d, p, depth, der);
      for (int k = 0; k < 7; ++k) {
        const double h = 1e-6;
        std::vector<double> a = d, b = d;
        a[size_t(k)] += h, b[size_t(k)] -= h;
        V3 pa = junction::moved(ax, a, p, depth), pb = junction::moved(ax, b, p, depth);
        for (int c = 0; c < 3; ++c)
          EXPECT_NEAR(der[size_t(k)][size_t(c)], (pa[size_t(c)] - pb[size_t(c)]) / (2 * h), 1e-6)
              << "trial " << trial << " depth " << depth << " angle " << k;
      }
    }
  }
}

TEST(Junction, ReachesARandomReachableTarget) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-3.1, 3.1), c(-4.0, 4.0);
  for (int trial = 0; trial < 4; ++trial) {
    const int m = 10;
    std::vector<Axis> ax = arm(rng, m);
    std::vector<double> want(m);
    for (double& v : want) v = u(rng);
    // A rigid body below the whole arm, and one point that only the first
    // axis moves.
    std::vector<Probe> pr;
    V3 end = ax.back().o;
    for (int i = 0; i < 12; ++i) {
      V3 p{end[0] + c(rng), end[1] + c(rng), end[2] + c(rng)};
      pr.push_back({p, junction::moved(ax, want, p, m), 1.0, m});
    }
    V3 side{ax[0].o[0] + 1.0, ax[0].o[1] + 1.2, ax[0].o[2]};
    pr.push_back({side, junction::moved(ax, want, side, 1), 0.01, 1});
    std::vector<double> d;
    double cost = junction::solve(ax, pr, d, 40, 5u);
    EXPECT_LT(cost, 1e-10) << "trial " << trial;
    for (const Probe& p : pr) EXPECT_LT(gap(junction::moved(ax, d, p.p, p.depth), p.q), 1e-4);
  }
}

// The axes as the molecule's generation leaves them move the atoms of the
// chain after a linker exactly as generating with the turned angles does.
TEST(Junction, MatchesTheMoleculesGeneration) {
  standard_molecule("MET\nGLN\nILE\nPHE\nLNK\nVAL\nLYS\nTHR\nLEU");
  ASSERT_FALSE(haverr());
  Telvadata& t = telvadata;
  t.i0styp = 1;
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> u(-3.0, 3.0);
  for (int k = 1; k <= t.ndfree; ++k) t.dval(k) = u(rng);
  gencor(1);
  gener();
  int last = 0;
  for (int a = 1; a <= t.na; ++a)
    if (t.iar(a) == t.nr && textutil::trim(t.anam(a)) == "CB") last = a;
  ASSERT_GT(last, 0);
  // The angles with a linker atom above it, from the psi before the linker
  // down to the phi after.
  std::vector<int> path;
  for (int u = t.iaunit(last); u >= 1; u = t.iprev(u)) {
    bool linker = false;
    for (int m = 1; m <= 4; ++m) linker = linker || (t.ida(m, u) >= 1 && t.iael(t.ida(m, u)) >= 900);
    if (linker) path.insert(path.begin(), u);
  }
  ASSERT_EQ(path.size(), 10u);  // psi, LK1 .. LK7, omega, phi
  std::vector<Axis> ax;
  for (int j : path) ax.push_back({{t.g1(4, j), t.g2(4, j), t.g3(4, j)}, {t.g1(1, j), t.g2(1, j), t.g3(1, j)}});
  std::vector<double> d(path.size());
  for (double& v : d) v = u(rng);
  V3 before{t.coo(1, last), t.coo(2, last), t.coo(3, last)};
  V3 want = junction::moved(ax, d, before, int(path.size()));
  for (size_t k = 0; k < path.size(); ++k) t.dval(path[k]) += d[k];
  gener();
  EXPECT_LT(gap({t.coo(1, last), t.coo(2, last), t.coo(3, last)}, want), 1e-9);
}

}  // namespace
