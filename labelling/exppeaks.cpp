// Expected number of peaks in a box of shifts (scoreexppeaks): analytically
// from the atoms' shift statistics, and by Monte Carlo on the shifts with
// Gaussian noise; the commands computeexppeaks and ComputeExpMcPeaks.
#include <cmath>
#include <initializer_list>
#include <vector>

#include "labelling/cstat.h"
#include "labelling/overlap.h"
#include "mervol/messages.h"
#include "mervol/numutil.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "model/telvadata.h"
#include "model/quantities.h"

namespace scoreexppeaks {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Bound index of dimension d: a fourth dimension uses the third bound.
inline int bound(int d) { return std::min(d, 3) - 1; }

// The atoms of dimensions 1..n of peak p; false when one has none.
bool peakatoms(int p, int n, int* atoms) {
  for (int d = 1; d <= n; ++d)
    if ((atoms[d - 1] = overlap::dimatom(d, p)) == 0) return false;
  return true;
}

// A peak dimension of the Monte Carlo count: its atom and the value taken
// when the atom has no shift.
struct PeakDim {
  int atom;
  double fallback;
};

double fallback(int p, int d) {
  double v = telvadata.ppm(d, p);
  return v <= 0.0 ? 999.0 : v;
}

}  // namespace

double exppeakinterval(double w, double s, double a, double b) {
  double r = std::sqrt(2.0) * s;
  return 0.5 * (-std::erf((a - w) / r) + std::erf((b - w) / r));
}

bool getstatsfrompeak(int p, int d, double& mean, double& sd) {
  int x = overlap::dimatom(d, p);
  if (x == 0 || !telvadata.cstat.allocated()) return false;
  mean = telvadata.cstat(1, x);
  sd = telvadata.cstat(2, x);
  return true;
}

double getshiftfrompeak(int p, int d, int l) {
  int x = overlap::dimatom(d, p);
  double v = x == 0 ? kNoShift : overlap::listshift(x, l);
  return v > 990.0 ? fallback(p, d) : v;
}

double expmultpeakinterval(const double a[3], const double b[3], int l) {
  int n = overlap::listdims(l);
  double e = 0.0;
  for (int p = 1; p <= telvadata.npeaks; ++p) {
    if (n < 1) {
      e += 1.0;
      continue;
    }
    double f = 1.0, m = 0.0, s = 0.0;
    bool ok = true;
    for (int d = 1; d <= n && ok; ++d)
      if ((ok = getstatsfrompeak(p, d, m, s))) f *= exppeakinterval(m, s, a[bound(d)], b[bound(d)]);
    if (ok) e += f;
  }
  return e;
}

double mcexpnrpeaks(const double a[3], const double b[3], int l, int cycles) {
  const Telvadata& t = telvadata;
  int init = -kSeed;
  gasdev(init);
  int idum = kSeed;
  if (cycles < 1) return 0.0;
  int na = t.na, n = overlap::listdims(l), np = std::max(t.npeaks, 0);
  // The noise goes into column 1; the count reads column l.
  std::vector<double> saved(size_t(na) + 1), w(size_t(na) + 1), col(size_t(na) + 1), sd(size_t(na) + 1, 0.0);
  std::vector<int> noisy;
  for (int x = 1; x <= na; ++x) {
    w[x] = saved[x] = overlap::listshift(x, 1);
    col[x] = overlap::listshift(x, l);
    if (t.cstat.allocated()) sd[x] = t.cstat(2, x);
    if (saved[x] < 990.0) noisy.push_back(x);
  }
  const double* read = l == 1 ? w.data() : col.data();
  std::vector<PeakDim> dims;
  int counted = 0;
  int atoms[4];
  for (int p = 1; p <= np && n >= 1; ++p) {
    if (!peakatoms(p, n, atoms)) continue;
    for (int d = 1; d <= n; ++d) dims.push_back({atoms[d - 1], fallback(p, d)});
    ++counted;
  }
  double lo[4], hi[4];
  for (int d = 1; d <= 4; ++d) lo[d - 1] = a[bound(d)], hi[d - 1] = b[bound(d)];
  std::vector<double> g(noisy.size());
  long long hits = 0;
  for (int c = 1; c <= cycles; ++c) {
    if (cycles > 1 && !noisy.empty()) {
      gasdev_fill(idum, g.data(), long(noisy.size()));
      for (size_t k = 0; k < noisy.size(); ++k) w[noisy[k]] = saved[noisy[k]] + sd[noisy[k]] * g[k];
    }
    if (n < 1) {
      hits += np;
      continue;
    }
    const PeakDim* pd = dims.data();
    for (int k = 0; k < counted; ++k, pd += n) {
      bool inside = true;
      for (int d = 0; d < n && inside; ++d) {
        double x = read[pd[d].atom];
        if (x > 990.0) x = pd[d].fallback;
        inside = lo[d] < x && x < hi[d];
      }
      hits += inside;
    }
  }
  return double(hits) / cycles;
}

double onepeakov(double x, double s, double y) {
  return std::exp(-(y - x) * (y - x) / (2.0 * s * s)) / (s * std::sqrt(2.0 * kPi));
}

double twopeak(double A, double B, double C, double D, double x) {
  double sA = std::sqrt(A), sB = std::sqrt(B), sC = std::sqrt(C), sD = std::sqrt(D), sx = std::sqrt(x);
  double e = sC * sB + sx * (sB + sD) + sA * sD - 2.0 * x * (C * sB + A * sD);
  return std::exp(-e / (2.0 * sB * sD)) / (2.0 * kPi * B * D);
}

double allpeakov(double& r1, double& r2) {
  const Telvadata& t = telvadata;
  r1 = r2 = 0.0;
  double total = 0.0;
  for (int p = 1; p <= t.npeaks && p <= t.na; ++p) {
    if (!t.psel(p)) continue;
    if (overlap::listdims(t.npkl) != 2) break;
    double m = t.cstat(1, p), s = t.cstat(2, p);
    total = std::trunc(total + std::exp(-std::sqrt(m) * std::sqrt(s) / s) / (2.0 * kPi * s * s));
  }
  return total;
}

}  // namespace scoreexppeaks

namespace {

// The options of a command from their parts, each appended to the text so
// far with the trailing blanks of that removed.
std::string assemble(std::initializer_list<std::string> parts) {
  std::string s;
  for (const std::string& p : parts) s = textutil::rtrim(s) + p;
  return s;
}

// Reads the box and the peak list; false, with an error, for a list that
// does not exist.
bool readbox(double a[3], double b[3], int& pkl) {
  static const char* lo[3] = {"a1", "a2", "a3"};
  static const char* hi[3] = {"b1", "b2", "b3"};
  for (int d = 0; d < 3; ++d) a[d] = rparam(lo[d]), b[d] = rparam(hi[d]);
  pkl = iparam("pkl");
  if (pkl < 1 || pkl > telvadata.npkl) {
    errmsg("Peak list " + intp(pkl) + " does not exist.");
    return false;
  }
  return true;
}

void report(const char* head, const double a[3], const double b[3], int pkl, double e) {
  std::string line = head;
  int n = overlap::listdims(pkl);
  for (int d = 1; d <= n; ++d) {
    int k = std::min(d, 3) - 1;
    line += " a";
    line += intp(d);
    line += " : ";
    line += realf(a[k], 5, 5);
    line += " b";
    line += intp(d);
    line += " : ";
    line += realf(b[k], 5, 5);
  }
  line += " : ";
  line += realf(e, 5, 5);
  putlin(2, line);
}

}  // namespace

void computeexpnrpeaks(Words& par, int& count, int) {
  params(par, count, assemble({"a1=@r=0 b1=@r=999", " a2=@r=0 b2=@r=999", " a3=@r=0 b3=@r=999", " pkl=@i=1"}));
  if (haverr()) return;
  double a[3], b[3];
  int pkl = 0;
  if (!readbox(a, b, pkl)) return;
  double e = scoreexppeaks::expmultpeakinterval(a, b, pkl);
  report("Expected Number of Peaks in interval ANA: ", a, b, pkl, e);
}

void mccomputeexpmcpeaks(Words& par, int& count, int) {
  params(par, count,
         assemble({"a1=@r=0 b1=@r=999", " a2=@r=0 b2=@r=999", " a3=@r=0 b3=@r=999",
                   " cycles=" + quantity::optionint(quantity::kSteps) + "=1 ", " pkl=@i=1 "}));
  if (haverr()) return;
  double a[3], b[3];
  int pkl = 0;
  if (!readbox(a, b, pkl)) return;
  int cycles = iparam("cycles");
  if (cycles < 1) {
    errmsg("Number of cycles " + intp(cycles) + " must be at least 1.");
    return;
  }
  double e = scoreexppeaks::mcexpnrpeaks(a, b, pkl, cycles);
  report("Expected Number of Peaks in interval MC : ", a, b, pkl, e);
}
