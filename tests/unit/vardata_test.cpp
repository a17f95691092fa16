// The list routines that read a variable's value back as numbers: items
// beyond 32 bits and numbers outside the language's own form are refused,
// and the canonical text is rewritten only from what was read.
#include <gtest/gtest.h>

#include "mervol/mervoldata.h"
#include "mervol/sysos.h"
#include "mervol/vardata.h"

namespace {

// "3,4" for the values read, "E" when the error flag was set; the earlier
// values stay where an item failed.
std::string ints(std::string text, std::vector<int> v = {7}) {
  clrerr();
  int n = int(v.size());
  expi(text, v, n);
  if (haverr()) {
    clrerr();
    return "E" + std::to_string(v[0]);
  }
  return text;
}

std::string reals(std::string text, std::vector<double> v = {7.0}) {
  clrerr();
  int n = int(v.size());
  expr(text, v, n);
  if (haverr()) {
    clrerr();
    return "E" + std::to_string(int(v[0]));
  }
  return text;
}

TEST(Vardata, IntegersWithin32Bits) {
  struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"42", "42"},           {" 4 2", "42"},         {"-2147483648", "-2147483648"},
      {"2147483647", "2147483647"}, {"+5", "5"},      {"", "7"},
      {"2147483648", "E7"},   {"-2147483649", "E7"},  {"3000000000", "E7"},
      {"4294967299", "E7"},   {"1.5", "E7"},          {"0x10", "E7"},
      {"1e3", "E7"},          {"abc", "E7"},
  };
  for (const auto& c : cases) EXPECT_EQ(ints(c.text), c.want) << c.text;
}

TEST(Vardata, RealsInTheLanguagesForm) {
  struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"2.5", "2.5"},  {"1d1", "10.0"},   {"1D-1", "0.1"},  {" 1 e 2", "100.0"}, {".5", "0.5"},
      {"3", "3.0"},    {"-4.", "-4.0"},   {"0x10", "E7"},   {"inf", "E7"},       {"-inf", "E7"},
      {"nan", "E7"},   {"infinity", "E7"}, {"1e400", "E7"}, {"1e", "E7"},        {"1.2.3", "E7"},
  };
  for (const auto& c : cases) EXPECT_EQ(reals(c.text), c.want) << c.text;
}

TEST(Vardata, ListCountAndPartialRead) {
  std::string t = "3, 4";
  std::vector<int> v;
  int n = 0;
  clrerr();
  expi(t, v, n);
  EXPECT_FALSE(haverr());
  EXPECT_EQ(n, 2);
  EXPECT_EQ(t, "3,4");
  // The second item fails: the first is read, the second keeps its value.
  t = "5,9999999999";
  v = {1, 2};
  n = 2;
  expi(t, v, n);
  EXPECT_TRUE(haverr());
  clrerr();
  EXPECT_EQ(v, (std::vector<int>{5, 2}));
}

}  // namespace
