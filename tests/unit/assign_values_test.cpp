// Seeding of the system generator, the normal distribution function, the
// shared Gaussian draw and the value record of the resonance assignment.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "assign/values.h"
#include "mervol/sysrand.h"

using namespace parameter_class;

// Checks seeding, uniform and Gaussian draws, and the value record against figures worked out by
// hand. The system generator and the Gaussian draw keep state between calls, so tests restart them
// before comparing exact sequences. Expected Gaussians come from hand_pair, which runs on a copy
// of the generator taken before the tested call draws from it.
TEST(SetSeed, DigitsGoRoundTheEntries) {
  struct Case {
    int seed, k;
    std::vector<std::int32_t> want;
  };
  // Digits are dealt out from the last one, and a later round appends to the entry: 1234567 over
  // three entries gives 7, 6, 5, then 74, 63, 52, then 741. A negative seed fills just the first
  // entry, with its signed last digit.
  const Case cases[] = {
      {123, 2, {31, 2}},
      {123, 4, {3, 2, 1, 0}},
      {0, 3, {0, 0, 0}},
      {-45, 3, {-5, 0, 0}},
      {7, 1, {7}},
      {1234567, 3, {741, 63, 52}},
  };
  for (const Case& c : cases) EXPECT_EQ(seed_digits(c.seed, c.k), c.want) << c.seed << " k=" << c.k;
}

TEST(SetSeed, KeepsItsArrayAndRepeatsTheSequence) {
  set_seed(123);
  ASSERT_EQ(seed_array().size(), 624u);
  EXPECT_EQ(seed_array()[0], 3);
  EXPECT_EQ(seed_array()[2], 1);
  EXPECT_EQ(seed_array()[3], 0);
  double a = urand2(), b = urand2();
  set_seed(123);
  EXPECT_EQ(a, urand2());
  EXPECT_EQ(b, urand2());
  set_seed(124);
  EXPECT_NE(a, urand2());
  urand2_restart();
}

TEST(InitRand, ClockArray) {
  // Entry i is the clock value plus 37 i.
  EXPECT_EQ(seed_clock(1000, 3), (std::vector<std::int32_t>{1000, 1037, 1074}));
  EXPECT_EQ(seed_clock(0, 1), (std::vector<std::int32_t>{0}));
  init_rand();  // seeds without failing
  urand2_restart();
}

TEST(Cdf, HalfAtZeroAndKnownValues) {
  for (double s : {0.01, 1.0, 7.5}) EXPECT_DOUBLE_EQ(cdf(0.0, s), 0.5);
  EXPECT_NEAR(cdf(1.0, 1.0), 0.8413447460685429, 1e-15);
  // The second argument is a standard deviation, not a variance: -2 with 2 is one deviation below
  // zero, the mirror image of the case above.
  EXPECT_NEAR(cdf(-2.0, 2.0), 1.0 - 0.8413447460685429, 1e-15);
}

TEST(Urand24, StaysBelowOne) {
  urand2_restart();
  for (int i = 0; i < 10000; ++i) {
    float u = urand24();
    ASSERT_GE(u, 0.0f);
    // Strict bound: a double within 2^-25 of 1 would round up to 1.0f when converted to float.
    ASSERT_LT(u, 1.0f);
  }
  urand2_restart();
}

// The polar pair by hand from a copy of the generator: (x f, y f).
void hand_pair(std::mt19937 g, double& z1, double& z2) {
  double x, y, rsq;
  do {
    double u1 = g() * (1.0 / 4294967296.0), u2 = g() * (1.0 / 4294967296.0);
    x = (u1 - 1.0) + u1;
    y = (u2 - 1.0) + u2;
    rsq = x * x + y * y;
  } while (!(rsq > 0.0 && rsq < 1.0));
  // The loop leaves rsq strictly between 0 and 1, so the logarithm is negative and the root real.
  double f = std::sqrt(-2.0 * std::log(rsq) / rsq);
  z1 = x * f;
  z2 = y * f;
}

TEST(Gauss, PolarPairFromTwoUniforms) {
  value_class::gauss_restart();
  urand2_restart();
  double x, y;
  hand_pair(sysgen(), x, y);
  EXPECT_EQ(value_class::gauss(), x);
  // The second deviate of the pair takes no uniform.
  std::mt19937 after_first = sysgen();
  double z2;
  // gasdev and gauss share one pair, so this call must return the deviate left over from gauss.
  value_class::gasdev(z2);
  EXPECT_EQ(z2, y);
  EXPECT_TRUE(after_first == sysgen());
  // The next draw starts a new pair.
  value_class::gauss();
  EXPECT_FALSE(after_first == sysgen());
  value_class::gauss_restart();
  urand2_restart();
}

TEST(Value, DrawsAroundTheValue) {
  value v;
  value_class::init_value(v, 120.0, 2.0);
  for (int i = 0; i < 1000; ++i) ASSERT_GE(value_class::get_randdev(v), 0.0);
  value zero;
  value_class::init_value(zero, 5.0, 0.0);
  // With a deviation of 0 each draw must collapse exactly onto the value, whatever the Gaussian
  // is.
  EXPECT_EQ(value_class::get_randdev(zero), 0.0);
  EXPECT_EQ(value_class::get_randvaldev(zero), 5.0);
  EXPECT_EQ(value_class::get_randvaldevfak(zero, 3.0), 5.0);
  value_class::gauss_restart();
  urand2_restart();
  double x, y;
  hand_pair(sysgen(), x, y);
  EXPECT_EQ(value_class::get_randvaldev(v), 120.0 + x * 2.0);
  // Second draw since the restart, hence y; the factor scales the deviation, not the value.
  EXPECT_EQ(value_class::get_randvaldevfak(v, 0.5), 120.0 + 2.0 * 0.5 * y);
  value_class::gauss_restart();
  urand2_restart();
}

TEST(Value, SetFlags) {
  value v;
  value_class::reset(v);
  EXPECT_FALSE(value_class::isset(v));
  EXPECT_EQ(v.val, -1000.0);
  value_class::set_val(v, 8.2);
  EXPECT_TRUE(value_class::isset(v));
  EXPECT_EQ(v.val, 8.2);
  EXPECT_EQ(v.dev, -1000.0);
  value_class::init_novalue(v);
  EXPECT_FALSE(value_class::isset(v));
  // Clearing the flag keeps the old number, so isset must be asked before val is used.
  EXPECT_EQ(v.val, 8.2);
  value_class::set_dev(v, 1.0, 0.5);
  EXPECT_TRUE(value_class::isset(v));
  EXPECT_EQ(v.dev, 0.5);
}

TEST(Ran1, NegativeArgumentRestartsTheSequence) {
  int idum = -1;
  double a = value_class::ran1(idum);
  // The argument is also an output: the negative start comes back as 1, so passing it again
  // continues the sequence.
  EXPECT_EQ(idum, 1);
  double b = value_class::ran1(idum);
  double c = value_class::ran1();
  // Hand values of the three congruential generators and the shuffle table.
  EXPECT_DOUBLE_EQ(a, 0.3900425101203423);
  EXPECT_DOUBLE_EQ(b, 0.17114841363267583);
  EXPECT_DOUBLE_EQ(c, 0.6423839040900616);
  idum = -1;
  EXPECT_EQ(value_class::ran1(idum), a);
  EXPECT_EQ(value_class::ran1(), b);
  for (int i = 0; i < 1000; ++i) {
    double u = value_class::ran1();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
}

// EXPECT_EXIT runs the block in a child process, so neither the exit nor the changed ran1 state
// reaches the other tests.
TEST(Ran1, BadStartEndsTheProgram) {
  // A first argument far above 54773 turns the remainders negative.
  EXPECT_EXIT(
      {
        value_class::ran1_restart();
        int idum = 300000000;
        value_class::ran1(idum);
        for (int i = 0; i < 1000; ++i) value_class::ran1();
      },
      testing::ExitedWithCode(1), "");
}
