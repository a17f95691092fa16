// Shift agreement, duplicate-peak classes, equivalence classes, connected
// atoms, short distances from structures, single-value ordering and the
// assignment statistics, on small hand-made data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "files/library.h"
#include "files/sequence.h"
#include "mervol/mervoldata.h"
#include "mervol/messages.h"
#include "mervol/plot_fit.h"
#include "mervol/sysos.h"
#include "model/drange.h"
#include "model/molecule.h"
#include "model/spectradata.h"
#include "restraints/noeassign.h"
#include "tests/unit/capture.h"
#include "libfixture.h"

namespace {

// Peak lists: 1 and 2 are 2D proton lists, 3 is 3D (H, H, N).
void lists(int npk) {
  Telvadata& t = telvadata;
  t.npkl = 3;
  t.ndim.alloc(3), t.ipel.alloc(4, 3), t.tolpkl.alloc(4, 3);
  t.pklnam.alloc(3);
  t.ndim(1) = 2, t.ndim(2) = 2, t.ndim(3) = 3;
  for (int l = 1; l <= 3; ++l) t.ipel(1, l) = t.ipel(2, l) = 1;
  t.ipel(3, 3) = 7;
  t.tolppm[0] = t.tolppm[1] = 0.02, t.tolppm[2] = t.tolppm[3] = 0.4;
  t.npeaks = npk;
  t.ppm.alloc(4, npk), t.ipkl.alloc(npk);
  for (int p = 1; p <= npk; ++p) t.ipkl(p) = 1;
  t.na = 0;
}

TEST(Pagree, SameListTighterScaleAndLimit) {
  lists(3);
  Telvadata& t = telvadata;
  t.ppm(1, 1) = 4.0, t.ppm(1, 2) = 4.01;
  pagree(0, 0, 0, 0, 0, 0.5);
  double tinv = 1.0 / std::sqrt(0.0008);
  double x = 0.01 * tinv;
  // Same list, same dimension: 0.75 of the scale.
  EXPECT_NEAR(pagree(1, 2, 1, 1, 0, 0.5), gammq(1.5, x * x / (2 * 0.375 * 0.375)), 1e-12);
  // The same deviation against another list with equal tolerances uses the full scale.
  t.ipkl(2) = 2;
  double other = pagree(1, 2, 1, 1, 0, 0.5);
  EXPECT_NEAR(other, gammq(1.5, x * x / (2 * 0.25)), 1e-12);
  EXPECT_GT(other, gammq(1.5, x * x / (2 * 0.375 * 0.375)));
  // x = 1 still agrees, x > 1 gives 0.
  double tab = 1.0 / std::sqrt(0.02 * 0.02 + 0.02 * 0.02), d = 1.0 / tab;
  while (d * tab > 1.0) d = std::nextafter(d, 0.0);
  t.ppm(1, 1) = 0.0, t.ppm(1, 2) = d;
  EXPECT_GT(pagree(1, 2, 1, 1, 0, 0.5), 0.0);
  t.ppm(1, 2) = std::nextafter(d, 1.0);
  while (t.ppm(1, 2) * tab <= 1.0) t.ppm(1, 2) = std::nextafter(t.ppm(1, 2), 1.0);
  EXPECT_EQ(pagree(1, 2, 1, 1, 0, 0.5), 0.0);
}

TEST(Pagree, PartnerDimensionAndZeroScale) {
  lists(2);
  Telvadata& t = telvadata;
  t.ipkl(1) = 3, t.ipkl(2) = 3;
  t.ppm(1, 1) = 4.0, t.ppm(2, 1) = 8.0, t.ppm(3, 1) = 120.0;
  t.ppm(1, 2) = 4.0, t.ppm(2, 2) = 8.0, t.ppm(3, 2) = 120.3;
  pagree(0, 0, 0, 0, 0, 0.5);
  // Dimension 1 has no partner in a 3D list; dimension 2 also compares dimension 3.
  EXPECT_DOUBLE_EQ(pagree(1, 2, 1, 1, 0, 0.5), 1.0);
  double x2 = 0.3 / std::sqrt(0.32);
  EXPECT_NEAR(pagree(1, 2, 2, 2, 0, 0.5), gammq(1.5, x2 * x2 / (2 * 0.375 * 0.375)), 1e-12);
  t.ppm(3, 2) = 120.0 + 0.6;
  EXPECT_EQ(pagree(1, 2, 2, 2, 0, 0.5), 0.0);
  // A scale of 0: only an exact match agrees.
  t.ppm(3, 2) = 120.0;
  EXPECT_EQ(pagree(1, 2, 2, 2, 0, 0.0), 1.0);
  t.ppm(2, 2) = 8.001;
  EXPECT_EQ(pagree(1, 2, 2, 2, 0, 0.0), 0.0);
}

TEST(Dupass, ChainInOneClassOtherTypesApart) {
  lists(5);
  Telvadata& t = telvadata;
  mervoldata.infos = mervoldata.infof = 4;
  // A~B, B~C, A not ~ C (0.032 apart at a combined tolerance of 0.0283).
  double x[5] = {4.000, 4.016, 4.032, 4.016, 6.0};
  for (int p = 1; p <= 5; ++p) t.ppm(1, p) = x[p - 1], t.ppm(2, p) = 8.0;
  t.ipkl(4) = 3, t.ppm(3, 4) = 120.0;  // other dimension types: never joins
  IArr ip, idup;
  ip.alloc(5), idup.alloc(5);
  for (int i = 1; i <= 5; ++i) ip(i) = i;
  pagree(0, 0, 0, 0, 0, 0.5);
  EXPECT_EQ(pagree(1, 3, 1, 1, 0, 0.5), 0.0);
  Capture cap;
  dupass(ip, 5, idup, 0.5);
  EXPECT_NE(cap.str().find("Duplicate peak pairs: 2"), std::string::npos) << cap.str();
  EXPECT_EQ(idup(1), idup(2));
  EXPECT_EQ(idup(2), idup(3));
  EXPECT_EQ(idup(4), 4);
  EXPECT_EQ(idup(5), 5);
  EXPECT_EQ(idup(idup(1)), idup(1));
  mervoldata.infos = mervoldata.infof = 3;
}

TEST(Eclass, RootsOfPairs) {
  IArr nf, list;
  nf.alloc(6), list.alloc(2, 3);
  list(1, 1) = 1, list(2, 1) = 3;
  list(1, 2) = 3, list(2, 2) = 5;
  list(1, 3) = 2, list(2, 3) = 6;
  eclass(nf, 6, list, 3);
  EXPECT_EQ(nf(1), nf(3));
  EXPECT_EQ(nf(3), nf(5));
  EXPECT_EQ(nf(2), nf(6));
  EXPECT_NE(nf(1), nf(2));
  EXPECT_EQ(nf(4), 4);
  EXPECT_EQ(nf(nf(1)), nf(1));
}

TEST(Conatm, ModesOneAndTwo) {
  Telvadata& t = telvadata;
  // Residue 1: N(1) H(2) CA(3) HA(4) QB(5, pseudo); residue 2: N(6).
  t.na = 6, t.nr = 2;
  t.iael.alloc(6), t.iah.alloc(6), t.nbond.alloc(6), t.ibond.alloc(4, 6), t.iar.alloc(6), t.ifira.alloc(3);
  int el[6] = {7, 1, 6, 1, 0, 7};
  for (int a = 1; a <= 6; ++a) t.iael(a) = el[a - 1], t.iar(a) = a <= 5 ? 1 : 2;
  t.ifira(1) = 1, t.ifira(2) = 6, t.ifira(3) = 7;
  t.iah(2) = 1, t.iah(4) = 3, t.iah(5) = 3;
  t.nbond(1) = 2, t.ibond(1, 1) = 2, t.ibond(2, 1) = 3;
  t.nbond(3) = 2, t.ibond(1, 3) = 1, t.ibond(2, 3) = 4;
  IArr list;
  list.alloc(6);
  int n = -1;
  conatm(2, 6, 1, list, n);  // a proton gives its heavy atom whatever is asked
  EXPECT_EQ(n, 1);
  EXPECT_EQ(list(1), 1);
  conatm(3, 7, 1, list, n);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(list(1), 1);
  conatm(6, 1, 1, list, n);
  EXPECT_EQ(n, 0);
  conatm(2, 1, 2, list, n);  // pseudo atom counts as hydrogen
  ASSERT_EQ(n, 2);
  EXPECT_EQ(list(1), 4);
  EXPECT_EQ(list(2), 5);
  conatm(2, 1, 3, list, n);
  EXPECT_EQ(n, 0);
}

TEST(Sortcu, OrderedByAtom) {
  Telvadata& t = telvadata;
  t.na = 4;
  t.ncu = 0;
  IArr icu;
  icu.alloc(5);
  sortcu(icu);
  for (int a = 1; a <= 5; ++a) EXPECT_EQ(icu(a), 1);
  t.ncu = 3;
  t.iacu.alloc(3), t.cu.alloc(3), t.dcu.alloc(3);
  t.iacu(1) = 3, t.cu(1) = 3.5, t.dcu(1) = 0.3;
  t.iacu(2) = 1, t.cu(2) = 1.5, t.dcu(2) = 0.1;
  t.iacu(3) = 3, t.cu(3) = 3.5, t.dcu(3) = 0.3;
  sortcu(icu);
  EXPECT_EQ(icu(1), 1);
  EXPECT_EQ(icu(2), 2);
  EXPECT_EQ(icu(3), 2);
  EXPECT_EQ(icu(4), 4);
  EXPECT_EQ(icu(5), 4);
  EXPECT_EQ(t.iacu(1), 1);
  EXPECT_EQ(t.cu(1), 1.5);
  EXPECT_EQ(t.dcu(1), 0.1);
  EXPECT_EQ(t.iacu(2), 3);
  EXPECT_EQ(t.cu(3), 3.5);
  t.ncu = 0;
}

// Four atoms, two structures in slots 1 and 2; atoms 3 and 4 are partners.
class Ensemble : public ::testing::Test {
 protected:
  void SetUp() override {
    Telvadata& t = telvadata;
    t.na = 4;
    t.coo.allocb(1, 3, 0, t.na * 3);
    t.ias.alloc(t.na * 3);
    for (int c = 1; c <= t.na * 3; ++c) t.ias(c) = (c - 1) % t.na + 1;
    t.iael.alloc(t.na);
    for (int a = 1; a <= t.na; ++a) t.iael(a) = 1;
    t.iap.alloc(t.na);
    t.iap(3) = 4, t.iap(4) = 3;
    t.iexpnd = 0;
    for (int s = 1; s <= 2; ++s) {
      put(2, s, s == 1 ? 2.0 : 6.0, 0, 0);  // 1-2: 2 and 6
      put(3, s, 0, 10.0, 0);                // 1-3: 10
      put(4, s, 0, 4.0, 0);                 // 1-4: 4; 3-4: 6
    }
    t.isstr.alloc(2);
    t.isstr(1) = 1, t.isstr(2) = 2;
    t.nsstr = 2;
  }
  void TearDown() override { telvadata.iap.release(); }
  static void put(int a, int s, double x, double y, double z) {
    Telvadata& t = telvadata;
    int c = a + t.na * s;
    t.coo(1, c) = x, t.coo(2, c) = y, t.coo(3, c) = z;
  }
};

// A suite name of its own: another file's tests use the name Ensemble.
using NoeEnsemble = Ensemble;

TEST_F(NoeEnsemble, StrdisMaxMeanAndPartners) {
  LArr mask;
  mask.alloc(4);
  for (int a = 1; a <= 4; ++a) mask(a) = true;
  IArr pairs;
  RArr d;
  int n = -1;
  strdis(mask, 5.0, 5.0, pairs, d, n);
  // 1-2 max 6 fails; 1-3 counts through the partner 4 (4 Å); 3-4 are partners: 6.
  ASSERT_EQ(n, 2);
  EXPECT_EQ(pairs(1, 1), 1);
  EXPECT_EQ(pairs(2, 1), 3);
  EXPECT_NEAR(d(1), 4.0, 1e-6);
  EXPECT_EQ(pairs(1, 2), 1);
  EXPECT_EQ(pairs(2, 2), 4);
  EXPECT_NEAR(d(2), 4.0, 1e-6);
  strdis(mask, 7.0, 7.0, pairs, d, n);
  ASSERT_EQ(n, 4);  // 2-3 and 2-4 exceed 7 in structure 2
  EXPECT_NEAR(d(1), 6.0, 1e-6);  // 1-2: the maximum
  strdis(mask, 7.0, 4.5, pairs, d, n);
  ASSERT_EQ(n, 3);
  EXPECT_NEAR(d(1), 4.0, 1e-6);  // 1-2: the mean
  mask(2) = mask(3) = mask(4) = false;
  strdis(mask, 7.0, 7.0, pairs, d, n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(d.size(), 0u);
}

// Peaks for the statistics: every record selected, list 1.
void peakset(int n) {
  Telvadata& t = telvadata;
  t.npeaks = n;
  t.inpk.alloc(n), t.psel.alloc(n), t.ipkl.alloc(n), t.ipa.alloc(2, n), t.iparef.alloc(2, n), t.icolor.alloc(n);
  for (int p = 1; p <= n; ++p) t.inpk(p) = 1, t.psel(p) = true, t.ipkl(p) = 1;
  t.npkl = 1, t.pklnam.alloc(1);
  t.na = 6, t.nr = 6, t.nmol = 1;
  t.iar.alloc(6), t.irmol.alloc(6);
  for (int a = 1; a <= 6; ++a) t.iar(a) = a, t.irmol(a) = 1;
}

int countof(const std::string& out, const std::string& label) {
  std::size_t i = out.find(label);
  if (i == std::string::npos) return -1;
  return std::stoi(out.substr(i + label.size(), 7));
}

TEST(Pikcmp, ClassesAndComparison) {
  mervoldata.infos = mervoldata.infof = 3;
  Telvadata& t = telvadata;
  peakset(7);
  // 1-2: peak 1 two alternatives, one its reference (compatible, not identical).
  t.inpk(1) = 2, t.inpk(2) = 0;
  t.ipa(1, 1) = 1, t.ipa(2, 1) = 2, t.ipa(1, 2) = 1, t.ipa(2, 2) = 6;
  t.iparef(1, 1) = 1, t.iparef(2, 1) = 6;
  // 3: identical; 4: incompatible; 5: unassigned with reference, code 50.
  t.ipa(1, 3) = 2, t.ipa(2, 3) = 4, t.iparef(1, 3) = 2, t.iparef(2, 3) = 4;
  t.ipa(1, 4) = 2, t.ipa(2, 4) = 3, t.iparef(1, 4) = 5, t.iparef(2, 4) = 6;
  t.iparef(1, 5) = 1, t.iparef(2, 5) = 3;
  // 6: unassigned, code 300; 7: diagonal with a reference.
  t.ipa(1, 7) = 3, t.ipa(2, 7) = 3, t.iparef(1, 7) = 3, t.iparef(2, 7) = 3;
  IArr v;
  v.alloc(7);
  v(5) = 50, v(6) = 300;
  Capture cap;
  pikcmp(v);
  std::string o = cap.str();
  EXPECT_EQ(t.icolor(1), 1);
  EXPECT_EQ(t.icolor(2), 1);
  EXPECT_EQ(t.icolor(3), 1);
  EXPECT_EQ(t.icolor(4), 2);
  EXPECT_EQ(t.icolor(5), 4);
  EXPECT_EQ(t.icolor(6), 4);
  EXPECT_EQ(t.icolor(7), 1);
  EXPECT_EQ(countof(o, "  selected                               :"), 6);
  EXPECT_EQ(countof(o, "  assigned                               :"), 4);
  EXPECT_EQ(countof(o, "  unassigned                             :"), 2);
  EXPECT_EQ(countof(o, "    with violation between 0.5 and 3.0 A :"), 1);
  EXPECT_EQ(countof(o, "    with violation above 3.0 A           :"), 1);
  EXPECT_EQ(countof(o, "  with diagonal assignment               :"), 1);
  EXPECT_EQ(countof(o, "  with off-diagonal assignment           :"), 3);
  EXPECT_EQ(countof(o, "  with unique assignment                 :"), 2);
  EXPECT_EQ(countof(o, "  with short-range assignment    |i-j|<=1:"), 2);
  EXPECT_EQ(countof(o, "  with medium-range assignment 1<|i-j|<5 :"), 1);
  EXPECT_EQ(countof(o, "  Cross peaks with reference assignment  :"), 4);
  EXPECT_EQ(countof(o, "  with identical reference assignment    :"), 1);
  EXPECT_EQ(countof(o, "  with compatible reference assignment   :"), 2);
  EXPECT_EQ(countof(o, "  with incompatible reference assignment :"), 1);
  EXPECT_EQ(countof(o, "  with additional reference assignment   :"), 1);
  EXPECT_EQ(countof(o, "  with additional assignment             :"), 0);
  EXPECT_EQ(o.find("intermolecular"), std::string::npos);
  EXPECT_EQ(o.find("    in "), std::string::npos);
  EXPECT_NE(o.find("  selected                               :      6\n"), std::string::npos) << o;
}

TEST(Pikcmp, NothingSelected) {
  Telvadata& t = telvadata;
  peakset(2);
  t.psel(1) = t.psel(2) = false;
  t.icolor(1) = 7;
  t.iparef(1, 1) = 1, t.iparef(2, 1) = 2;
  IArr v;
  v.alloc(2);
  Capture cap;
  pikcmp(v);
  EXPECT_EQ(t.icolor(1), 7);
  EXPECT_EQ(countof(cap.str(), "  selected                               :"), 0);
  EXPECT_EQ(cap.str().find("Comparison"), std::string::npos);
}

}  // namespace

namespace {

// A molecule of the standard library from the sequence, with coordinates.
void peptide(const char* sequence) {
  std::ifstream lib(source_path("lib/standard.lib"));
  empty_library();
  Telvadata& t = telvadata;
  t.ncu = 0;
  t.iap.release();
  getlib(lib, 0);
  std::istringstream seq(std::string(sequence) + "\n");
  getseq(seq);
  iniseq();
  ASSERT_FALSE(haverr());
  gener();
}

// shodis on a real tetrapeptide: pairs only within one residue step, bounds
// never above the torsion-rotation range, ascending order.
class Covalent : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { peptide("ALA GLY SER LEU"); }
};

TEST_F(Covalent, ShodisOneResidueStep) {
  Telvadata& t = telvadata;
  LArr mask;
  mask.alloc(t.na);
  int m = 0, step = 0;
  for (int a = 1; a <= t.na; ++a) mask(a) = t.iael(a) == 1, m += mask(a);
  for (int a = 1; a <= t.na; ++a)
    for (int b = a + 1; b <= t.na; ++b) step += mask(a) && mask(b) && t.iar(b) - t.iar(a) <= 1;
  IArr pairs;
  RArr d;
  int n = -1;
  shodis(mask, 1000.0, pairs, d, n);
  EXPECT_EQ(n, step);
  ASSERT_EQ(int(d.size()), n);
  for (int i = 1; i <= n; ++i) {
    int a = pairs(1, i), b = pairs(2, i);
    EXPECT_LT(a, b);
    EXPECT_LE(t.iar(b) - t.iar(a), 1);
    double lo, hi;
    prange(a, b, lo, hi);
    EXPECT_LE(d(i), hi + 1e-12);
    if (i > 1) {
      EXPECT_TRUE(pairs(1, i - 1) < a || (pairs(1, i - 1) == a && pairs(2, i - 1) < b));
    }
  }
  // A smaller cut-off keeps exactly the pairs at or below it.
  int k = 0;
  for (int i = 1; i <= n; ++i) k += d(i) <= 4.0;
  RArr d4;
  int n4 = 0;
  shodis(mask, 4.0, pairs, d4, n4);
  EXPECT_EQ(n4, k);
  for (int i = 1; i <= n4; ++i) EXPECT_LE(d4(i), 4.0);
  // Fewer than two atoms: nothing.
  for (int a = 2; a <= t.na; ++a) mask(a) = false;
  shodis(mask, 1000.0, pairs, d, n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(d.size(), 0u);
}

}  // namespace

namespace {

// shodis on long side chains, where many bounds start unknown and the
// tightening takes several sweeps.
class LongChains : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { peptide("TRP LYS ARG MET"); }
};

// The triangle tightening as written out for shodis, on a full matrix of the
// pairs within one residue step, stopping after `maxsweep` sweeps; returns the
// number of sweeps run.
int tighten(const std::vector<int>& s, int maxsweep, std::vector<std::vector<double>>& d) {
  const Telvadata& t = telvadata;
  int m = int(s.size());
  auto first = [&](int r) {
    for (int k = 0; k < m; ++k)
      if (t.iar(s[std::size_t(k)]) >= r) return k;
    return m;
  };
  std::vector<int> last(static_cast<std::size_t>(m));
  for (int k = 0; k < m; ++k) last[std::size_t(k)] = std::max(first(t.iar(s[std::size_t(k)]) + 2) - 1, k);
  d.assign(std::size_t(m), std::vector<double>(std::size_t(m), 0.0));
  for (int k = 0; k < m; ++k)
    for (int l = k + 1; l <= last[std::size_t(k)]; ++l) {
      double lo, hi;
      prange(s[std::size_t(k)], s[std::size_t(l)], lo, hi);
      d[std::size_t(k)][std::size_t(l)] = d[std::size_t(l)][std::size_t(k)] = hi;
    }
  int sweep = 0;
  while (sweep < maxsweep) {
    ++sweep;
    int changed = 0;
    for (int k = 0; k + 1 < m; ++k)
      for (int l = k + 1; l <= last[std::size_t(k)]; ++l) {
        double& dkl = d[std::size_t(k)][std::size_t(l)];
        double old = dkl;
        for (int j = first(std::max(t.iar(s[std::size_t(l)]) - 1, 1)); j <= last[std::size_t(k)]; ++j) {
          if (j == k || j == l) continue;
          dkl = std::min(dkl, d[std::size_t(k)][std::size_t(j)] + d[std::size_t(j)][std::size_t(l)]);
        }
        d[std::size_t(l)][std::size_t(k)] = dkl;
        if (old - dkl > double(0.01f)) ++changed;
      }
    if (changed == 0) break;
  }
  return sweep;
}

TEST_F(LongChains, ShodisSweeps) {
  Telvadata& t = telvadata;
  LArr mask;
  mask.alloc(t.na);
  std::vector<int> s;
  for (int a = 1; a <= t.na; ++a) {
    mask(a) = true;
    s.push_back(a);
  }
  // Real geometry settles within the limit: the bounds of the 4-sweep
  // tightening are the converged ones, and shodis returns exactly those.
  std::vector<std::vector<double>> d4, dall;
  EXPECT_LE(tighten(s, 4, d4), 4);
  EXPECT_LT(tighten(s, 1000, dall), 4);
  IArr pairs;
  RArr d;
  int n = 0;
  shodis(mask, 1000.0, pairs, d, n);
  ASSERT_GT(n, 0);
  for (int i = 1; i <= n; ++i) {
    std::size_t k = std::size_t(pairs(1, i) - 1), l = std::size_t(pairs(2, i) - 1);
    EXPECT_DOUBLE_EQ(d(i), d4[k][l]) << pairs(1, i) << " " << pairs(2, i);
    EXPECT_DOUBLE_EQ(d(i), dall[k][l]);
  }
}

}  // namespace

// A layout where information travels back one row per sweep: the bound of
// positions 1 and 2 would fall to 8.91 only in a fifth sweep, so it stays
// unknown, while the bounds lowered in sweeps 3 and 4 are kept.
TEST(ShortPackTest, TighteningStopsAfterFourSweeps) {
  ShortPack p;
  p.build({0, 2, 2, 3, 3, 4, 4, 5}, 5);
  EXPECT_EQ(p.last, (std::vector<int>{0, 4, 4, 6, 6, 7, 7, 7}));
  EXPECT_EQ(p.j0, (std::vector<int>{0, 1, 1, 1, 1, 3, 3, 5}));
  for (double& v : p.d) v = 100.0;
  const std::vector<std::tuple<int, int, double>> shortb = {
      {1, 4, 1.848}, {2, 3, 1.766}, {3, 5, 1.460}, {4, 6, 1.312}, {5, 7, 1.029}, {6, 7, 1.495}};
  for (auto [k, l, v] : shortb) p.at(k, l) = v;
  EXPECT_EQ(p.tighten(), 4);
  EXPECT_DOUBLE_EQ(p.at(1, 2), 100.0);
  EXPECT_NEAR(p.at(1, 3), 7.144, 1e-9);  // lowered in sweep 4
  EXPECT_NEAR(p.at(2, 4), 7.062, 1e-9);  // lowered in sweep 4
  EXPECT_NEAR(p.at(3, 4), 5.296, 1e-9);  // lowered in sweep 3
  EXPECT_NEAR(p.at(5, 6), 2.524, 1e-9);
  // Another pass of at most four sweeps finishes the job: 8.91 in its first.
  EXPECT_EQ(p.tighten(), 2);
  EXPECT_NEAR(p.at(1, 2), 8.91, 1e-9);
}

// Nothing to tighten: one sweep, no change.
TEST(ShortPackTest, ConsistentBoundsTakeOneSweep) {
  ShortPack p;
  p.build({0, 1, 1, 2}, 2);
  for (double& v : p.d) v = 1.0;
  EXPECT_EQ(p.tighten(), 1);
  EXPECT_DOUBLE_EQ(p.at(1, 3), 1.0);
}
