// Range tree of the measured spectra: build layout, the partition sort, and
// the box search against brute force and against a level-by-level record
// tree that follows the search steps literally (which fixes the hit order).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "assign/rangetree.h"

using namespace rangetree_class;

namespace {

// Points by columns: p[(j - 1) * ndim + d - 1].
struct Points {
  int ndim, n;
  std::vector<double> p;
  double at(int d, int j) const { return p[size_t(j - 1) * ndim + d - 1]; }
};

Points random_points(std::mt19937& g, int ndim, int n, int grid) {
  Points pts{ndim, n, std::vector<double>(size_t(ndim) * n)};
  // Coordinates on a coarse grid give many ties.
  for (double& x : pts.p) x = 0.5 * double(g() % unsigned(grid));
  return pts;
}

// The reference answer: both bounds are inclusive, the hits come in ascending number, and a box
// with low above high in some dimension gives none.
std::vector<int> brute(const Points& pts, const std::vector<double>& lo, const std::vector<double>& hi) {
  std::vector<int> hits;
  for (int j = 1; j <= pts.n; ++j) {
    bool in = true;
    for (int d = 1; d <= pts.ndim && in; ++d) in = lo[d - 1] <= pts.at(d, j) && pts.at(d, j) <= hi[d - 1];
    if (in) hits.push_back(j);
  }
  return hits;
}

// res[0] is the next free position, counted from 1 with the counter itself as position 1, so an
// empty result starts at 2. After h hits it is h + 2 and the numbers stand in res[1] to res[h]. A
// point is reported at most once, so npoints + 1 elements are enough.
std::vector<int> search(const rangetree& t, const std::vector<double>& lo, const std::vector<double>& hi) {
  std::vector<std::int32_t> res(size_t(t.npoints) + 1);
  res[0] = 2;
  get_range(t, lo.data(), hi.data(), res.data());
  return std::vector<int>(res.begin() + 1, res.begin() + (res[0] - 1));
}

// The tree as nested level records, built and searched step by step.
struct Ref {
  // One level holds the sorted keys of one dimension. assoc has the next dimension for a whole run
  // of positions, leaf for a single position, and pos the point numbers, which exist only in the
  // last dimension.
  std::vector<double> splitval;
  std::vector<Ref> assoc, leaf;
  std::vector<int> pos;
};

struct RefTree {
  int ndim;
  // Exchanges whole columns, as the sort of the build does.
  static void sort(std::vector<std::vector<double>>& cols, std::vector<int>& ids, int k, int left, int right) {
    int i = left, j = right;
    // The pivot is the middle element, and both scans stop at keys equal to it, so equal keys are
    // exchanged too. The order in which ties end up decides the order of hits, so a library sort
    // could not stand in here.
    double pivot = cols[size_t((left + right) / 2 - 1)][size_t(k - 1)];
    do {
      while (cols[size_t(i - 1)][size_t(k - 1)] < pivot) ++i;
      while (pivot < cols[size_t(j - 1)][size_t(k - 1)]) --j;
      if (i <= j) {
        std::swap(cols[size_t(i - 1)], cols[size_t(j - 1)]);
        std::swap(ids[size_t(i - 1)], ids[size_t(j - 1)]);
        ++i, --j;
      }
    } while (i <= j);
    if (left < j) sort(cols, ids, k, left, j);
    if (i < right) sort(cols, ids, k, i, right);
  }
  // A single point needs no sorting, so its remaining dimensions become a chain of levels with one
  // key each. d counts the dimensions still to go, which makes k = ndim - d + 1 the current one.
  void chain(Ref& r, const std::vector<double>& c, int id, int d) {
    int k = ndim - d + 1;
    r.splitval = {c[size_t(k - 1)]};
    if (d == 1) {
      r.pos = {id};
    } else {
      r.leaf.resize(1);
      chain(r.leaf[0], c, id, d - 1);
    }
  }
  // cols and ids are taken by value, because every level sorts its own points by its own dimension
  // and must not disturb the order of the level above.
  void knot(Ref& r, std::vector<std::vector<double>> cols, std::vector<int> ids, int d) {
    int n = int(cols.size()), k = ndim - d + 1;
    sort(cols, ids, k, 1, n);
    for (auto& c : cols) r.splitval.push_back(c[size_t(k - 1)]);
    if (d == 1) {
      r.pos = ids;
      return;
    }
    r.leaf.resize(size_t(n));
    if (n == 1) {
      chain(r.leaf[0], cols[0], ids[0], d - 1);
      return;
    }
    r.assoc.resize(size_t(n));
    inner(r, cols, ids, d, 1, n);
  }
  void inner(Ref& r, const std::vector<std::vector<double>>& cols, const std::vector<int>& ids, int d, int lo,
             int hi) {
    // The run lo..hi stores its associated level at its middle position. No two runs share a
    // middle: 1..5 uses slot 3, 1..3 slot 2, 1..2 slot 1 and 4..5 slot 4, so slot 5 stays empty. A
    // half that shrinks to one position gets a leaf chain instead.
    int mid = (lo + hi) / 2;
    knot(r.assoc[size_t(mid - 1)], {cols.begin() + lo - 1, cols.begin() + hi},
         {ids.begin() + lo - 1, ids.begin() + hi}, d - 1);
    if (lo < mid) inner(r, cols, ids, d, lo, mid);
    else chain(r.leaf[size_t(mid - 1)], cols[size_t(mid - 1)], ids[size_t(mid - 1)], d - 1);
    if (hi > mid + 1) inner(r, cols, ids, d, mid + 1, hi);
    else chain(r.leaf[size_t(mid)], cols[size_t(mid)], ids[size_t(mid)], d - 1);
  }

  const std::vector<double>* lo;
  const std::vector<double>* hi;
  std::vector<int> hits;
  void position(const Ref& r, int p, int k) {
    double v = r.splitval[size_t(p - 1)];
    // A single position has not been compared with the box yet, so its key is tested here before
    // the search goes on to the next dimension or records the hit.
    if (!((*lo)[size_t(k - 1)] <= v && v <= (*hi)[size_t(k - 1)])) return;
    if (k < ndim) range(r.leaf[size_t(p - 1)], k + 1);
    else hits.push_back(r.pos[size_t(p - 1)]);
  }
  void node(const Ref& r, int a, int b, int k) {
    // All keys of the run a..b are already known to lie inside the box in this dimension. The
    // search therefore goes straight to the level of the next dimension, or reports the whole run
    // in stored order.
    if (k < ndim) range(r.assoc[size_t((a + b) / 2 - 1)], k + 1);
    else
      for (int p = a; p <= b; ++p) hits.push_back(r.pos[size_t(p - 1)]);
  }
  // A run of one position has no associated level, so it has to go through its leaf.
  void either(const Ref& r, int a, int b, int k) { a == b ? position(r, a, k) : node(r, a, b, k); }
  void range(const Ref& r, int k) {
    const auto& sv = r.splitval;
    double low = (*lo)[size_t(k - 1)], high = (*hi)[size_t(k - 1)];
    int m, l, rr;
    find_split(sv.data(), int(sv.size()), low, high, m, l, rr);
    if (l == rr) return position(r, l, k);
    if (sv[size_t(l - 1)] >= low && sv[size_t(rr - 1)] <= high) return node(r, l, rr, k);
    // Follows the low bound down the left half. When key c is not below low, everything in c +
    // 1..b lies between low and the split key and is taken whole; the search then narrows to a..c.
    // The one position left over is tested by itself.
    int a = l, b = m;
    while (a < b) {
      int c = (a + b) / 2;
      if (sv[size_t(c - 1)] < low) a = c + 1;
      else either(r, c + 1, b, k), b = c;
    }
    position(r, a, k);
    // The mirror image for the high bound: when key c is not above high, the run a..c is taken
    // whole and the search moves on to its right.
    a = m + 1, b = rr;
    while (a < b) {
      int c = (a + b) / 2;
      if (sv[size_t(c - 1)] > high) b = c;
      else either(r, a, c, k), a = c + 1;
    }
    position(r, a, k);
  }
};

Ref ref_build(const Points& pts) {
  std::vector<std::vector<double>> cols;
  std::vector<int> ids;
  for (int j = 1; j <= pts.n; ++j) {
    cols.emplace_back(pts.p.begin() + (j - 1) * pts.ndim, pts.p.begin() + j * pts.ndim);
    ids.push_back(j);
  }
  Ref r;
  // Building never reads the bounds, so they may be null here.
  RefTree{pts.ndim, nullptr, nullptr, {}}.knot(r, cols, ids, pts.ndim);
  return r;
}

std::vector<int> ref_search(const Ref& r, int ndim, const std::vector<double>& lo, const std::vector<double>& hi) {
  RefTree t{ndim, &lo, &hi, {}};
  t.range(r, 1);
  return t.hits;
}

std::vector<int> ids_of(const rtlevel& l) {
  std::vector<int> v;
  for (int i = 1; i <= l.n(); ++i) v.push_back(l.id(i));
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace

TEST(QuickSortRt, TiesEndInTheOrderThePartitionLeaves) {
  // The pivot is key 1 at position 2. The first exchange swaps positions 1 and 4, giving ids 4, 2,
  // 3, 1; the right part 3..4 then exchanges its two equal keys, giving 4, 2, 1, 3. A stable sort
  // would have left 2, 4, 1, 3.
  std::vector<keyid> a = {{2, 1}, {1, 2}, {2, 3}, {1, 4}};
  quicksortrt(a.data(), 1, 4);
  std::vector<int> ids;
  for (auto& e : a) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<int>{4, 2, 1, 3}));
}

TEST(FindSplit, CasesOfOneArray) {
  const double sv[] = {1, 2, 3, 4, 5, 6, 7};
  struct Case {
    double lo, hi;
    int split, left, right;
  };
  const Case cases[] = {
      {3.5, 4.5, 4, 1, 7},   // key 4 inside: the root is the split node
      {1.0, 2.0, 2, 1, 4},   // left child [1,4] with key 2
      {6.5, 6.5, 7, 7, 7},   // ends in position 7
      {5.0, 5.0, 5, 5, 6},   // [5,6] with key 5
      {9.0, 9.5, 7, 7, 7},   // beyond all: a single position
      {0.0, 0.5, 1, 1, 1},
  };
  for (const Case& c : cases) {
    int s, l, r;
    find_split(sv, 7, c.lo, c.hi, s, l, r);
    EXPECT_EQ(s, c.split) << c.lo;
    EXPECT_EQ(l, c.left) << c.lo;
    EXPECT_EQ(r, c.right) << c.lo;
  }
  int s, l, r;
  find_split(sv, 1, 5, 6, s, l, r);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(l, 1);
  EXPECT_EQ(r, 1);
}

TEST(RangeTree, FivePointsGetTheirAssociatedLevels) {
  // Column by column the points are (5,1), (3,2), (1,3), (4,4) and (2,5), so the order by the
  // first coordinate is 3, 5, 2, 4, 1.
  Points pts{2, 5, {5, 1, 3, 2, 1, 3, 4, 4, 2, 5}};
  rangetree t;
  build(t, pts.p.data(), 2, 5);
  rtlevel root = rangetree_class::root(t);
  ASSERT_EQ(root.n(), 5);
  EXPECT_EQ(root.dim(), 1);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(root.splitval(i), double(i));
  // positions by dimension 1: peaks 3 (1.0), 5 (2.0), 2 (3.0), 4 (4.0), 1 (5.0)
  auto at = [&](std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(ids_of(root.assoc(3)), at({3, 5, 2, 4, 1}));
  EXPECT_EQ(ids_of(root.assoc(2)), at({3, 5, 2}));
  EXPECT_EQ(ids_of(root.assoc(1)), at({3, 5}));
  EXPECT_EQ(ids_of(root.assoc(4)), at({4, 1}));
  EXPECT_TRUE(root.assoc(5).empty());
  // The associated level sorts by dimension 2 and holds the peak numbers.
  rtlevel a = root.assoc(3);
  EXPECT_EQ(a.dim(), 2);
  EXPECT_FALSE(a.has_assoc());
  for (int i = 1; i < a.n(); ++i) EXPECT_LE(a.splitval(i), a.splitval(i + 1));
  // every position carries its point
  EXPECT_EQ(ids_of(root), at({1, 2, 3, 4, 5}));
}

TEST(RangeTree, OneAndTwoPeaks) {
  rangetree t;
  double one[] = {8.0, 120.0, 55.0};
  build(t, one, 3, 1);
  rtlevel r = root(t);
  EXPECT_EQ(r.n(), 1);
  EXPECT_FALSE(r.has_assoc());
  EXPECT_EQ(r.id(1), 1);
  // A box shrunk to the point itself still finds it, because both bounds are inclusive.
  EXPECT_EQ(search(t, {8.0, 120.0, 55.0}, {8.0, 120.0, 55.0}), std::vector<int>{1});
  EXPECT_TRUE(search(t, {8.0, 120.0, 55.01}, {8.0, 120.0, 56.0}).empty());

  double two[] = {8.0, 120.0, 7.0, 110.0};
  build(t, two, 2, 2);
  r = root(t);
  // Two positions form a single run with middle (1 + 2) / 2 = 1, so only slot 1 has an associated
  // level.
  EXPECT_EQ(ids_of(r.assoc(1)), (std::vector<int>{1, 2}));
  EXPECT_TRUE(r.assoc(2).empty());
  del_rangetree(t);
  EXPECT_TRUE(root(t).empty());
  EXPECT_EQ(t.npoints, 0);
}

TEST(RangeTree, OneDimensionFullBoxIsAscending) {
  Points pts{1, 6, {3.0, 1.0, 2.0, 1.0, 5.0, 0.5}};
  rangetree t;
  build(t, pts.p.data(), 1, 6);
  rtlevel r = root(t);
  EXPECT_FALSE(r.has_assoc());
  for (int i = 1; i < 6; ++i) EXPECT_LE(r.splitval(i), r.splitval(i + 1));
  // The box covers all keys, so the level is reported as one run in sorted order. Peaks 2 and 4
  // tie at 1.0, which is why neighbours are compared with less or equal.
  std::vector<int> hits = search(t, {0.0}, {10.0});
  ASSERT_EQ(hits.size(), 6u);
  for (size_t i = 0; i + 1 < hits.size(); ++i) EXPECT_LE(pts.at(1, hits[i]), pts.at(1, hits[i + 1]));
  EXPECT_EQ(hits.front(), 6);
  EXPECT_EQ(hits.back(), 5);
}

TEST(RangeTree, BoxSearchMatchesBruteForceAndTheLiteralOrder) {
  // A fixed seed repeats the same points and boxes in each run, so a failing ndim, n and q can be
  // reproduced.
  std::mt19937 g(7);
  for (int ndim = 1; ndim <= 4; ++ndim) {
    for (int n : {1, 2, 3, 5, 8, 17, 40}) {
      Points pts = random_points(g, ndim, n, 7);
      rangetree t;
      build(t, pts.p.data(), ndim, n);
      Ref ref = ref_build(pts);
      for (int q = 0; q < 60; ++q) {
        std::vector<double> lo(static_cast<size_t>(ndim)), hi(static_cast<size_t>(ndim));
        for (int d = 0; d < ndim; ++d) {
          double a = 0.5 * double(g() % 8) - 0.25 * double(g() % 2);
          double b = q % 5 == 0 ? a : a + 0.5 * double(g() % 5);  // low = high on grid values
          if (q % 11 == 0 && d == ndim - 1) std::swap(a, b);      // low > high
          lo[size_t(d)] = a, hi[size_t(d)] = b;
        }
        std::vector<int> hits = search(t, lo, hi);
        // The reference tree uses the same find_split, so this comparison fixes the order of hits.
        // Whether the right points are found is checked independently against the brute-force scan
        // below.
        EXPECT_EQ(hits, ref_search(ref, ndim, lo, hi)) << "ndim " << ndim << " n " << n << " q " << q;
        std::vector<int> sorted = hits;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, brute(pts, lo, hi)) << "ndim " << ndim << " n " << n << " q " << q;
      }
      // A box that holds everything returns every peak once.
      std::vector<int> all = search(t, std::vector<double>(size_t(ndim), -1.0), std::vector<double>(size_t(ndim), 9.0));
      std::sort(all.begin(), all.end());
      EXPECT_EQ(int(all.size()), n);
      EXPECT_EQ(all, brute(pts, std::vector<double>(size_t(ndim), -1.0), std::vector<double>(size_t(ndim), 9.0)));
    }
  }
}

TEST(RangeTree, ManyEqualKeysOnBothSidesOfASplit) {
  // Nine peaks at 8.0 in dimension 1 among others: every one is found once.
  Points pts{2, 12, {}};
  // With nine equal keys among twelve, the first split at position 6 has 8.0 on both sides. A
  // search that followed just one side for low = high = 8.0 would lose some of the peaks.
  for (int j = 1; j <= 12; ++j) {
    pts.p.push_back(j <= 9 ? 8.0 : 7.0 + 0.5 * j);
    pts.p.push_back(100.0 + j);
  }
  rangetree t;
  build(t, pts.p.data(), 2, 12);
  std::vector<int> hits = search(t, {8.0, 0.0}, {8.0, 200.0});
  std::sort(hits.begin(), hits.end());
  EXPECT_EQ(hits, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(search(t, {8.0, 105.0}, {8.0, 105.0}), std::vector<int>{5});
}

TEST(RangeTree, EmptyTreeFindsNothing) {
  rangetree t;
  // The result has room for the counter alone, so the search may not write any hit. The counter
  // stays at 2, which means none.
  std::vector<std::int32_t> res(1, 2);
  double lo = 0, hi = 1;
  get_range(t, &lo, &hi, res.data());
  EXPECT_EQ(res[0], 2);
}
