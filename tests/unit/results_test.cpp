// Command results: replacement by name, growth, clearing and name rules.
#include <gtest/gtest.h>

#include "mervol/results.h"

TEST(Results, StoreLookUpClear) {
  inires();
  int i = 0;
  double r = 0;
  std::complex<float> c;
  std::string s;
  iresul("n", 5);
  sresul("n", "text");
  EXPECT_EQ(resultdata::nres, 1);
  EXPECT_EQ(result("n", i, r, c, s), 4);
  EXPECT_EQ(s, "text");
  rresul("best magnitude for orientation 1", 2.5);
  cresul("z", {1.0f, -2.0f});
  EXPECT_EQ(resultdata::rnam.size() - 1, 4u);  // capacity doubled from 2
  EXPECT_EQ(result("best magnitude for orientation 1", i, r, c, s), 2);
  EXPECT_DOUBLE_EQ(r, 2.5);
  EXPECT_EQ(result("z", i, r, c, s), 3);
  EXPECT_EQ(c, std::complex<float>(1.0f, -2.0f));
  EXPECT_EQ(result("N", i, r, c, s), 0);  // case counts
  inires();
  EXPECT_EQ(resultdata::nres, 0);
  EXPECT_EQ(result("n", i, r, c, s), 0);
}

TEST(Results, LongNamesAreCut) {
  inires();
  const std::string longname(40, 'x');
  int i = 0;
  double r = 0;
  std::complex<float> c;
  std::string s;
  iresul(longname, 1);
  iresul(longname, 2);  // the whole name is compared: a further entry
  EXPECT_EQ(resultdata::nres, 2);
  EXPECT_EQ(result(longname, i, r, c, s), 0);
  EXPECT_EQ(result(longname.substr(0, 32), i, r, c, s), 1);
  EXPECT_EQ(i, 2);
  setres(" ", 0, 0, {}, "", 1);  // a blank name clears
  EXPECT_EQ(resultdata::nres, 0);
  // A cut that ends in blanks leaves a name found without them.
  rresul("best magnitude for orientation          1", 2.5);
  EXPECT_EQ(result("best magnitude for orientation", i, r, c, s), 2);
  EXPECT_EQ(r, 2.5);
}
