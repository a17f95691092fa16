// Violated-restraint lists and the Karplus-curve parser: the deletion count,
// the mark strings and the curves that are accepted or refused.
#include <gtest/gtest.h>

#include <string>

#include "mervol/sysos.h"
#include "restraints/jcoupl.h"
#include "restraints/viosta.h"

namespace {

TEST(Violdel, RoundsWithSinglePrecisionPercent) {
  struct Case {
    int n;
    double del;
    int want;
  } cases[] = {
      // n * delete / 100 exactly one half falls just below it: no deletion
      {1, 50.0, 0},
      {3, 50.0, 1},  {2, 50.0, 1}, {4, 50.0, 2}, {1, 100.0, 1}, {7, 100.0, 7},
      {5, 10.0, 0},  {6, 10.0, 1}, {10, 0.0, 0}, {0, 100.0, 0}, {3, 100.0, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(violdel(c.n, c.del), c.want) << c.n << " " << c.del;
}

TEST(Violmarks, StarAtMaximumPlusElsewhere) {
  const double v1[] = {0.1, 0.5, 0.3, 0.5, 0.2};
  EXPECT_EQ(violmarks(v1, 5, 0.2), " *+* ");  // equal to the cutoff: no mark
  const double v2[] = {0.1, 0.2};
  EXPECT_EQ(violmarks(v2, 2, 0.2), "  ");  // listed but never above the cutoff
  const double v3[] = {0.0, 0.7, 0.7};
  EXPECT_EQ(violmarks(v3, 3, 0.5), " **");
}

TEST(Viocell, LayoutsAndTarget) {
  EXPECT_EQ(viocell(1, 0.2, 0.4, 4, 2), "   1 0.2000  0.40");
  EXPECT_EQ(viocell(12, 3.14159, 31.4, 1, 1), "  12    3.1  31.4");
  // Counts and values that fill or outgrow their columns stay apart.
  EXPECT_EQ(viocell(9999, 99.9999, 99.99, 4, 2), "9999 99.9999 99.99");
  EXPECT_EQ(viocell(10000, 445.45, 445.45, 4, 2), "10000 445.4500 445.45");
  EXPECT_EQ(viocell(12345, 67133.04, 3.25, 1, 2), "12345 67133.0  3.25");
  EXPECT_EQ(viocell(1, 1234567.0, 100.0, 4, 2), "   1 1234567.0000 100.00");
  EXPECT_EQ(viotf(0.2), "     0.20");
  EXPECT_EQ(viotf(99999.8), " 99999.80");
  EXPECT_EQ(viotf(0.1), " 1.00E-01");  // below the single-precision 0.1
  EXPECT_EQ(viotf(0.05), " 5.00E-02");
  EXPECT_EQ(viotf(123456.0), " 1.23E+05");
}

TEST(Karpar, Coefficients) {
  double abc[3] = {9, 9, 9};
  clrerr();
  karpar("6.4*cos(t)**2-1.4*cos(t)+1.9", abc);
  ASSERT_FALSE(haverr());
  EXPECT_NEAR(abc[0], 1.9, 1e-12);
  EXPECT_NEAR(abc[1], -1.4, 1e-12);
  EXPECT_NEAR(abc[2], 6.4, 1e-12);
  karpar("2.0+cos(phi)", abc);  // no cos^2 term
  ASSERT_FALSE(haverr());
  EXPECT_NEAR(abc[0], 2.0, 1e-12);
  EXPECT_NEAR(abc[1], 1.0, 1e-12);
  EXPECT_NEAR(abc[2], 0.0, 1e-12);
}

TEST(Karpar, RefusedCurves) {
  for (const std::string text : {"cos(x)**3", "3.0+x", "cos()+1", "cos(x+1", "cos(x)+nosuch(x)"}) {
    double abc[3] = {0, 0, 0};
    clrerr();
    karpar(text, abc);
    EXPECT_TRUE(haverr()) << text;
  }
  clrerr();
}

}  // namespace
