// Peak-overlap scores: the analytic score (scoreoverlap), the Monte Carlo
// score (scoreoverlapmc), their shared peak data and checks, and the self-tests.
#pragma once
#include <algorithm>
#include <cmath>
#include <string>

#include "mervol/words.h"
#include "model/telvadata.h"

// Tolerances of the dimensions in ppm, delta(1..3); a fourth dimension
// uses the third.
struct Delta {
  double v[3] = {0, 0, 0};
  Delta() = default;
  Delta(double d1, double d2, double d3) : v{d1, d2, d3} {}
  double operator()(int d) const { return v[std::min(d, 3) - 1]; }
  Delta scaled(double f) const { return Delta(f * v[0], f * v[1], f * v[2]); }
};

// Option values are single-precision numbers: 0.4 becomes 0.4000000059604645.
inline double single(double x) { return double(float(x)); }

namespace util_assertions {
extern bool assertions;
// Reports a failed consistency check and ends the program (while
// `assertions` is true). The value is shown on a plain "Var:" line.
void assertion_fail();
void assertion_fail(int line);
void assertion_fail(int line, double value);
}  // namespace util_assertions

namespace overlap {
// Smallest tolerance of the Gaussian kernel (1e-7 in single precision).
constexpr double kMinTol = double(1e-7f);
// Dimension count of peak list l; 0 for a list that does not exist.
int listdims(int l);
// The atom that dimension d of peak p stands for: the assigned atoms for
// dimensions 1 and 2, the heavy atom of the second (3) or first (4) assigned
// atom. 0 when the dimension has no such atom.
int dimatom(int d, int p);
// The selection test on the dimensions of the most recent peak list.
bool selected(int p);
// Admission of a peak to a per-peak score: the selection test or its own
// selection flag, and an atom for every dimension of peak list 1.
bool admitted(int p);
// Free-format numbers of plain lines: a double in full precision, a
// single-precision constant with the digits that identify it.
std::string fullreal(double x);
std::string singlereal(float x);
// Shift of atom a in shift list l, 999 when the list has no such column.
double listshift(int a, int l);
// The options dimto1..dimto3 of the current command in single precision.
Delta option_tolerances();
// False, with an error, for a negative tolerance or, for the Gaussian
// kernel, one below kMinTol.
bool tolerances_ok(const Delta& delta, bool gaussian);
}  // namespace overlap

namespace scoreoverlap {
double mue(double x, double m, double s);
double p_deg_k(double x, double a, double b);
float absval(double x);
bool checkatomselection(int p);
// Probability that peaks i and j of list l overlap; 0 when either peak lacks
// an atom in a scored dimension.
double ovperdim(int i, int j, const Delta& delta, int l);
// Probability that peak i overlaps another peak. The Monte Carlo companions
// run paircycles per pair (100 000) and peakcycles for the peak (1 000 000).
double calcpeakresolved(int i, double d1, double d2, double d3, int paircycles = 100000);
// Expected number of resolved peaks.
double scoreoverlappg(double d1, double d2, double d3, int paircycles = 100000,
                      int peakcycles = 1000000);
}  // namespace scoreoverlap

namespace scoreoverlapmc {
// Kernel mode: 0 Gaussian, 1 hard cut; any other mode yields -1 and fails
// check 263.
double ovonedim(double x, double tol, int modus = 0);
double distinguish(double x, double tol);
bool checkatomselection(int p);
// Kernel overlap of peaks i and j of list l on table(1..na, l).
double ovperdim(int i, int j, const Delta& delta, int l, int modus, const RArr& table);
double mc_peak_overlap(int i, int j, const Delta& delta, int l, int cycles, int modus = 0);
double calcpeakresolvedmc(int i, double d1, double d2, double d3, int cycles, int modus, bool random);
double mcscoreoverlap(double d1, double d2, double d3, int cycles, int modus, bool perpeak);
// Seeds of the two sampling routines (initial seed, first draw seed).
constexpr int kPairSeed = 981247;
constexpr int kPeakSeed = 96547847;
}  // namespace scoreoverlapmc

// Command handlers without a slot in the command table.
void scorepeakspg(Words& par, int& count, int len);
void scorepeakspgmc(Words& par, int& count, int len);

namespace score_test {
// Monte Carlo cycle counts of the self-tests; the command uses the defaults,
// the test driver divides them to keep runs short.
struct Cycles {
  int pair = 100000;
  int peak = 1000000;
  int all[3] = {1000000, 10000000, 100000000};
  Cycles divided(int by) const;
};
void test_mue();
void test_p_deg_k();
void test_ovonedim();
void test_ovperdim();
void test_calc_peak_overlap(const Cycles& c = {});
void test_mc_peak_overlap(const Cycles& c = {});
void test_mcscoreoverlap(const Cycles& c = {});
// True when tests 4 to 7 have their data; otherwise reports the error.
bool have_test_data();
// Runs tests first..last (1 to 7) with the given cycle counts.
void run(int first, int last, const Cycles& c);
}  // namespace score_test
