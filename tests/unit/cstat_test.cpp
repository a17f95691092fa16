// Shift statistics and the scores built on them: the column reader of the
// shift-statistics table (and the shipped table against the residue
// library), the interval probability, the Monte Carlo count and experiment
// leaving the shifts exactly as they were, the noise commands and the
// Gaussian-density score against hand values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "files/readcmd.h"
#include "files/textio.h"
#include "labelling/cstat.h"
#include "mervol/mervoldata.h"
#include "mervol/messages.h"
#include "mervol/sysos.h"
#include "model/telvadata.h"
#include "tests/unit/capture.h"

namespace {

std::string source() {
  const char* s = std::getenv("DUOMARK_SOURCE");
  return s ? s : "..";
}

// A line of the table from its fields, in the columns the reader expects.
std::string statline(const std::string& res, const std::string& atom, const std::string& count,
                     const std::string& low, const std::string& high, const std::string& mean,
                     const std::string& sd, char col36 = ' ') {
  auto right = [](const std::string& s, size_t w) { return std::string(w - s.size(), ' ') + s; };
  auto left = [](const std::string& s, size_t w) { return s + std::string(w - s.size(), ' '); };
  std::string l = left(res, 4) + " " + left(atom, 10) + std::string(9, ' ') + right(count, 11) + col36 +
                  right(low, 9) + " " + right(high, 15) + right(mean, 11) + right(sd, 8);
  EXPECT_EQ(l.size(), 80u);
  return l;
}

TEST(StatLine, Columns) {
  lab_libextend::StatLine s;
  ASSERT_EQ(lab_libextend::readstatline(statline("ALA", "HA", "2000", "-1.0", "8.5", "4.33", "0.43"), s), "");
  EXPECT_EQ(s.res, "ALA");
  EXPECT_EQ(s.atom, "HA");
  EXPECT_EQ(s.count, 2000);
  EXPECT_EQ(s.low, -1.0);
  EXPECT_EQ(s.high, 8.5);
  EXPECT_EQ(s.mean, 4.33);  // exactly the double nearest 4.33
  EXPECT_EQ(s.sd, 0.43);
  EXPECT_EQ(s.sdtext, "    0.43");
}

TEST(StatLine, FieldCases) {
  struct Case {
    std::string line;
    std::string res, atom;
    int count;
    double low, high, mean, sd;
  };
  const Case cases[] = {
      // residue cut to 3 characters
      {statline("CYSS", "HB2", "500", "1.0", "5.0", "3.03", "0.38"), "CYS", "HB2", 500, 1.0, 5.0, 3.03, 0.38},
      // a digit in column 36 is not part of the count
      {statline("GLY", "HA2", "123", "0.5", "7.5", "3.97", "0.37", '4'), "GLY", "HA2", 123, 0.5, 7.5, 3.97, 0.37},
      // three implied decimals, exponent forms, blank fields
      {statline("SER", "HG", "", "12345", "", "0.39E1", "370"), "SER", "HG", 0, 12.345, 0.0, 3.9, 0.37},
      {statline("THR", "HG1", "7", "-500", "1.5D1", "51", "1E-1"), "THR", "HG1", 7, -0.5, 15.0, 0.051, 0.0001},
      // a line cut short: the missing columns are blank
      {"LYS  QZ", "LYS", "QZ", 0, 0.0, 0.0, 0.0, 0.0},
      {"", "", "", 0, 0.0, 0.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    lab_libextend::StatLine s;
    SCOPED_TRACE(c.line);
    ASSERT_EQ(lab_libextend::readstatline(c.line, s), "");
    EXPECT_EQ(s.res, c.res);
    EXPECT_EQ(s.atom, c.atom);
    EXPECT_EQ(s.count, c.count);
    EXPECT_DOUBLE_EQ(s.low, c.low);
    EXPECT_DOUBLE_EQ(s.high, c.high);
    EXPECT_DOUBLE_EQ(s.mean, c.mean);
    EXPECT_DOUBLE_EQ(s.sd, c.sd);
  }
  // a count whose last digit stands in column 35 reads whole; eleven digits
  // do not fit an integer
  lab_libextend::StatLine s;
  ASSERT_EQ(lab_libextend::readstatline(statline("ALA", "H", "1234567890", "1", "2", "3", "4"), s), "");
  EXPECT_EQ(s.count, 1234567890);
  EXPECT_EQ(lab_libextend::readstatline(statline("ALA", "H", "12345678901", "1", "2", "3", "4"), s), "count");
}

TEST(StatLine, BadFields) {
  lab_libextend::StatLine s;
  EXPECT_EQ(lab_libextend::readstatline(statline("ALA", "HA", "2O00", "1", "2", "3", "4"), s), "count");
  EXPECT_EQ(lab_libextend::readstatline(statline("ALA", "HA", "12.5", "1", "2", "3", "4"), s), "count");
  EXPECT_EQ(lab_libextend::readstatline(statline("ALA", "HA", "1", "x", "2", "3", "4"), s), "minimum");
  EXPECT_EQ(lab_libextend::readstatline(statline("ALA", "HA", "1", "1", "2..", "3", "4"), s), "maximum");
  EXPECT_EQ(lab_libextend::readstatline(statline("ALA", "HA", "1", "1", "2", "3a", "4"), s), "mean");
  EXPECT_EQ(lab_libextend::readstatline(statline("ALA", "HA", "1", "1", "2", "3", "1E999"), s),
            "standard deviation");
}

TEST(StatLine, FixedRealIsCorrectlyRounded) {
  double v = 0.0;
  ASSERT_TRUE(textio::readfixreal("433", 2, v));
  EXPECT_EQ(v, 4.33);
  ASSERT_TRUE(textio::readfixreal("  1 2345", 3, v));  // blanks are ignored
  EXPECT_EQ(v, 12.345);
  ASSERT_TRUE(textio::readfixreal("-0.1", 3, v));
  EXPECT_EQ(v, -0.1);
  EXPECT_FALSE(textio::readfixreal("E5", 3, v));
  // an overflow is no number, and leaves the next free-format read unharmed
  EXPECT_FALSE(textio::readfixreal("1E999", 3, v));
  ASSERT_TRUE(textio::readreal("8.5", v));
  EXPECT_EQ(v, 8.5);
}

// Every line of the shipped table reads and names an atom of the standard
// library's residue of that name.
TEST(StatLine, ShippedTableLandsOnLibraryAtoms) {
  Words par = {"lib", source() + "/lib/standard.lib"};
  par.resize(kMaxWords);
  int count = 2;
  mervoldata.infos = mervoldata.infof = 3;
  std::string out;
  {
    Capture c;
    clrerr();
    readf(par, count, kWordLen);
    out = c.str();
  }
  ASSERT_FALSE(haverr()) << out;
  const Telvadata& t = telvadata;
  std::ifstream in(source() + "/lib/brmb.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  int n = 0;
  for (; textio::getline(in, line, 200); ++n) {
    SCOPED_TRACE(line);
    EXPECT_LE(line.size(), 80u);
    lab_libextend::StatLine s;
    ASSERT_EQ(lab_libextend::readstatline(line, s), "");
    EXPECT_GE(s.count, 5);
    EXPECT_GT(s.sd, 0.0);
    EXPECT_LT(s.low, s.mean);
    EXPECT_GT(s.high, s.mean);
    bool found = false;
    for (int r = 1; r <= t.naa && !found; ++r) {
      if (t.aanam(r) != s.res) continue;
      for (int j = t.ifirat(r); j <= t.lasat(r) && !found; ++j) found = t.atnam(j, r) == s.atom;
    }
    EXPECT_TRUE(found);
  }
  EXPECT_GT(n, 250);
}

TEST(ExpPeakInterval, HandValues) {
  using scoreexppeaks::exppeakinterval;
  EXPECT_NEAR(exppeakinterval(0, 1, -1, 1), 0.6826894921370859, 1e-15);
  EXPECT_NEAR(exppeakinterval(5, 2, 3, 7), 0.6826894921370859, 1e-15);
  EXPECT_NEAR(exppeakinterval(0, 1, -1.959963984540054, 1.959963984540054), 0.95, 1e-15);
  EXPECT_DOUBLE_EQ(exppeakinterval(4.25, 0.44, 4.25, 999), 0.5);
  EXPECT_DOUBLE_EQ(exppeakinterval(4.25, 0.44, 0, 999), 1.0);
  EXPECT_NEAR(exppeakinterval(4.25, 0.44, 4.2, 4.4), 0.1786509595847026, 1e-15);
  EXPECT_EQ(exppeakinterval(4.25, 0.44, 4.3, 4.3), 0.0);
  EXPECT_LT(exppeakinterval(4.25, 0.44, 4.4, 4.2), 0.0);  // reversed bounds
}

// Two residues' worth of atoms (N H CA HA each, protons on the heavy atom
// before them) and three 3-D peaks (HA, H, N): peaks 1 and 2 stand for the
// same atoms, peak 3 for the second residue.
struct Peaks : ::testing::Test {
  void SetUp() override {
    mervoldata.infos = mervoldata.infof = 3;
    mervoldata.iured = 0;
    clrerr();
    clrarg();
    Telvadata& d = telvadata;
    d.na = 8;
    d.nr = 0;
    d.iah.alloc(8), d.asel.alloc(8), d.cstat.alloc(6, 8), d.ncstat.alloc(8), d.shift.alloc(8, 1);
    const double mean[8] = {120, 8.2, 56, 4.3, 118, 8.0, 55, 4.1};
    const double sd[8] = {3, 0.5, 2, 0.4, 3, 0.5, 2, 0.4};
    const double meas[8] = {121, 8.3, 56, 4.3, 119.72, 8.72, 55, 4.0};
    for (int a = 1; a <= 8; ++a) {
      d.iah(a) = a % 2 == 0 ? a - 1 : a;
      d.asel(a) = true;
      d.cstat(1, a) = mean[a - 1], d.cstat(2, a) = sd[a - 1];
      d.ncstat(a) = 100;
      d.shift(a, 1) = meas[a - 1];
    }
    d.npkl = 1;
    d.ndim.alloc(1);
    d.ndim(1) = 3;
    d.npeaks = 3;
    d.ipa.alloc(2, 3), d.ppm.alloc(4, 3), d.psel.alloc(3);
    peak(1, 4, 2), peak(2, 4, 2), peak(3, 8, 6);
  }
  void TearDown() override {
    telvadata.npeaks = telvadata.npkl = telvadata.na = 0;
    clrerr();
  }
  static void peak(int p, int a1, int a2) {
    Telvadata& d = telvadata;
    d.ipa(1, p) = a1, d.ipa(2, p) = a2;
    d.ppm(1, p) = d.shift(a1, 1), d.ppm(2, p) = d.shift(a2, 1), d.ppm(3, p) = d.shift(a2 - 1, 1);
    d.ppm(4, p) = kNoPpm;
    d.psel(p) = true;
  }
  static std::vector<double> column() {
    std::vector<double> v;
    for (int a = 1; a <= telvadata.na; ++a) v.push_back(telvadata.shift(a, 1));
    return v;
  }
};

TEST_F(Peaks, AnalyticCount) {
  const double a[3] = {0, 0, 0}, b[3] = {999, 999, 999};
  EXPECT_NEAR(scoreexppeaks::expmultpeakinterval(a, b, 1), 3.0, 1e-12);
  const double a1[3] = {4.2, 0, 0}, b1[3] = {4.4, 999, 999};
  double p12 = scoreexppeaks::exppeakinterval(4.3, 0.4, 4.2, 4.4);
  double p3 = scoreexppeaks::exppeakinterval(4.1, 0.4, 4.2, 4.4);
  EXPECT_NEAR(scoreexppeaks::expmultpeakinterval(a1, b1, 1), 2 * p12 + p3, 1e-12);
  telvadata.ipa(2, 3) = 0;  // unassigned: skipped
  EXPECT_NEAR(scoreexppeaks::expmultpeakinterval(a1, b1, 1), 2 * p12, 1e-12);
  telvadata.ndim(1) = 0;  // a list without dimensions: every peak counts 1
  EXPECT_EQ(scoreexppeaks::expmultpeakinterval(a1, b1, 1), 3.0);
}

TEST_F(Peaks, MonteCarloCountLeavesShifts) {
  const double a[3] = {4.2, 0, 0}, b[3] = {4.4, 999, 999};
  std::vector<double> before = column();
  EXPECT_EQ(scoreexppeaks::mcexpnrpeaks(a, b, 1, 1), 2.0);
  double e = scoreexppeaks::mcexpnrpeaks(a, b, 1, 2000);
  EXPECT_EQ(column(), before);
  EXPECT_EQ(scoreexppeaks::mcexpnrpeaks(a, b, 1, 2000), e);  // re-seeded: repeats
  // shifts 4.3 (twice) and 4.0 with sd 0.4
  double want = 2 * scoreexppeaks::exppeakinterval(4.3, 0.4, 4.2, 4.4) +
                scoreexppeaks::exppeakinterval(4.0, 0.4, 4.2, 4.4);
  EXPECT_NEAR(e, want, 0.05);
  const double c[3] = {4.3, 0, 0};  // strict bounds
  EXPECT_EQ(scoreexppeaks::mcexpnrpeaks(c, b, 1, 1), 0.0);
}

TEST_F(Peaks, ShiftFromPeakFallsBack) {
  Telvadata& d = telvadata;
  EXPECT_EQ(scoreexppeaks::getshiftfrompeak(3, 1, 1), 4.0);
  d.shift(8, 1) = kNoShift;
  d.ppm(1, 3) = 4.05;
  EXPECT_EQ(scoreexppeaks::getshiftfrompeak(3, 1, 1), 4.05);
  d.ppm(1, 3) = 0.0;
  EXPECT_EQ(scoreexppeaks::getshiftfrompeak(3, 1, 1), 999.0);
  EXPECT_EQ(scoreexppeaks::getshiftfrompeak(3, 3, 1), 119.72);  // heavy atom of the second atom
}

TEST_F(Peaks, ExperimentCountsAndRestores) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("cstat_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path old = fs::current_path();
  fs::current_path(dir);
  std::vector<double> before = column();
  double s;
  {
    Capture c;
    s = montecarloverlap::moncarloverlap(1, 0.4, 0.4, 0.4, true).value();
  }
  // pairs (1,2), (2,1): 1; the four others: exp(-0.5 (0.09 + 0.1764 + 1.6384) / 0.16)
  EXPECT_NEAR(s, 2 + 4 * std::exp(-0.5 * 1.9048 / 0.16), 1e-12);
  {
    Capture c;
    montecarloverlap::moncarloverlap(20, 0.4, 0.4, 0.4, false);
  }
  EXPECT_EQ(column(), before);
  std::ifstream in("overlapped.txt");
  std::string l;
  int n = 0;
  while (std::getline(in, l)) {
    EXPECT_EQ(l, " 121.0");
    ++n;
  }
  EXPECT_EQ(n, 4);
  fs::current_path(old);
  fs::remove_all(dir);
}

TEST_F(Peaks, UniformNoiseNeverLowers) {
  Telvadata& d = telvadata;
  std::vector<double> before = column();
  d.shift(3, 1) = kNoShift;
  before[2] = kNoShift;
  Words w;
  int count = 0;
  introducepeaknoise(w, count, kWordLen);
  for (int a = 1; a <= d.na; ++a) {
    EXPECT_GE(d.shift(a, 1), before[size_t(a - 1)]);
    EXPECT_LT(d.shift(a, 1), before[size_t(a - 1)] + d.cstat(2, a));
  }
}

TEST_F(Peaks, GaussianScore) {
  Telvadata& d = telvadata;
  d.ndim(1) = 2;
  d.psel(2) = d.psel(3) = false;
  // peak 1 with peak 2 (same position) and peak 3 (0.3 and 0.42 ppm away)
  float r = std::sqrt(float(0.3 * 0.3 + 0.42 * 0.42));
  double far = float(200.0 * std::exp(-double(r) * double(r) / 2.0));
  EXPECT_DOUBLE_EQ(scoregauss::scoregaussian(), 200.0 + far);
  d.ppm(1, 3) = d.ppm(1, 1) + 1.0, d.ppm(2, 3) = d.ppm(2, 1);
  EXPECT_EQ(scoregauss::scoregaussian(), 200.0 + double(float(200.0 * std::exp(-0.5))));
  EXPECT_NEAR(200.0 * std::exp(-0.5), 121.306, 1e-3);
  d.ppm(1, 3) = kNoPpm;  // only dimension 2 in common: distance 0
  EXPECT_EQ(scoregauss::scoregaussian(), 400.0);
  d.asel(4) = false;  // peak 1 not selected
  EXPECT_EQ(scoregauss::scoregaussian(), 0.0);
  d.asel(4) = true, d.psel(1) = false;
  EXPECT_EQ(scoregauss::scoregaussian(), 0.0);
}

TEST_F(Peaks, RandomShiftsSpread) {
  Telvadata& d = telvadata;
  d.na = 100;
  d.shift.alloc(100, 1);
  lab_libextend::initprotgauss();
  double sum = 0, sq = 0;
  for (int a = 1; a <= 100; ++a) sum += d.shift(a, 1), sq += d.shift(a, 1) * d.shift(a, 1);
  double mean = sum / 100, sd = std::sqrt(sq / 100 - mean * mean);
  EXPECT_NEAR(mean, 10.0, 3.0);
  EXPECT_NEAR(sd, 10.0, 3.0);
}

}  // namespace
