// Blocks of a column display and the ruler of numbers above its columns.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "mervol/columns.h"

namespace {

using Blocks = std::vector<std::pair<int, int>>;

TEST(ColumnBlocks, OneBlockWhenTheColumnsFitElseEqualBlocks) {
  struct Case {
    int n, width;
    Blocks want;
  } cases[] = {
      {0, 385, {}},
      {1, 385, {{1, 1}}},
      {385, 385, {{1, 385}}},
      {386, 385, {{1, 193}, {194, 386}}},
      {600, 385, {{1, 300}, {301, 600}}},
      {1300, 385, {{1, 325}, {326, 650}, {651, 975}, {976, 1300}}},
      {10, 4, {{1, 4}, {5, 8}, {9, 10}}},
  };
  for (const Case& c : cases) EXPECT_EQ(columns::blocks(c.n, c.width), c.want) << c.n << " " << c.width;
}

// Columns numbered 9..15 with column 5 (number 13) a gap: the segment start
// 14 comes first and leaves out the segment end 12 before the gap; 15 and
// 10 would touch a number placed earlier.
TEST(ColumnRuler, SegmentsFirstThenMultiplesOfFive) {
  auto number = [](int c) { return 8 + c; };
  auto gap = [](int c) { return c == 5; };
  EXPECT_EQ(columns::ruler(1, 7, 0, number, gap), "9   14 ");
}

// A block starting at column 3 (number 103): without a margin the number does
// not fit left of its column; a margin of two positions takes its head.
TEST(ColumnRuler, TheMarginHoldsTheHeadOfTheFirstNumber) {
  auto number = [](int c) { return 100 + c; };
  auto none = [](int) { return false; };
  EXPECT_EQ(columns::ruler(3, 7, 0, number, none), "  107");
  EXPECT_EQ(columns::ruler(3, 7, 2, number, none), "103 107");
}

}  // namespace
