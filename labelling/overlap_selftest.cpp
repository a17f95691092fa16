// Self-tests of the peak-overlap scores and the command score_test_ov: fixed
// kernel values beside their expected texts, then the analytic and Monte
// Carlo scores on peaks 1 to 3 of the loaded data.
#include "labelling/commands.h"
#include "labelling/overlap.h"
#include "labelling/plainline.h"
#include "mervol/messages.h"

namespace {

// Constants of the tests are single-precision values.
constexpr double f(float x) { return double(x); }

// The computed value is printed in full next to the expected one in single precision; nothing is
// compared or failed here, so the reader judges the agreement.
void compare_line(double computed, float expected) {
  plain::Line().s(overlap::fullreal(computed)).s(overlap::singlereal(expected)).put();
}

// "value expected" at level 2, the value cut to five characters.
void expect_line(double value, const char* expected) {
  putlin(2, realf(value, 5, 5) + " " + expected);
}

void value_line(const std::string& label, double value) { putlin(2, label + realf(value, 5, 5)); }

// A tolerance of 999 makes the third dimension almost neutral: a shift difference of 100 there
// still gives a kernel of exp(-0.5 * (100/999)^2), about 0.995. The Monte Carlo line uses the
// Gaussian kernel (mode 0) with drawn shifts.
void peak_probabilities(int k, const score_test::Cycles& c) {
  std::string n = std::to_string(k);
  double a = scoreoverlap::calcpeakresolved(k, 3, 3, 999, c.pair);
  value_line("Analytical  " + n + ": ", a);
  double m = scoreoverlapmc::calcpeakresolvedmc(k, 3, 3, 999, c.peak, 0, true);
  value_line("Mc          " + n + ": ", m);
  putlin(2, "");
}

// The result is false in every case, so that a check can report its reason and fail in one return
// statement.
bool refuse(const std::string& why) {
  errmsg("Overlap tests 4 to 7 skipped: " + why + ".");
  return false;
}

}  // namespace

namespace score_test {

// A divisor below 1 counts as 1, and no cycle count falls below 1: a count of 5 divided by 10
// gives 1, not 0. The Monte Carlo means divide by the cycle count, so a zero would make them
// undefined.
Cycles Cycles::divided(int by) const {
  Cycles c = *this;
  by = std::max(by, 1);
  c.pair = std::max(pair / by, 1);
  c.peak = std::max(peak / by, 1);
  for (int& n : c.all) n = std::max(n / by, 1);
  return c;
}

void test_mue() {
  plain::line("testing mue");
  compare_line(scoreoverlap::mue(1, 1, 0.5), 0.797885f);
  compare_line(scoreoverlap::mue(1, f(0.4f), 0.5), 0.388372f);
  compare_line(scoreoverlap::mue(f(0.3f), f(0.4f), 0.5), 0.782085f);
}

void test_p_deg_k() {
  plain::line("testing p_deg_k");
  compare_line(scoreoverlap::p_deg_k(1, 1, 1), 0.550695f);
  compare_line(scoreoverlap::p_deg_k(f(0.1f), 1, f(0.1f)), 0.0990123f);
  compare_line(scoreoverlap::p_deg_k(f(0.1f), 1, 1), 0.705341f);
  compare_line(scoreoverlap::p_deg_k(1, 2, 3), 0.800656f);
  compare_line(scoreoverlap::p_deg_k(f(0.01f), 0, 1), 0.99995f);
}

// The Gaussian depends on x / tol alone: a tenth of the tolerance gives exp(-0.005) = 0.995012,
// the tolerance itself exp(-0.5) = 0.606531. Ten tolerances give exp(-50), which vanishes in the
// five printed characters.
void test_ovonedim() {
  putlin(2, "testing ovonedim");
  const double tol = f(0.01f);
  expect_line(scoreoverlapmc::ovonedim(f(0.001f), tol, 0), "0.995012");
  expect_line(scoreoverlapmc::ovonedim(f(0.01f), tol, 0), "0.606531");
  expect_line(scoreoverlapmc::ovonedim(f(0.1f), tol, 0), "0");
  expect_line(scoreoverlapmc::ovonedim(1, tol, 0), "0");
}

void test_ovperdim() {
  putlin(2, "testing ovperdim");
  const Delta delta(f(0.03f), f(0.03f), f(0.03f));
  struct Step {
    int j;
    double scale;
    bool kernel_first;
    const char* expected;
  };
  // Widening the tolerances tenfold divides the exponent by 100. For peak 3 at scale 100, ln
  // 0.899585 is about -0.1058; at scale 10 it becomes -10.58, which gives 0.0000253629, and at
  // scale 1 about -1058, which prints as 0.
  const Step steps[] = {{1, 1, true, "0"},      {2, 1, true, "1"},
                        {2, 10, true, "1"},     {2, 100, true, "1"},
                        {3, 1, false, "0"},     {3, 10, false, "0.0000253629"},
                        {3, 100, false, "0.899585"}};
  for (const Step& s : steps) {
    Delta tol = delta.scaled(s.scale);
    auto kernel = [&] { expect_line(scoreoverlapmc::ovperdim(1, s.j, tol, 1, 0, telvadata.shift), s.expected); };
    auto analytic = [&] { putlin(2, realf(scoreoverlap::ovperdim(1, s.j, tol, 1), 5, 5)); };
    if (s.kernel_first) kernel(), analytic();
    else analytic(), kernel();
  }
}

void test_calc_peak_overlap(const Cycles& c) {
  putlin(2, "testing calcpeakoverlap");
  peak_probabilities(1, c);
  peak_probabilities(2, c);
  putlin(2, "peak is away from the others an not overlapped ");
  peak_probabilities(3, c);
  // With random false the single cycle reads the shifts of list 1 instead of drawing them, so the
  // result does not depend on the random numbers.
  value_line("Mc-only one cycle  4: ", scoreoverlapmc::calcpeakresolvedmc(3, 3, 3, 999, 1, 0, false));
  putlin(2, "end test calcpeakoverlap");
}

void test_mc_peak_overlap(const Cycles& c) {
  putlin(2, "testingoverlap in one dimension between mc and ana ");
  putlin(2, " comparing ovprobability between peak 1 and 2 ");
  const Delta tol(f(0.03f), f(0.6f), 10);
  putlin(2, "ANA:" + realp(scoreoverlap::ovperdim(1, 2, tol, 1), 5));
  putlin(2, "mc:" + realp(scoreoverlapmc::mc_peak_overlap(1, 2, tol, 1, c.pair, 0), 5));
}

void test_mcscoreoverlap(const Cycles& c) {
  putlin(2, "Scoring over all peaks ");
  for (int k = 0; k < 3; ++k) {
    std::string n = std::to_string(k + 1);
    double mc = scoreoverlapmc::mcscoreoverlap(3, 3, 999, c.all[k], 0, false);
    value_line("Mc  allpeaks " + n + ":", mc);
    double ana = scoreoverlap::scoreoverlappg(3, 3, 999, c.pair, c.peak);
    value_line("Ana allpeaks " + n + ":", ana);
  }
  putlin(2, "end test mcsscoreoverlap");
}

// Run before the first test that needs loaded data. Tests 4 to 7 index peaks 1 to 3 directly, so
// the list must hold them, with an atom and a shift in each dimension of list 1. One atom with a
// positive statistics count is enough to pass the statistics check.
bool have_test_data() {
  const Telvadata& t = telvadata;
  if (t.npkl < 1) return refuse("no peak list");
  if (t.npeaks < 3) return refuse("fewer than three peaks");
  bool stats = false;
  for (int a = 1; a <= t.na && t.ncstat.allocated(); ++a) stats = stats || t.ncstat(a) > 0;
  if (!stats || !t.cstat.allocated()) return refuse("no shift statistics");
  int n = overlap::listdims(1);
  for (int p = 1; p <= 3; ++p)
    for (int d = 1; d <= n; ++d) {
      int a = overlap::dimatom(d, p);
      if (a == 0) return refuse("peak " + std::to_string(p) + " has no atom in dimension " + std::to_string(d));
      // A listed shift above 990 is taken to mean that the atom has none.
      if (overlap::listshift(a, 1) > 990.0)
        return refuse("the atom of dimension " + std::to_string(d) + " of peak " + std::to_string(p) +
                      " has no shift");
    }
  return true;
}

void run(int first, int last, const Cycles& c) {
  for (int k = std::max(first, 1); k <= std::min(last, 7); ++k) {
    // The data check runs once, at the first data test of the range: at k = 4 for a range from 1,
    // at k = 6 for a range from 6. If it fails, the remaining tests are dropped, while tests 1 to
    // 3 have already run.
    if (k >= 4 && k == std::max(first, 4) && !have_test_data()) return;
    switch (k) {
      case 1: test_mue(); break;
      case 2: test_p_deg_k(); break;
      case 3: test_ovonedim(); break;
      case 4: test_ovperdim(); break;
      case 5: test_calc_peak_overlap(c); break;
      case 6: test_mc_peak_overlap(c); break;
      default: test_mcscoreoverlap(c); break;
    }
  }
}

void score_test_ov(Words&, int&) { run(1, 7, Cycles()); }

}  // namespace score_test
