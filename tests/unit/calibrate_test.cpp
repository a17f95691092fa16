// Tests of the NOE calibration kernel: the windows of sorted volumes and the
// constant chosen from them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "peaks/calibrate.h"

TEST(CalWindows, FourVolumes) {
  std::vector<CalWindow> w = calwindows(4);
  ASSERT_EQ(w.size(), 3u);
  const int want[3][2] = {{1, 3}, {1, 4}, {2, 3}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(w[k].s, want[k][0]) << k;
    EXPECT_EQ(w[k].m, want[k][1]) << k;
  }
}

TEST(CalWindows, FourHundredOneVolumes) {
  // step 3, half 200: starts 1, 4, ..., lengths 201, 204, ... while inside.
  std::vector<CalWindow> w = calwindows(401);
  ASSERT_FALSE(w.empty());
  EXPECT_EQ(w[0].s, 1);
  EXPECT_EQ(w[0].m, 201);
  EXPECT_EQ(w[1].s, 1);
  EXPECT_EQ(w[1].m, 204);
  int count = 0, last_s = 0;
  for (const CalWindow& c : w) {
    EXPECT_LE(c.s + c.m - 1, 401);
    EXPECT_EQ((c.s - 1) % 3, 0);
    EXPECT_EQ((c.m - 201) % 3, 0);
    if (c.s == 1) ++count;
    last_s = c.s;
  }
  EXPECT_EQ(count, 67);   // lengths 201..399
  EXPECT_EQ(last_s, 199); // 199 + 201 - 1 = 399; start 202 would need 402
  // Per start s, the lengths 201, 204, ... up to 402 - s: 1 + (201 - s) / 3.
  size_t total = 0;
  for (int s = 1; s <= 199; s += 3) total += 1 + (201 - s) / 3;
  EXPECT_EQ(w.size(), total);
  ASSERT_EQ(calwindows(1).size(), 1u);  // the whole run of one
  ASSERT_EQ(calwindows(2).size(), 1u);
}

TEST(CalFit, EqualVolumesGiveDrefToTheSixth) {
  bool in = false;
  double c = calfit(std::vector<double>(4, 1e5), 3.4, double(2.4f), 5.5, in);
  EXPECT_TRUE(in);
  // The single-precision exponent makes V^(1 + 3e-8) of V.
  EXPECT_NEAR(c / (std::pow(3.4, 6) * 1e5), 1.0, 1e-6);
}

TEST(CalFit, TableOfVolumeSets) {
  struct Case {
    std::vector<double> w;
    bool in;
    double c;
  } cases[] = {
      {{1e5, 1e5, 1e5, 1e5, 1.5e5, 4.5e5}, true, 207314232.1871665},
      // spread over nine decades: no window has half of the peaks in range
      {{1.0, 1e3, 1e6, 1e9}, false, 686896.1601467594},
  };
  for (const Case& k : cases) {
    bool in;
    double c = calfit(k.w, 3.4, double(2.4f), 5.5, in);
    EXPECT_EQ(in, k.in);
    EXPECT_NEAR(c / k.c, 1.0, 1e-9);
  }
}
