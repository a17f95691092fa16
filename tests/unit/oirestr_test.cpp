// Unit tests of the orientation-independent RDC restraints and the penalty of
// the vector-angle term: angle ranges against brute force over random tensor
// frames, the combination table, slot counting, ranking and selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "model/telvadata.h"
#include "orientation/oirestr.h"
#include "orientation/oridata.h"
#include "orientation/vapterm.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
auto& O = ori_data;
auto& T = telvadata;

// Normalised coupling of unit vector v in the tensor frame: (3z^2 - 1) + 1.5 R (x^2 - y^2).
double coupling(const double v[3], double R) { return 3 * v[2] * v[2] - 1 + 1.5 * R * (v[0] * v[0] - v[1] * v[1]); }

double angle(const double a[3], const double b[3]) {
  double c = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  return std::acos(std::clamp(c, -1.0, 1.0));
}

// Distance of theta to the allowed ranges (0 inside).
double outside(double theta, const double r[4]) {
  double d = std::max({r[0] - theta, theta - r[1], 0.0});
  if (r[2] != ori_oi::kNoBound) d = std::min(d, std::max({r[2] - theta, theta - r[3], 0.0}));
  return d;
}

void random_unit(std::mt19937& g, double v[3]) {
  std::normal_distribution<double> n(0.0, 1.0);
  double s = 0.0;
  for (int k = 0; k < 3; ++k) v[k] = n(g), s += v[k] * v[k];
  for (int k = 0; k < 3; ++k) v[k] /= std::sqrt(s);
}

// Random proper rotation (rows are the tensor axes in the molecular frame).
void random_frame(std::mt19937& g, double rot[3][3]) {
  double a[3], b[3];
  random_unit(g, a);
  random_unit(g, b);
  double d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  for (int k = 0; k < 3; ++k) b[k] -= d * a[k];
  double s = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
  for (int k = 0; k < 3; ++k) b[k] /= s;
  double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  for (int k = 0; k < 3; ++k) rot[0][k] = a[k], rot[1][k] = b[k], rot[2][k] = c[k];
}

// Unit vectors of the tensor frame whose normalised coupling is d.
std::vector<std::array<double, 3>> level_set(double d, double R, int n) {
  std::vector<std::array<double, 3>> out;
  double eta = 1.5 * R;
  for (int i = 0; i < n; ++i) {
    double phi = 2 * kPi * i / n, c2 = std::cos(2 * phi);
    double z2 = (d + 1 - eta * c2) / (3 - eta * c2);
    if (z2 < 0 || z2 > 1) continue;
    double z = std::sqrt(z2), r = std::sqrt(1 - z2);
    out.push_back({r * std::cos(phi), r * std::sin(phi), z});
    out.push_back({r * std::cos(phi), r * std::sin(phi), -z});
  }
  return out;
}

TEST(OiAngles, ContainRandomPairsInRandomFrames) {
  std::mt19937 g(7);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int trial = 0; trial < 2000; ++trial) {
    double R = 0.67 * u(g), Da = 5.0 + 20.0 * u(g), rot[3][3], m1[3], m2[3], t1[3], t2[3];
    random_frame(g, rot);
    random_unit(g, m1);
    random_unit(g, m2);
    for (int k = 0; k < 3; ++k) {
      t1[k] = rot[k][0] * m1[0] + rot[k][1] * m1[1] + rot[k][2] * m1[2];
      t2[k] = rot[k][0] * m2[0] + rot[k][1] * m2[1] + rot[k][2] * m2[2];
    }
    // Stored as the file gives them: norm_value = D / Dmax, axial = Da / hn_max.
    double v1 = Da * coupling(t1, R), v2 = Da * coupling(t2, R), r[4];
    ori_oi::calculateoiangles(v1, v2, Da, R, r);
    if (r[0] == ori_oi::kNoBound) continue;
    EXPECT_LT(outside(angle(m1, m2), r), 1e-9) << "trial " << trial;
  }
}

TEST(OiAngles, BoundsAreReachedOnTheLevelSets) {
  std::mt19937 g(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int trial = 0; trial < 25; ++trial) {
    double R = 0.05 + 0.6 * u(g), eta = 1.5 * R;
    double d1 = -1 - eta + (3 + eta) * u(g), d2 = -1 - eta + (3 + eta) * u(g), r[4];
    ori_oi::calculateoiangles(d1, d2, 1.0, R, r);
    auto A = level_set(d1, R, 720), B = level_set(d2, R, 720);
    double lo = kPi, hi = 0.0, worst = 0.0;
    for (const auto& a : A)
      for (const auto& b : B) {
        double th = angle(a.data(), b.data());
        lo = std::min(lo, th), hi = std::max(hi, th);
        worst = std::max(worst, outside(th, r));
      }
    double top = r[2] == ori_oi::kNoBound ? r[1] : r[3];
    EXPECT_LT(worst, 1e-9);
    EXPECT_NEAR(lo, r[0], 2e-2) << "R " << R << " d " << d1 << " " << d2;
    EXPECT_NEAR(hi, top, 2e-2);
  }
}

TEST(OiAngles, ClassesAndClamps) {
  double r[4];
  // Different classes: one range symmetric about pi/2.
  ori_oi::calculateoiangles(1.5, -1.2, 1.0, 0.3, r);
  EXPECT_EQ(r[2], ori_oi::kNoBound);
  EXPECT_NEAR(r[0] + r[1], kPi, 1e-12);
  // Same class: two ranges mirrored about pi/2.
  ori_oi::calculateoiangles(1.9, 1.6, 1.0, 0.2, r);
  ASSERT_NE(r[2], ori_oi::kNoBound);
  EXPECT_NEAR(r[0] + r[3], kPi, 1e-12);
  EXPECT_NEAR(r[1] + r[2], kPi, 1e-12);
  // Values beyond 2 count as 2, below -1 - 1.5R as -1 - 1.5R.
  double s[4];
  ori_oi::calculateoiangles(7.0, 1.6, 1.0, 0.2, r);
  ori_oi::calculateoiangles(2.0, 1.6, 1.0, 0.2, s);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(r[k], s[k]);
  ori_oi::calculateoiangles(-5.0, 1.0, 1.0, 0.2, r);
  ori_oi::calculateoiangles(-1.3, 1.0, 1.0, 0.2, s);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(r[k], s[k]);
  // Both at the top (parallel or antiparallel to z): c >= 1 gives [0, t1]
  // and its mirror [pi - t1, pi].
  ori_oi::calculateoiangles(2.0, 2.0, 1.0, 0.0, r);
  EXPECT_EQ(r[0], 0.0);
  EXPECT_NEAR(r[1], 0.0, 1e-7);
  EXPECT_NEAR(r[2], kPi - r[1], 1e-15);
  EXPECT_EQ(r[3], kPi);
  // Both in the plane of an axially symmetric tensor: no restraint.
  ori_oi::calculateoiangles(-3.0, -2.0, 1.0, 0.0, r);
  EXPECT_EQ(r[0], ori_oi::kNoBound);
}

TEST(OiAngles, MergeOverlappingRanges) {
  double r[4] = {0.2, 1.7, 1.4, 2.9};
  EXPECT_NEAR(ori_oi::mergeranges(r), 2.7, 1e-15);
  EXPECT_EQ(r[0], 0.2);
  EXPECT_EQ(r[1], 2.9);
  EXPECT_EQ(r[2], ori_oi::kNoBound);
  double s[4] = {0.2, 1.0, 2.0, 2.9};
  EXPECT_NEAR(ori_oi::mergeranges(s), 1.7, 1e-15);
  EXPECT_EQ(s[2], 2.0);
}

oi_record ranged(double lo1, double hi1, double lo2 = ori_oi::kNoBound, double hi2 = ori_oi::kNoBound) {
  oi_record m;
  m.angle_ranges(1) = lo1, m.angle_ranges(2) = hi1, m.angle_ranges(3) = lo2, m.angle_ranges(4) = hi2;
  m.width = hi1 - lo1 + (lo2 == ori_oi::kNoBound ? 0.0 : hi2 - lo2);
  return m;
}

TEST(OiCombine, Table) {
  const double N = ori_oi::kNoBound;
  struct Case {
    oi_record m;
    double lo1, lo2, hi1, hi2;  // the argument order of combineoi
    double want[4], width;
    int dropped;
  } cases[] = {
      // single with single: the intersection sets the width only
      {ranged(0.5, 2.6), 0.8, N, 2.3, N, {0.5, 2.6, N, N}, 1.5, 0},
      // double with double: both intersections
      {ranged(0.2, 1.0, 2.1, 2.9), 0.4, 2.0, 1.2, 2.7, {0.4, 1.0, 2.1, 2.7}, 1.2, 0},
      // single old, double new
      {ranged(0.5, 2.6), 0.3, 2.2, 0.9, 2.8, {0.5, 0.9, 2.2, 2.6}, 0.8, 0},
      // double old, single new
      {ranged(0.3, 0.9, 2.2, 2.8), 0.5, N, 2.6, N, {0.5, 0.9, 2.2, 2.6}, 0.8, 0},
      // a new double whose ranges overlap is merged first: [0.4, 2.7] with [0.5, 2.6]
      {ranged(0.5, 2.6), 0.4, 1.5, 1.7, 2.7, {0.5, 2.6, N, N}, 2.1, 0},
      // only the first interval left: width only, the ranges stay
      {ranged(0.2, 1.0, 2.1, 2.9), 0.4, 3.0, 1.2, 3.1, {0.2, 1.0, 2.1, 2.9}, 0.6, 0},
      // only the second interval left
      {ranged(0.2, 1.0, 2.1, 2.9), 1.1, 2.0, 1.2, 2.7, {0.2, 1.0, 2.1, 2.9}, 0.6, 0},
      // nothing left
      {ranged(0.2, 1.0, 2.1, 2.9), 1.1, 3.0, 1.2, 3.1, {0.2, 1.0, 2.1, 2.9}, 1.6, 1},
      {ranged(0.5, 1.0), 1.2, N, 2.0, N, {0.5, 1.0, N, N}, 0.5, 1},
  };
  for (Case& c : cases) {
    ori_oi::combineranges(c.m, c.lo1, c.lo2, c.hi1, c.hi2);
    for (int k = 1; k <= 4; ++k) EXPECT_NEAR(c.m.angle_ranges(k), c.want[k - 1], 1e-12) << &c - cases;
    EXPECT_NEAR(c.m.width, c.width, 1e-12) << &c - cases;
    EXPECT_EQ(c.m.dropped, c.dropped) << &c - cases;
  }
}

// RDC records of the given orientations and types; values spread so that
// every restraint gets its own width.
void records(const std::vector<int>& ori, const std::vector<int>& type, int norient, int ntypes) {
  O = OriData();
  ori_oi::full_dipoles.release();
  int n = int(ori.size());
  O.rdc_in.alloc(n);
  O.n_rdc = n;
  O.rdc_ori.alloc(norient);
  O.n_orientations = norient;
  for (int o = 1; o <= norient; ++o) O.rdc_ori(o).axial = 1.0, O.rdc_ori(o).rhombic = 0.3;
  O.dtypes.alloc(ntypes);
  O.n_dtypes = ntypes;
  for (int i = 1; i <= n; ++i) {
    rdc_record& r = O.rdc_in(i);
    r.iori = ori[i - 1], r.itype = type[i - 1];
    r.iat(1) = 2 * i - 1, r.iat(2) = 2 * i;
    r.norm_value = -1.2 + 3.0 * i / (n + 1) + 0.01 * i * i / n;
    r.norm_tol = 0.1, r.weight = 1.0 + i;
    ++O.rdc_ori(r.iori).nrdc;
  }
}

TEST(OiCount, Modes) {
  // One orientation: 5 RDCs of type 1, 3 of type 2.
  records({1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 2, 2, 2}, 1, 2);
  EXPECT_EQ(ori_oi::getnooirestraints(1), 28);
  EXPECT_EQ(ori_oi::getnooirestraints(0), 10 + 3);
  EXPECT_EQ(ori_oi::nodipoles(1, 2), 3);
  // Two orientations: (3 of type 1, 1 of type 2) and (2 of type 1, 2 of type 2).
  records({1, 1, 1, 1, 2, 2, 2, 2}, {1, 1, 2, 1, 1, 2, 2, 1}, 2, 2);
  EXPECT_EQ(ori_oi::getnooirestraints(0), 3 + 0 + 1 + 1);
  EXPECT_EQ(ori_oi::getnooirestraints(1), 6 + 6);
  // No dipole type: nothing in mode 0.
  O.n_orientations = 1;
  O.n_dtypes = 0;
  EXPECT_EQ(ori_oi::getnooirestraints(0), 0);
  DArr<int> list;
  int n = 0;
  ori_oi::selectorientation(2, list, n);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(list(1), 5);
  EXPECT_EQ(list(4), 8);
}

TEST(OiCount, PairsBeyondTheIntProduct) {
  // All pairs of one orientation: 50000 * 49999 / 2 fits an int although the
  // product does not; a count beyond INT_MAX stays at INT_MAX.
  O.n_orientations = 1;
  const struct { int rdcs, want; } cases[] = {{46342, 1073767311}, {50000, 1249975000}, {70000, 2147483647}};
  for (const auto& c : cases) {
    O.n_rdc = c.rdcs;
    EXPECT_EQ(ori_oi::getnooirestraints(1), c.want) << c.rdcs;
  }
  O.n_rdc = 0;
}

TEST(OiReduce, KeepsTheNarrowest) {
  ori_oi::initializedipoles(10);
  for (int m = 1; m <= 10; ++m) ori_oi::full_dipoles(m).width = 0.1 * m, ori_oi::full_dipoles(m).iori = 1;
  O.rdc_ori.alloc(1);
  O.n_orientations = 1;
  ori_oi::reduceoirestraints(40.0);
  EXPECT_EQ(O.n_oi_rdc, 4);
  EXPECT_EQ(O.rdc_ori(1).noi, 4);
  EXPECT_DOUBLE_EQ(O.oi_dip(4).width, 0.4);
  ori_oi::reduceoirestraints(5.0);
  EXPECT_EQ(O.n_oi_rdc, 0);
  ori_oi::reduceoirestraints(100.0);
  EXPECT_EQ(O.n_oi_rdc, 10);
  // Percentages far outside 0..100 keep all or none.
  ori_oi::reduceoirestraints(1e12);
  EXPECT_EQ(O.n_oi_rdc, 10);
  ori_oi::reduceoirestraints(-1e12);
  EXPECT_EQ(O.n_oi_rdc, 0);
}

TEST(OiGenerate, RanksPairsOfOneTypeAndKeepsThePercentage) {
  T = Telvadata();
  T.oip_max = 40.0, T.oip_min = 5.0, T.oip_end = 0.9;
  records({1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 2, 2}, 1, 2);
  ori_oi::calculateoirestraints();
  EXPECT_EQ(O.first_rdc_round, 0);
  ASSERT_EQ(ori_oi::full_dipoles.extent(), 6 + 1);
  for (int m = 2; m <= 7; ++m) EXPECT_LE(ori_oi::full_dipoles(m - 1).width, ori_oi::full_dipoles(m).width);
  EXPECT_EQ(O.n_oi_rdc, 2);  // trunc(7 * 0.4)
  EXPECT_EQ(O.rdc_ori(1).noi, 2);
  const oi_record& m = O.oi_dip(1);
  int i = m.rdcs(1), j = m.rdcs(2);
  EXPECT_LT(i, j);
  EXPECT_EQ(O.rdc_in(i).itype, O.rdc_in(j).itype);
  EXPECT_DOUBLE_EQ(m.weight, std::sqrt((1.0 + i) * (1.0 + j)));
  EXPECT_EQ(m.vec_atoms(1), 2 * i - 1);
  EXPECT_EQ(m.vec_atoms(4), 2 * j);
  // Across types with cross_oi_rdc; scaling starts at the minimum percentage.
  T.cross_dip = 1, T.oip_scaling = 1;
  ori_oi::calculateoirestraints();
  EXPECT_EQ(ori_oi::full_dipoles.extent(), 15);
  EXPECT_EQ(O.n_oi_rdc, 0);  // trunc(15 * 0.05)
}

TEST(OiGenerate, CombinesAlignments) {
  T = Telvadata();
  T.oip_max = 100.0, T.combine_oi = 1;
  records({1, 1, 2, 2}, {1, 1, 1, 1}, 2, 1);
  // Orientation 2 holds the same two vectors as orientation 1.
  for (int k = 1; k <= 2; ++k) O.rdc_in(k + 2).iat = O.rdc_in(k).iat;
  O.rdc_in(3).norm_value = 1.9, O.rdc_in(4).norm_value = -1.4;
  ori_oi::calculateoirestraints();
  ASSERT_EQ(O.n_oi_rdc, 1);
  double a[4], b[4];
  ori_oi::calculateoiangles(O.rdc_in(1).norm_value, O.rdc_in(2).norm_value, 1.0, 0.3, a);
  ori_oi::calculateoiangles(1.9, -1.4, 1.0, 0.3, b);
  ori_oi::mergeranges(a);
  ori_oi::mergeranges(b);
  // Two single ranges: the intersection sets the ranking width, the
  // restraint keeps the ranges of the first alignment.
  EXPECT_DOUBLE_EQ(O.oi_dip(1).angle_ranges(1), a[0]);
  EXPECT_DOUBLE_EQ(O.oi_dip(1).angle_ranges(2), a[1]);
  EXPECT_DOUBLE_EQ(O.oi_dip(1).width, std::min(a[1], b[1]) - std::max(a[0], b[0]));
  // Ranges that do not intersect drop the pair.
  O.rdc_in(3).norm_value = 2.0, O.rdc_in(4).norm_value = 2.0;
  O.rdc_in(1).norm_value = 2.0, O.rdc_in(2).norm_value = -1.45;
  ori_oi::calculateoirestraints();
  EXPECT_EQ(O.n_oi_rdc, 0);
}

TEST(OiGenerate, FewerThanTwoRdcsGiveNone) {
  T = Telvadata();
  T.oip_max = 100.0;
  records({1, 2}, {1, 1}, 2, 1);
  ori_oi::calculateoirestraints();
  EXPECT_EQ(O.n_oi_rdc, 0);
  EXPECT_EQ(ori_oi::full_dipoles.extent(), 0);
}

TEST(VectorAngle, ParallelAndAntiparallel) {
  const double a[3] = {1.0, 2.0, 3.0}, b[3] = {2.0, 4.0, 6.0}, c[3] = {-1.0, -2.0, -3.0};
  EXPECT_NEAR(ori_viol::vectorangle(a, b), 0.0, 1e-7);
  EXPECT_NEAR(ori_viol::vectorangle(a, c), kPi, 1e-7);
  const double x[3] = {1.0, 0.0, 0.0}, y[3] = {0.0, 0.0, 5.0};
  EXPECT_DOUBLE_EQ(ori_viol::vectorangle(x, y), kPi / 2);
}

TEST(VectorAngle, RestraintVectorsFromCoordinates) {
  T = Telvadata();
  T.na = 6;
  T.coo.allocb(1, 3, 0, 6);
  T.ias.alloc(6);
  const double x[6][3] = {{0.1, 0.2, 0.3}, {0, 0, 0}, {1.3, 1.6, 1.9}, {1, 1, 1}, {-0.3, -0.6, -0.9}, {0, 0, 0}};
  for (int a = 1; a <= 6; ++a) {
    T.ias(a) = a;
    for (int m = 1; m <= 3; ++m) T.coo(m, a) = x[a - 1][m - 1];
  }
  oi_record r;
  r.vec_atoms(1) = 1, r.vec_atoms(2) = 2, r.vec_atoms(3) = 3, r.vec_atoms(4) = 4;
  EXPECT_NEAR(ori_viol::rdc_oi_angle(r), 0.0, 1e-7);
  r.vec_atoms(3) = 5, r.vec_atoms(4) = 6;
  EXPECT_NEAR(ori_viol::rdc_oi_angle(r), kPi, 1e-7);
  // The atom map is followed: atom 3 stands for atom 5.
  T.ias(3) = 5;
  r.vec_atoms(3) = 3, r.vec_atoms(4) = 6;
  EXPECT_NEAR(ori_viol::rdc_oi_angle(r), kPi, 1e-7);
}

TEST(VectorAnglePenalty, GapMiddleEdgesAndOuterBounds) {
  const double k1 = 400.0, k2 = 100.0, w = 0.001;
  oi_record two = ranged(0.5, 1.0, 2.0, 2.6);
  double e = 0.0, dev = 0.0;
  int kind = -1;
  ori_viol::oi_penalty(1.5, two, k1, k2, w, e, dev, kind);
  EXPECT_EQ(kind, 2);
  EXPECT_NEAR(e, k2 * w, 1e-15);
  EXPECT_NEAR(dev, 0.0, 1e-15);
  ori_viol::oi_penalty(1.0 + 1e-9, two, k1, k2, w, e, dev, kind);
  EXPECT_EQ(kind, 2);
  EXPECT_LT(e, 1e-12);
  ori_viol::oi_penalty(2.0 - 1e-9, two, k1, k2, w, e, dev, kind);
  EXPECT_LT(e, 1e-12);
  // Exactly at a bound: no penalty.
  for (double th : {0.5, 1.0, 2.0, 2.6}) {
    ori_viol::oi_penalty(th, two, k1, k2, w, e, dev, kind);
    EXPECT_EQ(e, 0.0) << th;
    EXPECT_EQ(kind, 0);
  }
  ori_viol::oi_penalty(0.3, two, k1, k2, w, e, dev, kind);
  EXPECT_EQ(kind, 1);
  EXPECT_NEAR(dev, -0.2, 1e-15);
  EXPECT_NEAR(e, k1 * 0.04 * w, 1e-15);
  ori_viol::oi_penalty(2.9, two, k1, k2, w, e, dev, kind);
  EXPECT_NEAR(dev, 0.3, 1e-15);
  // Single range: kind 1 inside and out.
  oi_record one = ranged(0.7, 2.4);
  ori_viol::oi_penalty(1.5, one, k1, k2, w, e, dev, kind);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(e, 0.0);
  ori_viol::oi_penalty(kPi, one, k1, k2, w, e, dev, kind);
  EXPECT_NEAR(e, k1 * std::pow(kPi - 2.4, 2) * w, 1e-15);
  // No weight, no penalty.
  ori_viol::oi_penalty(1.5, two, k1, k2, 0.0, e, dev, kind);
  EXPECT_EQ(e, 0.0);
}

}  // namespace
