// Integer sets, the integer queue, permutations (rperm, lpg) and the second
// uniform generator of the labelling engine.
#include <gtest/gtest.h>
#include <algorithm>
#include <iostream>
#include <numeric>
#include <vector>
#include "labelling/intset.h"
#include "labelling/perm.h"
#include "labelling/queue.h"
#include "mervol/numutil.h"

namespace {
// Runs f with standard output redirected and returns what it printed. f is a plain function
// pointer, so a lambda passed here cannot capture and must reach its set through arg.
std::string captured(void (*f)(void*), void* arg) {
  testing::internal::CaptureStdout();
  f(arg);
  // Text still in the cout buffer would miss this capture and could turn up in a later one.
  std::cout.flush();
  return testing::internal::GetCapturedStdout();
}
}  // namespace

TEST(IntSet, AddFindOverflowAndReuse) {
  mset::intset s;
  // Never initialised: capacity 0 reports overflow and stores nothing.
  std::string out = captured([](void* p) { mset::setaddnode(*(mset::intset*)p, 3); }, &s);
  EXPECT_EQ(out, "  overflow in setaddnode\n");
  EXPECT_EQ(s.count, 0);

  mset::initset(s);
  mset::setaddnode(s, 5);
  mset::setaddnode(s, 5);
  // Duplicates are stored, not merged: 5 now stands twice, and setfindpos gives the first, 1-based
  // position.
  EXPECT_EQ(s.count, 2);
  EXPECT_EQ(mset::setfindpos(s, 5), 1);
  EXPECT_EQ(mset::setfindpos(s, 6), -1);
  mset::initset(s, 10);  // keeps its 400 slots
  EXPECT_EQ(s.capacity, 400);
  EXPECT_EQ(mset::setfindpos(s, 5), -1);

  // After destroyset the capacity still reads 400, but the next add only prints the message and
  // stores nothing. The add after that works again, so 8 ends up at position 1.
  mset::destroyset(s);
  out = captured([](void* p) { mset::setaddnode(*(mset::intset*)p, 8); }, &s);
  EXPECT_EQ(out, "  Set not associated. Use initset\n");
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(s.capacity, 400);
  mset::setaddnode(s, 8);
  EXPECT_EQ(mset::setfindpos(s, 8), 1);

  mset::intset small;
  mset::initset(small, 2);
  mset::setaddnode(small, 1);
  mset::setaddnode(small, 2);
  out = captured([](void* p) { mset::setaddnode(*(mset::intset*)p, 3); }, &small);
  EXPECT_EQ(out, "  overflow in setaddnode\n");
  EXPECT_EQ(mset::setfindpos(small, 3), -1);
  // Later items of a full set are counted, not announced again, until the
  // set is emptied.
  out = captured([](void* p) {
    for (int v = 4; v <= 9; ++v) mset::setaddnode(*(mset::intset*)p, v);
  }, &small);
  EXPECT_EQ(out, "");
  // The announced item counts too: 3, then 4 to 9, makes 1 + 6 = 7.
  EXPECT_EQ(small.dropped, 7);
  EXPECT_EQ(small.count, 2);
  mset::initset(small);
  EXPECT_EQ(small.dropped, 0);
  mset::setaddnode(small, 1);
  mset::setaddnode(small, 2);
  out = captured([](void* p) { mset::setaddnode(*(mset::intset*)p, 3); }, &small);
  EXPECT_EQ(out, "  overflow in setaddnode\n");
}

TEST(Queue, RingOrderAndLimits) {
  queueclass::queue q;
  queueclass::initqueue(q);
  EXPECT_EQ(queueclass::getfront(q), -1);
  for (int i = 12; i <= 18; ++i) queueclass::queueaddnode(i, q);
  EXPECT_EQ(queueclass::getfront(q), 12);
  EXPECT_EQ(queueclass::getfront(q), 13);
  EXPECT_EQ(queueclass::getfront(q), 14);
  // Seven items went into slots 1 to 7 and three were taken, so 4 remain; front is the slot last
  // emptied and rear the slot last filled.
  EXPECT_EQ(q.length, 4);
  EXPECT_EQ(q.front, 3);
  EXPECT_EQ(q.rear, 7);
  EXPECT_EQ(q.items[3], 0);  // a taken slot holds 0 again
  queueclass::destroyqueue(q);

  // A default queue holds 101 items; the 101st lands in slot 0.
  queueclass::initqueue(q);
  for (int i = 1; i <= 101; ++i) queueclass::queueaddnode(i, q);
  EXPECT_EQ(q.items[0], 101);
  std::vector<int> got;
  // Because -1 signals an empty queue, it could not be told apart from a stored -1.
  for (int v; (v = queueclass::getfront(q)) != -1;) got.push_back(v);
  ASSERT_EQ(got.size(), 101u);
  EXPECT_EQ(got[99], 100);
  EXPECT_EQ(got[100], 101);
  EXPECT_EQ(queueclass::getlengthofqueue(q), 0);
}

TEST(Heap, SelfTestLayout) {
  int h[10] = {};
  mheap::initheap();
  testing::internal::CaptureStdout();
  for (int v : {1, 4, 3, 5, 2, 6}) mheap::heapaddnode(h, 10, v);
  std::vector<int> pos;
  for (int v = 1; v <= 7; ++v) pos.push_back(mheap::findpos(h, 10, v));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::vector<int>(h, h + 6), (std::vector<int>{6, 5, 2, 1, 4, 3}));
  // Positions are 1-based: 6 in h[0] is found at 1, while 7, which was not added, gives -1.
  EXPECT_EQ(pos, (std::vector<int>{4, 3, -1, 5, 2, 1, -1}));
}

// rperm recomputed from ran1: blocks of 100 deviates, scratch seed 49 at the
// start of each block, single-precision forward Fisher-Yates.
TEST(Perm, RpermMatchesIndependentRecomputation) {
  // The sizes cover a single element, a short block, exactly one block, and one or two full blocks
  // with a partial one after them.
  for (int n : {1, 7, 100, 150, 233}) {
    int seed = -4711;
    ran1(seed);
    std::vector<int> a(n);
    rperm(a.data(), n);
    // The next deviate shows how far rperm advanced the generator; equal permutations alone would
    // not reveal an extra draw.
    int after_rperm = 7;
    double next_after = ran1(after_rperm);

    seed = -4711;
    ran1(seed);
    std::vector<int> b(n);
    std::iota(b.begin(), b.end(), 1);
    std::vector<float> u(n);
    for (int first = 0; first < n; first += 100) {
      int s = 49;
      // The cast to float matters: a product kept in double could truncate to another index.
      for (int k = first; k < std::min(n, first + 100); ++k) u[k] = (float)ran1(s);
    }
    for (int p = 1; p <= n; ++p) {
      // With n = 7, p = 1 and u = 0.5 the product is 3.5, cut to 3, so b[0] swaps with b[3]. At p
      // = n the element swaps with itself, yet its deviate is still used.
      float prod = (float)(n - p + 1) * u[p - 1];
      std::swap(b[p - 1], b[p + (int)prod - 1]);
    }
    int s2 = 7;
    EXPECT_EQ(a, b) << n;
    EXPECT_EQ(next_after, ran1(s2)) << "deviates consumed, n=" << n;
    std::vector<int> sorted = a;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> ident(n);
    std::iota(ident.begin(), ident.end(), 1);
    EXPECT_EQ(sorted, ident);
  }
}

TEST(Perm, LpgCasesAndCounters) {
  struct Case { std::vector<int> in, out; int more; int dc1; };
  const Case cases[] = {
      {{1, 2, 3, 4}, {1, 2, 4, 3}, 1, 1},
      {{1, 4, 3, 2}, {2, 1, 3, 4}, 1, 4},
      {{4, 3, 2, 1}, {4, 3, 2, 1}, 0, 3},
      {{2, 2, 1}, {2, 2, 1}, 0, 3},
      {{2, 1}, {2, 1}, 0, 3},
      {{1, 3, 2}, {2, 1, 3}, 1, 3},
  };
  for (const auto& c : cases) {
    std::vector<int> a = c.in;
    // The counters run on across calls, so only the difference is compared; more starts at -1 to
    // show that lpg sets it.
    int c1 = lpg_counters.c[1], more = -1;
    lpg((int)a.size(), a.data(), more);
    EXPECT_EQ(a, c.out);
    EXPECT_EQ(more, c.more);
    EXPECT_EQ(lpg_counters.c[1] - c1, c.dc1);
  }
}

TEST(Perm, LpgWalksAllPermutationsInOrder) {
  for (std::vector<int> start : {std::vector<int>{1, 2, 3, 4, 5}, std::vector<int>{1, 1, 2, 2, 3}}) {
    std::vector<int> a = start, b = start;
    int steps = 0, more = 1;
    while (true) {
      bool ref = std::next_permutation(b.begin(), b.end());
      lpg((int)a.size(), a.data(), more);
      ASSERT_EQ(more, ref ? 1 : 0);
      // Leave before comparing: at the end next_permutation wraps b back to ascending order, while
      // lpg keeps the last permutation.
      if (!ref) break;
      ASSERT_EQ(a, b);
      ++steps;
    }
    // Five distinct values give 5! - 1 = 119 steps; two repeated pairs give 120 / (2 * 2) - 1 =
    // 29.
    EXPECT_EQ(steps, start[1] == 2 ? 119 : 29);
  }
}

TEST(Perm, IrandRangeAndSecondGenerator) {
  std::vector<int> v(200);
  irand(v.data(), 200, -3, 3);
  // Both bounds are inclusive.
  for (int x : v) EXPECT_TRUE(x >= -3 && x <= 3);
  urand2_restart();
  double a = urand2(), b = urand2();
  urand2_restart();
  EXPECT_EQ(a, urand2());
  EXPECT_EQ(b, urand2());
  // Dividing by 2^32 is exact in double, so strict equality holds.
  EXPECT_EQ(a, 3499211612.0 / 4294967296.0);  // first output of the default-seeded generator
}
