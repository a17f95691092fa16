// Command look-up: exact match, abbreviation and ambiguity in table order.
#include <gtest/gtest.h>

#include "main/telva.h"

// Zero means no match, as for the empty word, and -1 an ambiguous one: "rea" fits both "read" and
// "readl", yet "read" itself gives 10.
TEST(Icoman, TableCases) {
  std::vector<std::string> names;
  for (const auto& s : command_table()) names.push_back(s.word);
  struct Case { const char* word; int slot; } cases[] = {
      {"read", 10}, {"rea", -1}, {"readl", 47}, {"s", -1}, {"write", -1},
      {"score", 24}, {"Atoms", 0}, {"showlabel", 49}, {"duomark", 78},
      {"library", 19}, {"score_test_ov", 81}, {"quit", 0}, {"", 0},
  };
  // EXPECT rather than ASSERT lets the remaining words run after a mismatch.
  for (const auto& c : cases) EXPECT_EQ(icoman(c.word, names, 20), c.slot) << c.word;
}
