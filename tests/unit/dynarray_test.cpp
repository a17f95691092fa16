// The growth rule of dynamic arrays, rank 1 and 2, and the lower-bound form.
#include <gtest/gtest.h>

#include "mervol/dynarray.h"

namespace {
// An allocated array of capacity c holding 1..c.
DynArray<int> filled(int c) {
  DynArray<int> a;
  // Margin 0 gives exactly c elements, so the cases start from a known capacity.
  ialo(a, c, 0);
  for (int i = 1; i <= c; ++i) a(i) = i;
  return a;
}
}  // namespace

// An absent or too small array gets n + m elements (11 + 100 = 111) and one with room stays as it
// is. Margin 0 forces exactly n, even if that shrinks the array. A negative margin leaves an
// allocated array alone but still counts for an absent one (5 - 2 = 3).
TEST(DynArray, GrowthRuleRank1) {
  struct Case {
    int cap;  // -1: unallocated
    int n, m, want, kept;
  } cases[] = {
      {-1, 5, -2, 3, 0},  {-1, 0, 0, 0, 0},   {10, 11, 100, 111, 10}, {10, 5, 100, 10, 10},
      {10, 5, 0, 5, 5},   {10, 20, -1, 10, 10}, {10, 0, 0, 0, 0},      {10, 10, 0, 10, 10},
  };
  for (const auto& c : cases) {
    DynArray<int> a = c.cap < 0 ? DynArray<int>() : filled(c.cap);
    ialo(a, c.n, c.m);
    EXPECT_TRUE(a.allocated());
    EXPECT_EQ(a.capacity(), c.want) << c.cap << " " << c.n << " " << c.m;
    for (int i = 1; i <= c.kept; ++i) EXPECT_EQ(a(i), i);
  }
  DynArray<std::string> s;
  salo(s, 1, 20);
  EXPECT_EQ(s.capacity(), 21);
  s(21) = "last";
  salo(s, 22, 20);
  EXPECT_EQ(s.capacity(), 42);
  EXPECT_EQ(s(21), "last");
  salob(s, 3, 1);
  EXPECT_EQ(s.capacity(), 3);
}

// A reallocation sets both extents anew: 4 x 10 asked for 3 x 12 with margins 0 and 5 becomes 3 x
// 17, so the first extent shrinks.
TEST(DynArray, GrowthRuleRank2) {
  struct Case {
    int c, d, n, p, m, q, we1, we2;
  } cases[] = {
      {3, 10, 3, 12, 0, 5, 3, 17},
      {4, 10, 3, 12, 0, 5, 3, 17},
      {4, 10, 3, 8, 0, 5, 4, 10},  // fits: unchanged
      {4, 10, 4, 10, 0, 0, 4, 10},
  };
  for (const auto& c : cases) {
    DynArray<double> a;
    ralo2(a, c.c, c.d, 0, 0);
    // With j at most 10, i * 100 + j differs for each element, so a value copied to the wrong
    // column shows up.
    for (int j = 1; j <= c.d; ++j)
      for (int i = 1; i <= c.c; ++i) a(i, j) = i * 100 + j;
    ralo2(a, c.n, c.p, c.m, c.q);
    EXPECT_EQ(a.extent(1), c.we1);
    EXPECT_EQ(a.extent(2), c.we2);
    for (int j = 1; j <= std::min(c.d, c.p); ++j)
      for (int i = 1; i <= std::min(c.c, c.n); ++i) EXPECT_EQ(a(i, j), i * 100 + j);
  }
}

TEST(DynArray, LowerBoundForm) {
  DynArray<int> a;
  ialol(a, 0, 9, 0);
  EXPECT_EQ(a.lbound(), 0);
  EXPECT_EQ(a.ubound(), 9);
  a(0) = 7;
  ialol(a, 0, 12, 3);
  EXPECT_EQ(a.ubound(), 15);
  EXPECT_EQ(a(0), 7);
  ialol(a, 1, 5, 0);  // other lower bound: nothing kept
  EXPECT_EQ(a.lbound(), 1);
  EXPECT_EQ(a.ubound(), 5);
}
