// Seeding of the system generator, the normal distribution function, the
// shared Gaussian draw and the assignment's own shuffled uniform generator.
#include "assign/values.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

#include "assign/freeline.h"
#include "mervol/sysos.h"
#include "mervol/sysrand.h"

namespace parameter_class {

namespace {
// Only set_seed writes this array, so it is empty until the first set_seed and init_rand leaves it
// as it was.
std::vector<std::int32_t> kept_seed;
}

std::vector<std::int32_t> seed_digits(int seed, int k) {
  // Unsigned arithmetic: an entry that collects many digits wraps instead of
  // overflowing.
  std::vector<std::uint32_t> a(std::max(k, 1), 0u);
  a[0] = static_cast<std::uint32_t>(seed % 10);
  int q = seed / 10;
  std::size_t i = 0;
  while (q > 0) {
    // The index moves before the digit is stored, so entry 0 gets a second digit only after a full
    // round: seed 123 with k = 2 puts 3 in a[0], 2 in a[1], then makes a[0] 3 * 10 + 1 = 31.
    i = (i + 1) % a.size();
    a[i] = a[i] * 10u + static_cast<std::uint32_t>(q % 10);
    q /= 10;
  }
  return std::vector<std::int32_t>(a.begin(), a.end());
}

std::vector<std::int32_t> seed_clock(std::int32_t c, int k) {
  std::vector<std::int32_t> a(std::max(k, 0));
  for (int i = 0; i < k; ++i)
    a[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(c) + 37u * static_cast<std::uint32_t>(i));
  return a;
}

void seed_generator(const std::vector<std::int32_t>& a) {
  std::vector<std::uint32_t> u(a.begin(), a.end());
  std::seed_seq seq(u.begin(), u.end());
  sysgen().seed(seq);
}

void set_seed(int seed) {
  kept_seed = seed_digits(seed, kSeedSize);
  seed_generator(kept_seed);
}

const std::vector<std::int32_t>& seed_array() { return kept_seed; }

void init_rand() {
  auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  // Only the low 32 bits of the tick count are kept.
  auto c = static_cast<std::int32_t>(static_cast<std::uint32_t>(ticks));
  seed_generator(seed_clock(c, kSeedSize));
}

double cdf(double x, double sigma) { return (std::erf(x / (1.4142135623730951 * sigma)) + 1.0) / 2.0; }

}  // namespace parameter_class

namespace value_class {

namespace {
// While the flag is set, G holds the unused half of a pair; seeding the system generator does not
// clear it, gauss_restart does.
bool GAUS_STORED = false;
double G = 0.0;
}  // namespace

void init_value(value& v, double val, double dev) { v.val = val, v.dev = dev, v.setflag = true; }
void init_novalue(value& v) { v.setflag = false; }
// Leaves dev as it stands, unlike set_dev.
void set_val(value& v, double val) { v.val = val, v.setflag = true; }
void set_dev(value& v, double val, double dev) { init_value(v, val, dev); }
void reset(value& v) { v.val = -1000.0, v.dev = -1000.0, v.setflag = false; }
bool isset(const value& v) { return v.setflag; }

double gauss() {
  if (GAUS_STORED) {
    GAUS_STORED = false;
    return G;
  }
  double x, y, rsq;
  do {
    double u1 = urand2(), u2 = urand2();
    x = (u1 - 1.0) + u1;
    y = (u2 - 1.0) + u2;
    // Points outside the unit circle are drawn again, and so is the origin, where the logarithm
    // and the division below would fail.
    rsq = x * x + y * y;
  } while (!(rsq > 0.0 && rsq < 1.0));
  double f = std::sqrt(-2.0 * std::log(rsq) / rsq);
  G = y * f;
  GAUS_STORED = true;
  return x * f;
}

void gauss_restart() { GAUS_STORED = false; }

double get_randdev(const value& v) { return std::fabs(gauss() * v.dev); }
double get_randvaldev(const value& v) { return v.val + gauss() * v.dev; }
double get_randvaldevfak(const value& v, double factor) { return v.val + v.dev * factor * gauss(); }
void gasdev(double& x) { x = gauss(); }

namespace {
int IFF = 0;
int IX1 = 0, IX2 = 0, IX3 = 0;
// Indexed 1 to 97; entry 0 stays unused.
double R[98];
double RM1 = 0.0, RM2 = 0.0;

// The constants keep each product plus increment within a 32-bit int: the largest, 7141 * 259199 +
// 54773, is 1850994832.
constexpr int M1 = 259200, IA1 = 7141, IC1 = 54773;
constexpr int M2 = 134456, IA2 = 8121, IC2 = 28411;
constexpr int M3 = 243000, IA3 = 4561, IC3 = 51349;

void ran1_init(int& idum) {
  IFF = 1;
  RM1 = 1.0 / M1;
  RM2 = 1.0 / M2;
  // The subtraction is done in 64 bits because a strongly negative idum would overflow an int.
  IX1 = static_cast<int>((static_cast<long long>(IC1) - idum) % M1);
  IX1 = (IA1 * IX1 + IC1) % M1;
  IX2 = IX1 % M2;
  IX1 = (IA1 * IX1 + IC1) % M1;
  IX3 = IX1 % M3;
  for (int j = 1; j <= 97; ++j) {
    IX1 = (IA1 * IX1 + IC1) % M1;
    IX2 = (IA2 * IX2 + IC2) % M2;
    // IX1 gives the coarse step and IX2 fills the gap below it, so the result stays under 1.
    R[j] = (IX1 + IX2 * RM2) * RM1;
  }
  idum = 1;
}

double ran1_next() {
  IX1 = (IA1 * IX1 + IC1) % M1;
  IX2 = (IA2 * IX2 + IC2) % M2;
  IX3 = (IA3 * IX3 + IC3) % M3;
  // IX3 runs from 0 to 242999, which gives j from 1 to 97.
  int j = 1 + (97 * IX3) / M3;
  if (j > 97 || j < 1) {
    freeline::Line().s(" error in ran1 j=").i(j).put();
    stopit(1);
  }
  // The old entry must be taken before the slot is refilled, since this delay is the shuffle.
  double r = R[j];
  R[j] = (IX1 + IX2 * RM2) * RM1;
  return r;
}
}  // namespace

double ran1(int& idum) {
  if (idum < 0 || IFF == 0) ran1_init(idum);
  return ran1_next();
}

// Does not check IFF, so the table must already have been filled by a call with an argument.
double ran1() { return ran1_next(); }

void ran1_restart() { IFF = 0; }

}  // namespace value_class
