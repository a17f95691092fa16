// Seeded randomness of the resonance assignment (parameter_class) and the
// value record with its Gaussian draws (value_class).
#pragma once
#include <cstdint>
#include <vector>

namespace parameter_class {

// Number of 32-bit integers in the seed of the system generator.
constexpr int kSeedSize = 624;

// The seed array of k entries made from the decimal digits of seed: entry 1
// takes the last digit (with the seed's sign), the further digits go round
// entries 2..k, 1, ... each collecting one more digit.
std::vector<std::int32_t> seed_digits(int seed, int k);
// The seed array of k entries from a clock count c: c + 37 (i - 1).
std::vector<std::int32_t> seed_clock(std::int32_t c, int k);
// Seeds the system generator (mervol/sysrand.h) with an array.
void seed_generator(const std::vector<std::int32_t>& a);

// Seeds the system generator from the digits of seed; the array is kept.
void set_seed(int seed);
// The array of the last set_seed.
const std::vector<std::int32_t>& seed_array();
// Seeds the system generator from the clock's tick count.
void init_rand();
// Probability that a normal variable of mean 0 and deviation sigma is <= x.
double cdf(double x, double sigma);

}  // namespace parameter_class

// A real value with its deviation and whether it has been given.
struct value {
  double val = -1000.0;
  double dev = -1000.0;
  bool setflag = false;
};

namespace value_class {

void init_value(value& v, double val, double dev);
void init_novalue(value& v);
void set_val(value& v, double val);
void set_dev(value& v, double val, double dev);
void reset(value& v);
bool isset(const value& v);
// |z dev|, val + z dev and val + dev factor z, with z one shared deviate.
double get_randdev(const value& v);
double get_randvaldev(const value& v);
double get_randvaldevfak(const value& v, double factor);
// x := one standard Gaussian deviate of the shared draw.
void gasdev(double& x);
// The shared draw itself: polar Box-Muller on the system generator; the
// second deviate of a pair waits for the next call.
double gauss();
// Forgets a waiting second deviate (tests only).
void gauss_restart();

// Three-generator shuffled uniform generator with its own state; a negative
// argument (or the first call with an argument) initialises it and sets the
// argument to 1. A deviate in [0, 1).
double ran1(int& idum);
double ran1();
// Forgets the initialisation of ran1 (tests only).
void ran1_restart();

}  // namespace value_class
