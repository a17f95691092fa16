// The grouping rules of the overlay clustering on hand-made pair matrices,
// including the matrices on which a growing threshold could never end.
#include <gtest/gtest.h>

#include <vector>

#include "analysis/overlay.h"

namespace {

struct Pair {
  int i, j;
  double v;
};

DArr<double> matrix(int n, const std::vector<Pair>& pairs) {
  DArr<double> d;
  d.alloc(n, n);
  d.fill(-1.0);
  for (const Pair& p : pairs) d(p.i, p.j) = d(p.j, p.i) = p.v;
  return d;
}

std::vector<int> groups(int n, const std::vector<Pair>& pairs) {
  IArr cl;
  clustr(matrix(n, pairs), n, cl);
  std::vector<int> out;
  for (int i = 1; i <= n; ++i) out.push_back(cl(i));
  return out;
}

TEST(Clustr, Table) {
  struct Case {
    const char* what;
    int n;
    std::vector<Pair> pairs;
    std::vector<int> want;
  };
  const std::vector<Case> cases = {
      {"values 1, 2, 4 end in one cluster", 3, {{1, 2, 1.0}, {1, 3, 2.0}, {2, 3, 4.0}}, {1, 1, 1}},
      // {1,2} gets 1, {3,4} 2, {5,6} 3; the merge of 1 and 2 frees number 2,
      // which is not reused and 3 is not renumbered.
      {"numbers are not reused",
       6,
       {{1, 2, 1.0}, {3, 4, 1.5}, {5, 6, 2.0}, {2, 3, 3.0}},
       {1, 1, 1, 1, 3, 3}},
      {"a residue without values joins nothing", 3, {{1, 2, 1.0}}, {1, 1, 0}},
      {"no value at all", 3, {}, {0, 0, 0}},
      {"all values equal", 4, {{1, 2, 2.0}, {1, 3, 2.0}, {2, 4, 2.0}}, {1, 1, 1, 1}},
      {"smallest value 0", 3, {{1, 2, 0.0}, {2, 3, 5.0}}, {1, 1, 1}},
      {"a single item", 1, {}, {0}},
  };
  for (const Case& c : cases) EXPECT_EQ(groups(c.n, c.pairs), c.want) << c.what;
}

TEST(Clustr, ReadsTheUpperTriangleOnly) {
  DArr<double> d = matrix(3, {{1, 2, 1.0}});
  d(3, 1) = 2.0;  // below the diagonal: ignored
  IArr cl;
  clustr(d, 3, cl);
  EXPECT_EQ(cl(3), 0);
}

TEST(Upgma, ReturnsTheIdentityOrder) {
  IArr order;
  upgma(matrix(4, {{1, 2, 3.0}, {1, 3, 1.0}, {2, 3, 2.0}, {3, 4, 0.5}}), 4, order);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(order(i), i);
  upgma(matrix(3, {}), 3, order);
  EXPECT_EQ(order(3), 3);
}

}  // namespace
