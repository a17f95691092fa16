// Peak-id lists of the assignment search: growth, deletion, queue,
// walks, shuffles, duplicate stop, and linked chains of ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "assign/peaklist.h"
#include "capture.h"
#include "mervol/sysrand.h"

using namespace peaklist_class;

namespace {
// Copies the view, which counts from 1, into a vector that can be compared. Entries already
// dequeued are still included as long as the list has not been compacted or drained.
std::vector<int> entries(peaklist& l) {
  peakview v;
  get_list(l, v);
  std::vector<int> out;
  for (int k = 1; k <= v.size(); ++k) out.push_back(v(k));
  return out;
}
peaklist make(std::initializer_list<int> ids) {
  peaklist l;
  for (int id : ids) add_peak(l, id);
  return l;
}
}  // namespace

// The step is a third of the initial size, 9 / 3 = 3. The tenth add finds the nine places full and
// extends them to 12.
TEST(Peaklist, InitThenTenAddsGrowsByAThird) {
  peaklist l;
  init_peaklist(l, 9);
  EXPECT_EQ(l.step, 3);
  for (int i = 1; i <= 9; ++i) add_peak(l, 10 * i);
  EXPECT_EQ(l.size, 9);
  add_peak(l, 100);
  EXPECT_EQ(l.size, 12);
  EXPECT_EQ(storage(l), 12);
  EXPECT_EQ(entries(l), (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
}

TEST(Peaklist, DefaultListGrowsOneAtATime) {
  peaklist l;
  int n;
  get_size(l, n);
  EXPECT_EQ(n, -1);  // never added to
  int pos = 0;
  add_peakend(l, 4, pos);
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(l.step, 1);
  for (int id : {5, 6, 7, 8}) add_peakend(l, id, pos);
  // The first add to a list without storage allocates five places, so five entries fit exactly.
  // From the sixth on it grows by the step of 1.
  EXPECT_EQ(l.size, 5);
  add_peakend(l, 9, pos);
  EXPECT_EQ(pos, 6);
  EXPECT_EQ(l.size, 6);
  add_peak(l, 10);
  EXPECT_EQ(l.size, 7);
}

TEST(Peaklist, SmallListsStillGrow) {
  for (int n : {-2, 0, 1, 2}) {
    peaklist l;
    init_peaklist(l, n);
    // For all four sizes the integer division gives a step of 0, -2 / 3 included. Growing by the
    // bare step would never make room, so the list has to grow by at least one place.
    EXPECT_EQ(l.step, n / 3);
    for (int i = 1; i <= 5; ++i) add_peak(l, i);
    EXPECT_EQ(entries(l), (std::vector<int>{1, 2, 3, 4, 5})) << n;
    EXPECT_GE(storage(l), 5);
  }
}

// The gap is filled with the last entry, so the order is not kept. moved reports the id that
// changed place, which a caller storing positions needs; it is 0 when the last entry itself was
// deleted and nothing moved.
TEST(Peaklist, DeleteMovesTheLastEntryIn) {
  struct Case {
    int k;
    std::vector<int> left;
    int moved;
  };
  for (const Case& c : {Case{2, {7, 9}, 9}, Case{3, {7, 8}, 0}, Case{1, {9, 8}, 9}}) {
    peaklist l = make({7, 8, 9});
    int moved = -1;
    del_peak(l, c.k, moved);
    EXPECT_EQ(entries(l), c.left) << c.k;
    EXPECT_EQ(moved, c.moved) << c.k;
  }
  peaklist l = make({7, 8, 9});
  del_allpeaks(l);
  EXPECT_TRUE(entries(l).empty());
  EXPECT_EQ(storage(l), 5);
}

TEST(Peaklist, PositionInsertMovesTheOldEntryToTheEnd) {
  peaklist l = make({7, 8, 9});
  int displaced = -1, newpos = -1;
  {
    Capture cap;
    // Id 5 takes position 2, and the 8 that stood there goes to the end, position 4. Both are
    // handed back so that a position stored for 8 can be corrected.
    add_peakpos(l, 5, 2, displaced, newpos);
    EXPECT_EQ(cap.str(), " size ar 5\n");
  }
  EXPECT_EQ(displaced, 8);
  EXPECT_EQ(newpos, 4);
  EXPECT_EQ(entries(l), (std::vector<int>{7, 5, 9, 8}));
  Capture cap;
  add_peakpos(l, 6, 5, displaced, newpos);  // at nextpos: appends
  EXPECT_EQ(displaced, 0);
  EXPECT_EQ(newpos, 5);
  EXPECT_EQ(entries(l), (std::vector<int>{7, 5, 9, 8, 6}));
}

TEST(Peaklist, QueueDrainsAndStartsAfresh) {
  peaklist l = make({7, 8, 9});
  int id;
  for (int want : {7, 8, 9, 0}) {
    dequeue(l, id);
    EXPECT_EQ(id, want);
  }
  // The dequeue that finds nothing left returns 0 and gives up the storage, so each call below has
  // to cope with a list that owns none. A drained list has size 0, unlike the -1 of one never
  // added to.
  EXPECT_EQ(storage(l), 0);
  // A drained list reads no released storage.
  int n = -5;
  get_size(l, n);
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(entries(l).empty());
  start_iteration(l);
  get_next(l, id);
  EXPECT_EQ(id, 0);
  dequeue(l, id);
  EXPECT_EQ(id, 0);
  Capture cap;
  print_list(l);
  rand_peaksall(l);
  EXPECT_EQ(cap.str(), "");
  int pos;
  add_peakend(l, 11, pos);
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(entries(l), (std::vector<int>{11}));
}

TEST(Peaklist, QueueCompactsAtHalfCapacity) {
  peaklist l;
  init_peaklist(l, 10);
  for (int i = 1; i <= 8; ++i) add_peak(l, 100 + i);
  int id;
  for (int i = 1; i <= 4; ++i) dequeue(l, id);
  EXPECT_EQ(l.cursor, 4);
  EXPECT_EQ(l.nextpos, 9);
  // The fifth read brings the cursor to 5, half of the capacity 10. The three unread entries 106
  // to 108 then move to the front, which gives cursor 0 and nextpos 3 + 1 = 4.
  dequeue(l, id);
  EXPECT_EQ(id, 105);
  EXPECT_EQ(l.cursor, 0);
  EXPECT_EQ(l.nextpos, 4);
  int nr;
  get_nr(l, nr);
  EXPECT_EQ(nr, 3);
  for (int want : {106, 107, 108, 0}) {
    dequeue(l, id);
    EXPECT_EQ(id, want);
  }
}

TEST(Peaklist, QueueWithAppendsKeepsBoundedStorage) {
  peaklist l;
  init_peaklist(l, 12);
  for (int i = 1; i <= 6; ++i) add_peak(l, i);
  int next = 7, want = 1, id;
  // Each round adds one id and reads one, so at most seven are unread. Without compaction the
  // 10000 adds would keep extending the storage past its 12 places.
  for (int round = 0; round < 10000; ++round) {
    add_peak(l, next++);
    dequeue(l, id);
    ASSERT_EQ(id, want++);
  }
  EXPECT_LE(storage(l), 12);
}

TEST(Peaklist, WalksRestartAfterTheEnd) {
  peaklist l = make({7, 8});
  int id;
  start_iteration(l);
  for (int want : {7, 8, 0, 7}) {
    get_next(l, id);
    EXPECT_EQ(id, want);
  }
  // The tour has its own cursor, started at the current one. The last get_next above returned 7
  // and left the cursor at 1, so see begins with 8.
  tour(l);  // from cursor 1
  for (int want : {8, 0, 7}) {
    see(l, id);
    EXPECT_EQ(id, want);
  }
  get_next(l, id);
  EXPECT_EQ(id, 8);  // see consumed nothing
}

TEST(Peaklist, ShufflesKeepTheEntries) {
  // Restarting the generator makes the draws repeatable, which the check that the order has
  // changed relies on. The restart at the end leaves the same state to later tests.
  urand2_restart();
  peaklist l;
  for (int i = 1; i <= 50; ++i) add_peak(l, i);
  int id;
  dequeue(l, id);
  dequeue(l, id);
  rand_peaksall(l);
  std::vector<int> e = entries(l);
  EXPECT_EQ(e[0], 1);  // entries already read stay
  EXPECT_EQ(e[1], 2);
  std::vector<int> rest(e.begin() + 2, e.end()), sorted = rest;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 48; ++i) EXPECT_EQ(sorted[i], i + 3);
  EXPECT_NE(rest, sorted);
  rand_peaksend(l, 5);
  std::vector<int> f = entries(l);
  EXPECT_TRUE(std::equal(f.begin(), f.end() - 5, e.begin()));
  std::vector<int> a(e.end() - 5, e.end()), b(f.end() - 5, f.end());
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);
  urand2_restart();
}

TEST(Peaklist, ShuffleDrawsStayInRange) {
  // Three entries and a sentinel just past them in the storage.
  peaklist l;
  init_peaklist(l, 10);
  for (int id : {1, 2, 3, 99}) add_peak(l, id);
  // Deleting the last entry only shortens the list; 99 stays in the storage as ids[3]. A draw one
  // place too far would swap it in, and the many rounds give such a rare draw the chance to
  // happen.
  del_peak(l, 4);
  for (int round = 0; round < 200000; ++round) {
    rand_peaksall(l);
    rand_peaksend(l, 3);
  }
  std::vector<int> e = entries(l);
  std::sort(e.begin(), e.end());
  EXPECT_EQ(e, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(l.ids[3], 99);
  urand2_restart();
}

TEST(Peaklist, PrintsEntriesNotYetRead) {
  peaklist l = make({7, 8, 9});
  int id;
  dequeue(l, id);
  Capture cap;
  print_list(l);
  EXPECT_EQ(cap.str(), "  8 9\n");  // line blank, then each number's own
}

TEST(Peaklist, CopyIsIndependent) {
  peaklist a = make({1, 2, 3});
  peaklist b = a;
  add_peak(b, 4);
  del_peak(a, 1);
  EXPECT_EQ(entries(a), (std::vector<int>{3, 2}));
  EXPECT_EQ(entries(b), (std::vector<int>{1, 2, 3, 4}));
}

TEST(Peaklist, DuplicateAddStopsTheProgram) {
  peaklist l = make({7, 8});
  int pos;
  // The lines go to standard output; here they are sent to the error stream
  // so that the check can see them.
  EXPECT_EXIT(
      {
        std::cout.rdbuf(std::cerr.rdbuf());
        add_peakend(l, 8, pos);
      },
      testing::ExitedWithCode(1), "^ add_peak 8\n  7 8 peak added twice\n");
}

TEST(Linearlist, ChainWalk) {
  linearlist head;
  linearlist_class::init_linearlist(head, 3);
  linearlist_class::add_id(head, 5);
  linearlist_class::add_id(head, 9);
  const linearlist* cur = &head;
  int id;
  linearlist_class::get_id(*cur, id);
  EXPECT_EQ(id, 3);
  // get_next moves the pointer along the chain. Stepping past the last element gives id 0 and a
  // null pointer.
  for (int want : {5, 9, 0}) {
    linearlist_class::get_next(cur, id);
    EXPECT_EQ(id, want);
  }
  EXPECT_EQ(cur, nullptr);
  Capture cap;
  linearlist_class::print_list(head);
  EXPECT_EQ(cap.str(), "  3\n  5\n  9\n");
}

TEST(Linearlist, LongChainReleases) {
  linearlist head;
  linearlist_class::init_linearlist(head, 0);
  linearlist* last = &head;
  // Links the elements by hand at the tail. If each element released its successor by recursion,
  // 200000 nested calls could exhaust the stack when head goes out of scope.
  for (int i = 1; i < 200000; ++i) {
    last->link = std::make_unique<linearlist>();
    last = last->link.get();
    last->id = i;
  }
}
