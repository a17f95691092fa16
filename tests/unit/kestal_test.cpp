// The limit look-up of the calibration tables: the first entry at most the
// volume, with equal neighbours and values exactly on the table.
#include <gtest/gtest.h>

#include "restraints/kestal.h"

namespace {

TEST(Limidx, ExactAndBetweenValues) {
  const double t[] = {100.0, 50.0, 50.0, 20.0, 5.0};
  struct Case {
    double x;
    int j;
  } cases[] = {{1000.0, 1}, {100.0, 1}, {99.9, 2}, {50.0, 2}, {49.9, 4},
               {20.0, 4},   {19.9, 5},  {5.0, 5},  {4.9, 5},  {0.0, 5}};
  for (const Case& c : cases) EXPECT_EQ(limidx(c.x, t, 5), c.j) << c.x;
}

TEST(Limidx, ConstantAndSingleTables) {
  const double c[] = {7.0, 7.0, 7.0};
  EXPECT_EQ(limidx(7.0, c, 3), 1);
  EXPECT_EQ(limidx(6.9, c, 3), 3);
  const double one[] = {3.0};
  EXPECT_EQ(limidx(5.0, one, 1), 1);
  EXPECT_EQ(limidx(1.0, one, 1), 1);
}

}  // namespace
