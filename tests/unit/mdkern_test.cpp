// Dynamics kernels and small dense solvers: LU and Cholesky residuals and
// failures, accelerations at rest against the mass matrix from the kinetic
// energy, removal of overall motion, velocity scaling.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/library.h"
#include "files/sequence.h"
#include "mervol/numutil.h"
#include "mervol/sysos.h"
#include "model/hooks.h"
#include "model/molecule.h"
#include "model/spectradata.h"
#include "model/telvadata.h"
#include "mervol/linsolve.h"
#include "structure/mdkern.h"
#include "structure/target.h"
#include "libfixture.h"

namespace {

std::vector<double> randmat(int n, int seed) {
  std::vector<double> a(static_cast<std::size_t>(n * n));
  int s = -seed;
  for (double& x : a) x = ran1(s) - 0.5;
  return a;
}

TEST(LinSolve, IdentityUnchanged) {
  double a[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, b[4] = {1, -2, 3, 0.5}, d = 0;
  int indx[4];
  double c[16];
  std::copy(a, a + 16, c);
  ludcmp(c, 4, 4, indx, d);
  EXPECT_EQ(d, 1.0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(indx[i], i + 1);
  double x[4] = {1, -2, 3, 0.5};
  lubksb(c, 4, 4, indx, x);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(x[i], b[i]);
  double p[4], y[4];
  std::copy(a, a + 16, c);
  choldc(c, 4, 4, p);
  cholsl(c, 4, 4, p, b, y);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p[i], 1.0);
    EXPECT_EQ(y[i], b[i]);
  }
}

TEST(LinSolve, ResidualsSmall) {
  // Leading dimension 7 for a 6 x 6 system: the unused row must not matter.
  const int n = 6, np = 7;
  std::vector<double> r = randmat(n, 3), a(np * n, 99.0), s(np * n, 99.0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) a[j * np + i] = r[j * n + i];
  // Symmetric positive definite: R^T R + I.
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      double t = i == j ? 1.0 : 0.0;
      for (int k = 0; k < n; ++k) t += r[i * n + k] * r[j * n + k];
      s[j * np + i] = t;
    }
  double b[n] = {1, 2, -1, 0.5, 0, 3}, x[n], d;
  int indx[n];
  std::vector<double> lu = a;
  std::copy(b, b + n, x);
  ludcmp(lu.data(), n, np, indx, d);
  lubksb(lu.data(), n, np, indx, x);
  for (int i = 0; i < n; ++i) {
    double t = -b[i];
    for (int j = 0; j < n; ++j) t += a[j * np + i] * x[j];
    EXPECT_NEAR(t, 0.0, 1e-12);
  }
  std::vector<double> ch = s;
  double p[n];
  choldc(ch.data(), n, np, p);
  cholsl(ch.data(), n, np, p, b, x);
  for (int i = 0; i < n; ++i) {
    double t = -b[i];
    for (int j = 0; j < n; ++j) t += s[j * np + i] * x[j];
    EXPECT_NEAR(t, 0.0, 1e-12);
  }
}

TEST(LinSolve, SingularWithoutZeroRowGetsTinyPivot) {
  double a[4] = {1, 2, 2, 4}, d;  // rank 1, no zero row
  int indx[2];
  ludcmp(a, 2, 2, indx, d);
  EXPECT_EQ(a[3], double(1e-20f));
}

// A system that cannot be factored is reported to the caller (the dynamics
// refuses its command), with the message it keeps; also for values that are
// not numbers.
std::string failure(void (*f)()) {
  try {
    f();
  } catch (const SingularSystem& e) {
    return e.message;
  }
  return "";
}
void zerorow() {
  double a[4] = {1, 0, 2, 0}, d;  // second row all zero
  int indx[2];
  ludcmp(a, 2, 2, indx, d);
}
void nanrow() {
  double a[4] = {1, std::nan(""), 2, std::nan("")}, d;
  int indx[2];
  ludcmp(a, 2, 2, indx, d);
}
void negativelead() {
  double a[4] = {-1, 0, 0, 1}, p[2];
  choldc(a, 2, 2, p);
}
void zerominor() {
  double a[4] = {1, 1, 1, 1}, p[2];  // singular: the second pivot is 0
  choldc(a, 2, 2, p);
}

TEST(LinSolve, Failures) {
  EXPECT_EQ(failure(zerorow), "Singular matrix in ludcmp.");
  EXPECT_EQ(failure(nanrow), "Singular matrix in ludcmp.");
  EXPECT_EQ(failure(negativelead), "Cholesky decomposition failed.");
  EXPECT_EQ(failure(zerominor), "Cholesky decomposition failed.");
}

class Kernels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    modelhooks().setsvw = setsvw;
    standard_molecule("ALA LEU SER LYS PHE GLY VAL");
    ASSERT_FALSE(haverr());
  }
  void SetUp() override {
    Telvadata& t = telvadata;
    for (int k = 1; k <= t.ndfree; ++k) t.dval(k) = 0.9 * k + 0.4;
    // A turned and shifted base, so that no axis is special.
    double q[4] = {0.8, 0.3, -0.4, 0.2}, n = 0.0;
    for (double x : q) n += x * x;
    t.dval(0) = q[0] / std::sqrt(n), t.dval(-1) = q[1] / std::sqrt(n);
    t.dval(-2) = q[2] / std::sqrt(n), t.dval(-3) = q[3] / std::sqrt(n);
    t.dval(-4) = 1.5, t.dval(-5) = -2.0, t.dval(-6) = 0.7;
    gener();
    nf = t.ndfree;
  }
  // Generalised velocity of base translation u, base angular velocity w and
  // torsion rates t (t may be empty).
  static std::vector<double> motion(const double* u, const double* w, const std::vector<double>& t) {
    const Telvadata& d = telvadata;
    std::vector<double> v(std::size_t(d.ndfree + 7), 0.0);
    double q0 = d.dval(0), q[3] = {d.dval(-1), d.dval(-2), d.dval(-3)};
    double c[3] = {w[1] * q[2] - w[2] * q[1], w[2] * q[0] - w[0] * q[2], w[0] * q[1] - w[1] * q[0]};
    v[6] = -(w[0] * q[0] + w[1] * q[1] + w[2] * q[2]) / 2.0;
    for (int i = 0; i < 3; ++i) v[5 - i] = (q0 * w[i] + c[i]) / 2.0, v[2 - i] = u[i];
    for (std::size_t k = 0; k < t.size(); ++k) v[7 + k] = t[k];
    return v;
  }
  static double energy(const std::vector<double>& v) {
    veloc(v.data());
    return ekin();
  }
  int nf = 0;
};

TEST_F(Kernels, AccelAtRestIsInverseMassTimesForce) {
  ASSERT_GT(nf, 5);
  ASSERT_GT(telvadata.totmas, 0.0);
  const int n = nf + 6;
  // Basis of the generalised velocities: translation, angular velocity, torsions.
  auto basis = [&](int j) {
    double u[3] = {0, 0, 0}, w[3] = {0, 0, 0};
    std::vector<double> t(static_cast<std::size_t>(nf), 0.0);
    if (j < 3) u[j] = 1.0;
    else if (j < 6) w[j - 3] = 1.0;
    else t[static_cast<std::size_t>(j - 6)] = 1.0;
    return motion(u, w, t);
  };
  std::vector<double> E(static_cast<std::size_t>(n)), M(static_cast<std::size_t>(n * n));
  for (int i = 0; i < n; ++i) E[i] = energy(basis(i));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      if (i == j) {
        M[j * n + i] = 2.0 * E[i];
        continue;
      }
      auto a = basis(i), b = basis(j);
      for (std::size_t k = 0; k < a.size(); ++k) a[k] += b[k];
      M[j * n + i] = energy(a) - E[i] - E[j];
    }
  std::vector<double> g(static_cast<std::size_t>(nf)), f(static_cast<std::size_t>(n), 0.0);
  int s = -17;
  for (int k = 0; k < nf; ++k) g[k] = ran1(s) - 0.5, f[6 + k] = -g[k];
  std::vector<int> indx(static_cast<std::size_t>(n));
  double dd;
  ludcmp(M.data(), n, n, indx.data(), dd);
  lubksb(M.data(), n, n, indx.data(), f.data());
  std::vector<double> zero(static_cast<std::size_t>(nf + 7), 0.0), acc(static_cast<std::size_t>(nf + 7), 0.0);
  veloc(zero.data());
  accel(g.data(), zero.data(), acc.data());
  for (int k = 1; k <= nf; ++k) EXPECT_NEAR(acc[k + 6], f[5 + k], 1e-9 * (1.0 + std::fabs(f[5 + k]))) << k;
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(acc[2 - i], f[i], 1e-9);
  // Angular acceleration from the quaternion acceleration (omega = 0).
  const Telvadata& d = telvadata;
  double q0 = d.dval(0), q[3] = {d.dval(-1), d.dval(-2), d.dval(-3)};
  double a0 = acc[6], av[3] = {acc[5], acc[4], acc[3]};
  double x[3] = {q[1] * av[2] - q[2] * av[1], q[2] * av[0] - q[0] * av[2], q[0] * av[1] - q[1] * av[0]};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(2.0 * (q0 * av[i] - a0 * q[i] + x[i]), f[3 + i], 1e-9);
}

TEST_F(Kernels, NomomRemovesRigidMotion) {
  double u[3] = {0.3, -0.2, 0.5}, w[3] = {0.05, 0.1, -0.07};
  std::vector<double> none;
  auto v = motion(u, w, none);
  nomom(v.data(), "TEST");
  for (int k = 0; k < 7; ++k) EXPECT_NEAR(v[k], 0.0, 1e-10) << k - 6;
  // Torsion rates stay; afterwards no overall momentum is left.
  std::vector<double> t(static_cast<std::size_t>(nf));
  for (int k = 0; k < nf; ++k) t[k] = 0.01 * (k % 5) - 0.02;
  v = motion(u, w, t);
  nomom(v.data(), "TEST");
  for (int k = 0; k < nf; ++k) EXPECT_EQ(v[7 + k], t[k]);
  double m[6];
  moment(m);
  for (double x : m) EXPECT_NEAR(x, 0.0, 1e-8);
}

// Atom velocities of the generalised velocity v by central differences of
// the coordinates, independent of the unit velocities of the kernels.
std::vector<double> atom_velocities(const std::vector<double>& v) {
  Telvadata& d = telvadata;
  const double h = 1e-6;
  std::vector<double> x0;
  for (int k = -6; k <= d.ndfree; ++k) x0.push_back(d.dval(k));
  auto coords = [&](double s) {
    for (int k = -6; k <= d.ndfree; ++k) d.dval(k) = x0[std::size_t(k + 6)] + s * v[std::size_t(k + 6)];
    gener();
    return std::vector<double>(&d.coo(1, 1), &d.coo(1, 1) + 3 * d.na);
  };
  std::vector<double> plus = coords(h), minus = coords(-h), out(plus.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = (plus[i] - minus[i]) / (2.0 * h);
  for (int k = -6; k <= d.ndfree; ++k) d.dval(k) = x0[std::size_t(k + 6)];
  gener();
  return out;
}

// Mass model 1 (atom masses set by the user): the overall motion is removed
// with the units' real inertia. Checked against the kinetic energy alone:
// afterwards the velocities are orthogonal, in the metric of the kinetic
// energy, to each of the six rigid motions (base translation and rotation),
// which is what zero momentum means. The kinetic energy itself is first
// checked against the atoms' own velocities (base not turning, whose
// reference point is atom 0, not the frame origin).
TEST_F(Kernels, NomomMassModelOneLeavesNoMomentum) {
  Telvadata& d = telvadata;
  const int oldmod = d.masmod;
  std::vector<double> oldmass(d.amass.data(), d.amass.data() + d.na);
  d.masmod = 1;
  for (int a = 1; a <= d.na; ++a) d.amass(a) = 1.0 + (a % 7);
  inerta();
  double u[3] = {0.3, -0.2, 0.5}, w[3] = {0.05, 0.1, -0.07}, z[3] = {0, 0, 0};
  std::vector<double> t(static_cast<std::size_t>(nf));
  for (int k = 0; k < nf; ++k) t[k] = 0.01 * (k % 5) - 0.02;
  {
    auto v = motion(u, z, t);
    auto va = atom_velocities(v);
    double ek = 0.0;
    for (int a = 1; a <= d.na; ++a) {
      if (d.iaunit(a) < 0) continue;
      const double* x = &va[std::size_t(3 * (a - 1))];
      ek += 0.5 * d.amass(a) * (x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    }
    EXPECT_NEAR(energy(v), ek, 1e-6 * ek);
  }
  std::vector<double> none;
  auto v = motion(u, w, none);
  v.resize(std::size_t(nf + 7), 0.0);
  nomom(v.data(), "TEST");
  for (int k = 0; k < 7; ++k) EXPECT_NEAR(v[k], 0.0, 1e-10) << k - 6;
  v = motion(u, w, t);
  nomom(v.data(), "TEST");
  for (int k = 0; k < nf; ++k) EXPECT_EQ(v[7 + k], t[k]);
  const double e = energy(v);
  ASSERT_GT(e, 0.0);
  for (int j = 0; j < 6; ++j) {
    double uj[3] = {0, 0, 0}, wj[3] = {0, 0, 0};
    (j < 3 ? uj : wj)[j % 3] = 1.0;
    auto r = motion(uj, wj, none);
    r.resize(v.size(), 0.0);
    std::vector<double> p = v, m = v;
    for (std::size_t k = 0; k < v.size(); ++k) p[k] += r[k], m[k] -= r[k];
    double mixed = (energy(p) - energy(m)) / 4.0;
    EXPECT_NEAR(mixed, 0.0, 1e-9 * (e + energy(r))) << j;
  }
  double m6[6];
  veloc(v.data());
  moment(m6);
  for (double x : m6) EXPECT_NEAR(x, 0.0, 1e-8);
  d.masmod = oldmod;
  std::copy(oldmass.begin(), oldmass.end(), d.amass.data());
  inerta();
}

TEST_F(Kernels, ScavelQuadruplesEkin) {
  std::vector<double> v(static_cast<std::size_t>(nf + 7), 0.0);
  telvadata.iseed = 7;
  inivel(v.data());
  for (int k = 0; k < 7; ++k) EXPECT_EQ(v[k], 0.0);
  veloc(v.data());
  double e = ekin();
  ASSERT_GT(e, 0.0);
  scavel(2.0);
  EXPECT_NEAR(ekin(), 4.0 * e, 1e-12 * e);
}

}  // namespace
