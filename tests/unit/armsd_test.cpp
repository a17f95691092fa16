// Ensemble RMSD statistics on hand-made coordinate sets, checked against a
// quaternion superposition of the test's own, and the circular statistics
// of torsion angles over the selected structures in expressions.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "analysis/armsd.h"
#include "analysis/sysvars.h"
#include "mervol/expr.h"
#include "mervol/mervoldata.h"
#include "model/telvadata.h"

namespace {

using P = std::array<double, 3>;
using Set = std::vector<P>;

// Degrees per radian. Dividing by it turns degrees into the radians stored in dval, and
// multiplying turns expected radians back into the degrees that the expressions return.
constexpr double kDeg = 57.29577951308232;

// ---- reference superposition (Horn's quaternion method) ----

// Eigenvector of the largest eigenvalue of a symmetric 4x4 matrix (Jacobi).
std::array<double, 4> top_eigenvector(double a[4][4]) {
  // Collects the product of all plane rotations, starting from the identity, so that its columns
  // end as the eigenvectors while the diagonal of a ends as the eigenvalues. The caller's matrix
  // is overwritten on the way.
  double v[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0.0;
    for (int p = 0; p < 4; ++p)
      for (int q = p + 1; q < 4; ++q) off += a[p][q] * a[p][q];
    if (off < 1e-30) break;
    for (int p = 0; p < 4; ++p)
      for (int q = p + 1; q < 4; ++q) {
        // An element that is already zero needs no rotation, and dividing by it below would give
        // an infinite or undefined th.
        if (std::fabs(a[p][q]) < 1e-300) continue;
        // t is the smaller root of t*t + 2*th*t - 1 = 0, the tangent of the angle that zeroes
        // a[p][q]. Taking the smaller root keeps the rotation within 45 degrees, which lets the
        // sweeps converge. Equal diagonal elements give th = 0, t = 1 and c = s = 0.7071.
        double th = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
        double t = (th >= 0 ? 1.0 : -1.0) / (std::fabs(th) + std::sqrt(th * th + 1.0));
        double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        // Columns p and q first, then rows p and q: together they form the similarity transform
        // that keeps a symmetric and its eigenvalues unchanged. Both old values are read before
        // either is overwritten.
        for (int k = 0; k < 4; ++k) {
          double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq, a[k][q] = s * akp + c * akq;
        }
        for (int k = 0; k < 4; ++k) {
          double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk, a[q][k] = s * apk + c * aqk;
        }
        for (int k = 0; k < 4; ++k) {
          double vkp = v[k][p], vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq, v[k][q] = s * vkp + c * vkq;
        }
      }
  }
  // The sweeps leave the eigenvalues in no particular order, so the largest has to be searched
  // for. Its eigenvector is the column of v with the same index, not the row.
  int best = 0;
  for (int k = 1; k < 4; ++k)
    if (a[k][k] > a[best][best]) best = k;
  return {v[0][best], v[1][best], v[2][best], v[3][best]};
}

P centroid(const Set& x) {
  P c = {0, 0, 0};
  for (const P& p : x)
    for (int i = 0; i < 3; ++i) c[i] += p[i] / double(x.size());
  return c;
}

// x moved onto y by the optimal rotation and translation; with `carry` the
// same move is applied to those points instead.
Set superposed(const Set& x, const Set& y, const Set* carry = nullptr) {
  // Rotation and both centroids come from x and y alone. Points given by carry must therefore be
  // in the same frame as x, but they need not match x or y in number.
  P cx = centroid(x), cy = centroid(y);
  // Sums of products of the centred coordinates, with x along the rows and y along the columns.
  // Swapping the two would give the inverse rotation. Point k of x must correspond to point k of
  // y.
  double S[3][3] = {};
  for (size_t k = 0; k < x.size(); ++k)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) S[i][j] += (x[k][i] - cx[i]) * (y[k][j] - cy[j]);
  // The unit eigenvector of the largest eigenvalue is the quaternion of the best proper rotation,
  // so a mirror image is never fitted by reflection. When x equals y, S is symmetric, the first
  // row keeps only its diagonal element, and the quaternion is (1, 0, 0, 0), which gives the
  // identity below.
  double N[4][4] = {
      {S[0][0] + S[1][1] + S[2][2], S[1][2] - S[2][1], S[2][0] - S[0][2], S[0][1] - S[1][0]},
      {S[1][2] - S[2][1], S[0][0] - S[1][1] - S[2][2], S[0][1] + S[1][0], S[2][0] + S[0][2]},
      {S[2][0] - S[0][2], S[0][1] + S[1][0], -S[0][0] + S[1][1] - S[2][2], S[1][2] + S[2][1]},
      {S[0][1] - S[1][0], S[2][0] + S[0][2], S[1][2] + S[2][1], -S[0][0] - S[1][1] + S[2][2]}};
  auto q = top_eigenvector(N);
  double a = q[0], b = q[1], c = q[2], d = q[3];
  // This form needs a quaternion of unit length, which the eigenvector has. Its arbitrary sign
  // does not matter, because each term is a product of two components.
  double R[3][3] = {{a * a + b * b - c * c - d * d, 2 * (b * c - a * d), 2 * (b * d + a * c)},
                    {2 * (b * c + a * d), a * a - b * b + c * c - d * d, 2 * (c * d - a * b)},
                    {2 * (b * d - a * c), 2 * (c * d + a * b), a * a - b * b - c * c + d * d}};
  const Set& from = carry ? *carry : x;
  Set out(from.size());
  for (size_t k = 0; k < from.size(); ++k)
    for (int i = 0; i < 3; ++i) {
      double s = cy[i];
      for (int j = 0; j < 3; ++j) s += R[i][j] * (from[k][j] - cx[j]);
      out[k][i] = s;
    }
  return out;
}

// The mean is taken over atoms, not over the three times as many coordinates. Both sets must have
// the same atoms in the same order, and at least one.
double plain_rms(const Set& x, const Set& y) {
  double s = 0.0;
  for (size_t k = 0; k < x.size(); ++k)
    for (int i = 0; i < 3; ++i) s += (x[k][i] - y[k][i]) * (x[k][i] - y[k][i]);
  return std::sqrt(s / double(x.size()));
}

double ref_rmsd(const Set& x, const Set& y) { return plain_rms(superposed(x, y), y); }

// The first set gives the number of atoms, so there must be at least one set and all must be
// equally long. Nothing is superposed here; the caller brings the sets into one frame first.
Set mean_of(const std::vector<Set>& sets) {
  Set m(sets[0].size(), P{0, 0, 0});
  for (const Set& s : sets)
    for (size_t k = 0; k < m.size(); ++k)
      for (int i = 0; i < 3; ++i) m[k][i] += s[k][i] / double(sets.size());
  return m;
}

// ---- hand-made ensembles ----

// Seven atoms of no symmetry, about the size of a dipeptide.
const Set kBase = {{0.0, 0.0, 0.0},  {1.46, 0.0, 0.0},  {2.0, 1.42, 0.0},  {3.3, 1.6, 0.4},
                   {1.9, -0.8, 1.2}, {4.1, 2.6, -0.3}, {1.2, 2.3, -0.9}};

// Turns about the x, y and z axes in that order, in radians, then shifts by t. New values go
// through temporaries because each turn needs both old coordinates. For example (1, 0, 0) with
// only az = 90 degrees becomes (0, 1, 0) before the shift.
Set moved(const Set& x, double ax, double ay, double az, P t) {
  Set out = x;
  for (P& p : out) {
    double y = std::cos(ax) * p[1] - std::sin(ax) * p[2], z = std::sin(ax) * p[1] + std::cos(ax) * p[2];
    p[1] = y, p[2] = z;
    double x2 = std::cos(ay) * p[0] + std::sin(ay) * p[2];
    z = -std::sin(ay) * p[0] + std::cos(ay) * p[2];
    p[0] = x2, p[2] = z;
    x2 = std::cos(az) * p[0] - std::sin(az) * p[1], y = std::sin(az) * p[0] + std::cos(az) * p[1];
    p[0] = x2, p[1] = y;
    for (int i = 0; i < 3; ++i) p[i] += t[i];
  }
  return out;
}

// Structures in slots 1..n, selected in the order of `order`, the current
// structure in slot 0; every atom flagged.
void ensemble(const std::vector<Set>& slots, const std::vector<int>& order, LArr& mask) {
  // Writes into the global telvadata, which armsd reads, so each call replaces the coordinates and
  // selection of the call before. All slots must have as many atoms as slot 0.
  Telvadata& t = telvadata;
  const int na = int(slots[0].size());
  t.na = na;
  // Atom a of slot s is column s * na + a, with a counted from 1. With 7 atoms, atom 1 of slot 2
  // is column 15, and slot 0 takes columns 1 to 7.
  t.coo.allocb(1, 3, 0, na * int(slots.size()));
  for (size_t s = 0; s < slots.size(); ++s)
    for (int a = 1; a <= na; ++a)
      for (int i = 1; i <= 3; ++i) t.coo(i, int(s) * na + a) = slots[s][size_t(a - 1)][size_t(i - 1)];
  t.isstr.alloc(int(order.size()));
  for (size_t k = 0; k < order.size(); ++k) t.isstr(int(k) + 1) = order[k];
  t.nsstr = int(order.size());
  // Starts from 1 so that the tests can see mode 3 change it to 2.
  t.i0styp = 1;
  mask.alloc(na);
  mask.fill(true);
}

// Marks all three coordinates of the atom as absent. The column depends on t.na, so ensemble must
// have run before.
void drop(int slot, int atom) {
  Telvadata& t = telvadata;
  t.coo(1, slot * t.na + atom) = kNoCoord;
  t.coo(2, slot * t.na + atom) = kNoCoord;
  t.coo(3, slot * t.na + atom) = kNoCoord;
}

Set only(const Set& x, const std::vector<int>& atoms) {
  Set out;
  for (int a : atoms) out.push_back(x[size_t(a - 1)]);
  return out;
}

// Three perturbed copies of kBase, rigidly moved.
std::vector<Set> three() {
  // s1 stays equal to kBase, so slot 1 differs from slot 0 by a rigid move only and their RMSD is
  // close to zero. Changes to the other two are made before the move, so superposition cannot
  // remove them.
  Set s1 = kBase, s2 = kBase, s3 = kBase;
  s2[2][0] += 0.30, s2[4][2] -= 0.20, s2[6][1] += 0.15;
  s3[1][1] += 0.25, s3[3][2] += 0.40, s3[5][0] -= 0.10;
  return {kBase, moved(s1, 0.1, 0.2, 0.3, {1, 2, 3}), moved(s2, -1.0, 0.5, 2.0, {-4, 0.5, 7}),
          moved(s3, 2.5, -0.7, 0.4, {10, -3, 0.2})};
}

// Reference of modes 0 and 3 over the given sets: the mean after superposing
// sets 2..n onto set 1, and the RMSD of each set to it.
std::vector<double> to_mean(const std::vector<Set>& sets, Set* mean = nullptr) {
  // The first set fixes the frame, which makes the result depend on the order of the sets. The
  // mean is built once and not refined, and each original set is then superposed anew onto it.
  std::vector<Set> fit = {sets[0]};
  for (size_t k = 1; k < sets.size(); ++k) fit.push_back(superposed(sets[k], sets[0]));
  Set m = mean_of(fit);
  if (mean) *mean = m;
  std::vector<double> r;
  for (const Set& s : sets) r.push_back(ref_rmsd(s, m));
  return r;
}

struct Summary {
  double mean, sd, min, max;
};
// The spread divides by the number of values, not by one less: 1 and 3 give mean 2 and sqrt(10/2 -
// 4) = 1. The max with 0 keeps rounding from putting a small negative number under the root when
// the values are equal.
Summary summary(const std::vector<double>& r) {
  double s = 0, s2 = 0, lo = 1e10, hi = 0;
  for (double x : r) s += x, s2 += x * x, lo = std::min(lo, x), hi = std::max(hi, x);
  double m = s / double(r.size());
  return {m, std::sqrt(std::max(0.0, s2 / double(r.size()) - m * m)), lo, hi};
}

// Negative modes read back what the last computation kept, so this must directly follow the armsd
// call it checks. The mean is not compared here, since that call returned it.
void expect_kept(const Summary& want, int natoms, const LArr& mask) {
  EXPECT_NEAR(armsd(mask, -1), want.sd, 1e-6);
  EXPECT_NEAR(armsd(mask, -2), want.min, 1e-6);
  EXPECT_NEAR(armsd(mask, -3), want.max, 1e-6);
  EXPECT_EQ(armsd(mask, -4), double(natoms));
}

// Runs first in this program: nothing has been computed yet.
TEST(Armsd, KeptValuesBeforeAnyComputation) {
  LArr mask;
  EXPECT_EQ(armsd(mask, -1), -1.0);
  EXPECT_EQ(armsd(mask, -2), -1.0);
  EXPECT_EQ(armsd(mask, -3), -1.0);
  EXPECT_EQ(armsd(mask, -4), 0.0);
  EXPECT_EQ(armsd(mask, -5), 0.0);
  EXPECT_EQ(armsd(mask, -100), 0.0);
}

TEST(Armsd, RigidlyMovedCopiesAgreeInEveryMode) {
  LArr mask;
  // Slot 0 is a moved copy as well, so mode 1, which compares with the current structure, must
  // also give zero.
  std::vector<Set> slots = {moved(kBase, 0.3, 0.3, 0.3, {5, 5, 5}), kBase,
                            moved(kBase, 1.0, -2.0, 0.5, {3, -4, 8}),
                            moved(kBase, -0.4, 2.2, 3.0, {-20, 1, 0.5})};
  for (int mode = 0; mode <= 3; ++mode) {
    ensemble(slots, {1, 2, 3}, mask);
    EXPECT_NEAR(armsd(mask, mode), 0.0, 1e-5) << mode;
    EXPECT_NEAR(armsd(mask, -3), 0.0, 1e-5) << mode;
    EXPECT_EQ(armsd(mask, -4), 7.0);
  }
  // Mode 3 comes last in the loop, and ensemble had set the value back to 1 just before it.
  EXPECT_EQ(telvadata.i0styp, 2);
}

TEST(Armsd, EachModeMatchesTheReferenceSuperposition) {
  LArr mask;
  std::vector<Set> slots = three();
  std::vector<Set> sel = {slots[1], slots[2], slots[3]};

  ensemble(slots, {1, 2, 3}, mask);
  Summary m0 = summary(to_mean(sel));
  EXPECT_NEAR(armsd(mask, 0), m0.mean, 1e-6);
  expect_kept(m0, 7, mask);
  // Makes sure the structures really differ, so that the comparison of the spread above is not one
  // of zeros.
  EXPECT_GT(m0.sd, 0.01);
  // Mode 0 moves only its work copies.
  EXPECT_EQ(telvadata.coo(1, 2 * 7 + 1), sel[1][0][0]);

  // Mode 2 superposes each pair directly, with no mean structure: three structures give 3 pairs.
  std::vector<double> pairs = {ref_rmsd(sel[0], sel[1]), ref_rmsd(sel[0], sel[2]),
                               ref_rmsd(sel[1], sel[2])};
  Summary m2 = summary(pairs);
  EXPECT_NEAR(armsd(mask, 2), m2.mean, 1e-6);
  expect_kept(m2, 7, mask);

  std::vector<double> cur;
  for (const Set& s : sel) cur.push_back(ref_rmsd(s, slots[0]));
  Summary m1 = summary(cur);
  EXPECT_NEAR(armsd(mask, 1), m1.mean, 1e-6);
  expect_kept(m1, 7, mask);
}

TEST(Armsd, SelectionOrderAndMaskChooseWhatIsCompared) {
  LArr mask;
  std::vector<Set> slots = three();
  // Slots 3 and 1 only, in that order: the mean is built on slot 3.
  ensemble(slots, {3, 1}, mask);
  mask(2) = false;
  std::vector<int> atoms = {1, 3, 4, 5, 6, 7};
  Summary want = summary(to_mean({only(slots[3], atoms), only(slots[1], atoms)}));
  EXPECT_NEAR(armsd(mask, 0), want.mean, 1e-6);
  expect_kept(want, 6, mask);
  // Two structures: one pair, so no spread.
  EXPECT_NEAR(armsd(mask, 2), ref_rmsd(only(slots[3], atoms), only(slots[1], atoms)), 1e-6);
  EXPECT_EQ(armsd(mask, -1), 0.0);
  EXPECT_EQ(armsd(mask, -2), armsd(mask, -3));
}

TEST(Armsd, AnAtomMissingInOneStructureIsLeftOut) {
  LArr mask;
  std::vector<Set> slots = three();
  ensemble(slots, {1, 2, 3}, mask);
  drop(2, 5);
  std::vector<int> atoms = {1, 2, 3, 4, 6, 7};
  std::vector<Set> sel = {only(slots[1], atoms), only(slots[2], atoms), only(slots[3], atoms)};
  EXPECT_NEAR(armsd(mask, 0), summary(to_mean(sel)).mean, 1e-6);
  EXPECT_EQ(armsd(mask, -4), 6.0);
  // Mode 1 also needs the atom in the current structure.
  ensemble(slots, {1, 2, 3}, mask);
  // Slot 0 takes no part in mode 0, so the same gap that lowers the count to 6 in mode 1 leaves
  // all 7 atoms in the mode 0 call further down.
  drop(0, 7);
  std::vector<double> cur;
  atoms = {1, 2, 3, 4, 5, 6};
  for (int s = 1; s <= 3; ++s) cur.push_back(ref_rmsd(only(slots[size_t(s)], atoms), only(slots[0], atoms)));
  EXPECT_NEAR(armsd(mask, 1), summary(cur).mean, 1e-6);
  EXPECT_EQ(armsd(mask, -4), 6.0);
  EXPECT_NEAR(armsd(mask, 0), summary(to_mean({slots[1], slots[2], slots[3]})).mean, 1e-6);
  EXPECT_EQ(armsd(mask, -4), 7.0);
}

TEST(Armsd, TooFewStructuresOrAtomsGiveMinusOne) {
  LArr mask;
  std::vector<Set> slots = three();
  ensemble(slots, {1, 2, 3}, mask);
  // A successful run first leaves positive kept values, so the checks below show that a failed
  // call resets them to -1 and does not just leave them untouched.
  ASSERT_GT(armsd(mask, 2), 0.0);
  // One structure: only mode 1 computes; the atom count stays.
  ensemble(slots, {2}, mask);
  mask(1) = false;
  for (int mode : {0, 2, 3}) {
    EXPECT_EQ(armsd(mask, mode), -1.0) << mode;
    // The mask now flags 6 atoms, yet 7 is expected: with too few structures the count of the
    // earlier run stays. The leading 0 is the mean, which expect_kept ignores.
    expect_kept({0, -1.0, -1.0, -1.0}, 7, mask);
  }
  EXPECT_NEAR(armsd(mask, 1), ref_rmsd(only(slots[2], {2, 3, 4, 5, 6, 7}), only(slots[0], {2, 3, 4, 5, 6, 7})),
              1e-6);
  EXPECT_EQ(armsd(mask, -1), 0.0);
  EXPECT_EQ(armsd(mask, -4), 6.0);
  // No structure at all, even for mode 1.
  ensemble(slots, {}, mask);
  EXPECT_EQ(armsd(mask, 1), -1.0);
  expect_kept({0, -1.0, -1.0, -1.0}, 6, mask);
  // Three flagged atoms: the count is kept.
  ensemble(slots, {1, 2, 3}, mask);
  mask.fill(false);
  mask(2) = mask(4) = mask(6) = true;
  EXPECT_EQ(armsd(mask, 0), -1.0);
  expect_kept({0, -1.0, -1.0, -1.0}, 3, mask);
  // A mask shorter than the atom table flags nothing beyond its end.
  mask.alloc(2);
  mask.fill(true);
  EXPECT_EQ(armsd(mask, 2), -1.0);
  EXPECT_EQ(armsd(mask, -4), 2.0);
  LArr none;
  EXPECT_EQ(armsd(none, 0), -1.0);
  EXPECT_EQ(armsd(none, -4), 0.0);
}

TEST(Armsd, MeanStructureBecomesTheCurrentStructure) {
  LArr mask;
  std::vector<Set> slots = three();
  ensemble(slots, {1, 2, 3}, mask);
  const Telvadata& t = telvadata;
  Set mean;
  Summary want = summary(to_mean({slots[1], slots[2], slots[3]}, &mean));
  EXPECT_NEAR(armsd(mask, 3), want.mean, 1e-6);
  expect_kept(want, 7, mask);
  EXPECT_EQ(t.i0styp, 2);
  for (int a = 1; a <= 7; ++a)
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(t.coo(i, a), mean[size_t(a - 1)][size_t(i - 1)], 1e-6);
  // The stored structures stay where they are.
  EXPECT_EQ(t.coo(2, 3 * 7 + 4), slots[3][3][1]);

  // Atom 6 missing in structure 2 and unflagged: the mean is built over the
  // other atoms, all atoms are averaged, and atom 6 gets no coordinates.
  ensemble(slots, {1, 2, 3}, mask);
  drop(2, 6);
  mask(3) = false;
  std::vector<int> used = {1, 2, 4, 5, 7};
  std::vector<Set> sel = {only(slots[1], used), only(slots[2], used), only(slots[3], used)};
  want = summary(to_mean(sel));
  EXPECT_NEAR(armsd(mask, 3), want.mean, 1e-6);
  EXPECT_EQ(armsd(mask, -4), 5.0);
  // Atom 3 (unflagged, present everywhere) is averaged after the move of
  // its structure onto the first over the used atoms.
  P sum = slots[1][2];
  // Structure 1 defines the frame, so its atom 3 enters the sum unmoved. The other two are carried
  // along by the fit over the used atoms, in which atom 3 has no part.
  for (size_t s = 2; s <= 3; ++s) {
    Set atom3 = {slots[s][2]};
    P p = superposed(only(slots[s], used), only(slots[1], used), &atom3)[0];
    for (int i = 0; i < 3; ++i) sum[size_t(i)] += p[size_t(i)];
  }
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(t.coo(i, 3), sum[size_t(i - 1)] / 3.0, 1e-6);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(t.coo(i, 6), kNoCoord);
  EXPECT_EQ(t.i0styp, 2);
}

// ---- torsion-angle statistics in expressions ----

class Dstat : public ::testing::Test {
 protected:
  void SetUp() override {
    register_program_hooks();
    Telvadata& t = telvadata;
    // Three angles exist in the one residue but only the first two are free, so that CHI1 can
    // serve as an angle that is known by name and still refused.
    t.nr = 1, t.nd = 3, t.ndfree = 2;
    t.ir.alloc(1), t.ifird.alloc(2), t.idord.alloc(3), t.dnam.alloc(3);
    t.ir(1) = 1, t.ifird(1) = 1, t.ifird(2) = 4;
    const char* names[3] = {"PHI", "PSI", "CHI1"};
    for (int i = 1; i <= 3; ++i) t.idord(i) = i, t.dnam(i) = names[i - 1];
    // Angle i of slot s is element s * nd + i, so slot 3 ends at element 12. The zero fill gives
    // angles a test does not set a defined value.
    t.dval.allocb(-6, t.nd * 4);
    t.dval.fill(0.0);
    t.isstr.alloc(3);
    mervoldata.erflag = 0;
  }
  void TearDown() override { mervoldata.erflag = 0; }
  // Angle i in slot s, degrees.
  static void set(int s, int i, double deg) { telvadata.dval(s * telvadata.nd + i) = deg / kDeg; }
  // Keeps the order given, and an empty list selects nothing. SetUp allocates room for three
  // slots.
  static void select(std::initializer_list<int> slots) {
    Telvadata& t = telvadata;
    t.nsstr = 0;
    for (int s : slots) t.isstr(++t.nsstr) = s;
  }
  // The real value of an expression; NaN when it is illegal.
  static double value(const std::string& e) {
    int type = 0, i = 0;
    double r = 0;
    cplx c;
    std::string s;
    eva(e, type, i, r, c, s);
    // An illegal expression may leave the error flag set, which must not carry over into the next
    // evaluation.
    mervoldata.erflag = 0;
    return type == kTypReal ? r : std::nan("");
  }
};

TEST_F(Dstat, MeanAcrossTheCutAndTheFoldedSpread) {
  set(1, 1, 170.0), set(2, 1, -170.0), set(3, 1, 0.0);
  select({1, 2});
  EXPECT_DOUBLE_EQ(value("dmean(1)"), 180.0);
  // Deviations are folded too: -170 - 180 = -350 counts as 10 degrees, so both structures lie 10
  // from the mean.
  EXPECT_NEAR(value("dstddev(1)"), 10.0, 1e-9);
  EXPECT_NEAR(value("dstddev(1,1)"), 10.0, 1e-9);
  EXPECT_DOUBLE_EQ(value("dmean('PHI.1')"), 180.0);
  // No split into two clusters: the undetermined marker converted like an angle.
  EXPECT_DOUBLE_EQ(value("dmean(1,1)"), 999.0 * kDeg);
  EXPECT_DOUBLE_EQ(value("dmean(1,2)"), 999.0 * kDeg);
  EXPECT_DOUBLE_EQ(value("dstddev(1,2)"), 999.0 * kDeg);
  // Values outside (-180, 180] fold on 360 degrees.
  set(1, 2, 350.0), set(2, 2, 10.0);
  EXPECT_NEAR(value("dmean(2)"), 0.0, 1e-9);
  EXPECT_NEAR(value("dstddev(2)"), 10.0, 1e-9);
}

TEST_F(Dstat, OneStructureGivesItsOwnValue) {
  set(3, 2, 200.0);
  select({3});
  EXPECT_NEAR(value("dmean(2)"), -160.0, 1e-9);
  EXPECT_EQ(value("dstddev(2)"), 0.0);
  EXPECT_NEAR(value("dstddev(2,1)"), 0.0, 1e-9);
}

TEST_F(Dstat, TwoClusters) {
  // Slots 1 and 2 near 60 degrees, slot 3 near -60.
  set(1, 1, 50.0), set(2, 1, 70.0), set(3, 1, -60.0);
  select({1, 2, 3});
  EXPECT_NEAR(value("dmean(1,1)"), 60.0, 1e-9);
  EXPECT_NEAR(value("dmean(1,2)"), -60.0, 1e-9);
  // Each structure is measured from the mean of its own cluster: -10, 10 and 0 degrees, squared
  // and averaged over all three structures, give sqrt(200 / 3), about 8.2.
  EXPECT_NEAR(value("dstddev(1,2)"), std::sqrt(200.0 / 3.0), 1e-9);
  // The second argument means something else here than in dmean: 1 gives the spread about the
  // single overall mean, not that of the first cluster.
  EXPECT_NEAR(value("dstddev(1,1)"), value("dstddev(1)"), 1e-12);
  // The overall mean is the direction of the summed unit vectors, about 29.5 degrees here, and not
  // the arithmetic mean of 20.
  EXPECT_NEAR(value("dmean(1)"), kDeg * std::atan2(std::sin(50 / kDeg) + std::sin(70 / kDeg) - std::sin(60 / kDeg),
                                                  std::cos(50 / kDeg) + std::cos(70 / kDeg) + std::cos(60 / kDeg)),
              1e-9);
}

TEST_F(Dstat, RmsdFunctionsUseTheAtomSelection) {
  std::vector<Set> slots = three();
  ensemble(slots, {1, 2, 3}, telvadata.asel);
  telvadata.asel(4) = false;
  std::vector<int> atoms = {1, 2, 3, 5, 6, 7};
  std::vector<Set> sel = {only(slots[1], atoms), only(slots[2], atoms), only(slots[3], atoms)};
  EXPECT_NEAR(value("rmsdmean"), summary(to_mean(sel)).mean, 1e-6);
  EXPECT_NEAR(value("rmsdmax"), summary(to_mean(sel)).max, 1e-6);
  // narmsd yields an integer, which value() would turn into NaN, so eva is called directly.
  int type = 0, n = 0;
  double r = 0;
  cplx c;
  std::string s;
  eva("narmsd", type, n, r, c, s);
  EXPECT_EQ(type, kTypInt);
  EXPECT_EQ(n, 6);
  Summary pairs = summary({ref_rmsd(sel[0], sel[1]), ref_rmsd(sel[0], sel[2]), ref_rmsd(sel[1], sel[2])});
  EXPECT_NEAR(value("rmsdpair"), pairs.mean, 1e-6);
  // Illegal calls leave the kept values of the last computation.
  for (const char* e : {"rmsdmean(1)", "rmsdstd(0)", "narmsd(1)", "rmsdpair('x')"})
    EXPECT_TRUE(std::isnan(value(e))) << e;
  // Still the maximum over pairs, because rmsdpair was the last legal computation; the one read
  // earlier belonged to rmsdmean.
  EXPECT_NEAR(value("rmsdmax"), pairs.max, 1e-6);
  select({});
  EXPECT_EQ(value("rmsdcurr"), -1.0);
  EXPECT_EQ(value("rmsdmin"), -1.0);
}

TEST_F(Dstat, InvalidCallsAreIllegal) {
  set(1, 1, 10.0), set(2, 1, 20.0);
  select({1, 2});
  // The calls cover angle numbers outside the 2 free angles, cluster numbers other than 1 and 2,
  // real or text arguments in place of integers, an angle that is not free, a residue that does
  // not exist, and one argument too many.
  const char* bad[] = {"dmean(0)",   "dmean(3)",     "dstddev(3)",   "dmean(1,3)",  "dmean(1,0)",
                       "dstddev(1,3)", "dmean(3,1)", "dmean(1.0)",   "dmean(1,1.0)", "dmean(1,'x')",
                       "dmean('CHI1.1')", "dmean('PHI.2')", "dmean(1,1,1)"};
  for (const char* e : bad) EXPECT_TRUE(std::isnan(value(e))) << e;
  // With nothing selected even well-formed calls are illegal, unlike the RMSD functions, which
  // return -1.
  select({});
  EXPECT_TRUE(std::isnan(value("dmean(1)")));
  EXPECT_TRUE(std::isnan(value("dstddev(1,1)")));
}

}  // namespace
