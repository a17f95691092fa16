// Search routines of the schedule engine: builds from given orders, pair
// orders, colouring and cliques, local moves, and the incremental routines
// against their straightforward forms on random schedules.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <vector>
#include <string>

#include "labelling/fastcodes.h"
#include "labelling/gaparts.h"
#include "labelling/labutil.h"
#include "labelling/perm.h"
#include "labelling/uniquepairs_search.h"
#include "mervol/numutil.h"
#include "labfixture.h"

using namespace uniquepairs;

namespace {

// A 21 by 21 occurrence matrix and a pair list from the loaded molecule.
struct World {
  occmat uniqs{21};
  selection pairs;
  dupesmat allowed;
  World() {
    std::string ban;
    annotatepairs(pairs, uniqs, ban, 1, false);
    allowed.fill(1);
  }
};

order_t makeorder(std::initializer_list<int> v) {
  order_t o;
  o.assign((int)v.size(), 0);
  int i = 1;
  for (int x : v) o[i++] = x;
  return o;
}

order_t identity(int n) {
  order_t o;
  o.assign(std::max(n, 1), 0);
  for (int i = 1; i <= n; ++i) o[i] = i;
  return o;
}

void expect_same(const schedule& a, const schedule& b, const std::string& what) {
  ASSERT_EQ(a.nsample, b.nsample) << what;
  for (int s = 1; s <= kSamples; ++s) {
    ASSERT_EQ(a.sample[s].count, b.sample[s].count) << what << " sample " << s;
    for (int i = 1; i <= a.sample[s].count; ++i) {
      ASSERT_EQ(a.sample[s].front[i], b.sample[s].front[i]) << what;
      ASSERT_EQ(a.sample[s].end[i], b.sample[s].end[i]) << what;
      ASSERT_EQ(a.sample[s].schednr[i], b.sample[s].schednr[i]) << what;
    }
  }
  for (int f = 1; f <= kCodeDim; ++f)
    for (int e = 1; e <= kCodeDim; ++e) ASSERT_EQ(a.code(f, e), b.code(f, e)) << what;
  EXPECT_EQ(a.maxfront, b.maxfront) << what;
  EXPECT_EQ(a.maxend, b.maxend) << what;
  EXPECT_EQ(a.maxcode, b.maxcode) << what;
  EXPECT_EQ(a.placed, b.placed) << what;
}

// A random schedule: entries drawn from the pair list and from other
// occurring type pairs, codes within the mask.
void randomschedule(std::mt19937& g, const World& w, schedule& sch, int mask, int entries) {
  initschedule(sch);
  for (int k = 0; k < entries; ++k) {
    int f, e;
    if (g() % 3 == 0 || w.pairs.count == 0) {
      f = 1 + (int)(g() % 21);
      e = 1 + (int)(g() % 21);
    } else {
      int p = 1 + (int)(g() % w.pairs.count);
      f = w.pairs.front[p];
      e = w.pairs.end[p];
    }
    addtoschedule(sch, f, e, 1 + (int)(g() % mask));
  }
}

const char* kSeq = "MQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDGRTLSDYNIQKESTLHLVLRLRGG";

class Search : public ::testing::Test {
 protected:
  void SetUp() override {
    labmolecule(kSeq);
    straightforward = false;
  }
};

}  // namespace

TEST_F(Search, BuildFromGivenOrders) {
  labmolecule("ACDEFGH");
  World w;
  ASSERT_GE(w.pairs.count, 3);
  schedule sch;
  // Order (3, 1, 2): pair 3 comes first and takes code 1.
  order_t o = identity(w.pairs.count);
  o[1] = 3, o[2] = 1, o[3] = 2;
  generate_anotherlabeling(w.pairs, w.uniqs, o, sch, 7, w.allowed, 999, true);
  EXPECT_EQ(sch.sample[1].front[1], w.pairs.front[3]);
  EXPECT_EQ(sch.sample[1].schednr[1], 1);
  // Peak limit 0 rejects every code; mask 0 tries none.
  for (int mask : {7, 0}) {
    generate_anotherlabeling(w.pairs, w.uniqs, identity(w.pairs.count), sch, mask, w.allowed,
                             mask ? 0 : 999, true);
    for (int s = 1; s <= kSamples; ++s) EXPECT_EQ(sch.sample[s].count, 0);
    EXPECT_EQ(sch.placed, 0);
  }
  // An order entry naming no pair ends the build with what was placed, after
  // four diagnostic lines.
  testing::internal::CaptureStdout();
  generate_anotherlabeling(w.pairs, w.uniqs, makeorder({1, -1, 2}), sch, 7, w.allowed, 999, true);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(sch.placed, 1);
  EXPECT_NE(out.find("invalid Pairnumber detected.           -1 currentpair :           2"),
            std::string::npos);
}

TEST_F(Search, BuilderFastEqualsStraightforward) {
  World w;
  std::mt19937 g(5);
  schedule a, b;
  for (int trial = 0; trial < 40; ++trial) {
    int mask = (int[]){1, 3, 15, 63, 255}[trial % 5];
    int peak = (int[]){999, 6, 20, 500}[trial % 4];
    bool uniquetest = trial % 3 != 0;
    w.allowed.fill(1 + trial % 2);
    order_t o = identity(w.pairs.count);
    for (int i = w.pairs.count; i > 1; --i) std::swap(o[i], o[1 + (int)(g() % i)]);
    generate_anotherlabeling(w.pairs, w.uniqs, o, a, mask, w.allowed, peak, uniquetest);
    generate_anotherlabeling_plain(w.pairs, w.uniqs, o, b, mask, w.allowed, peak, uniquetest);
    expect_same(a, b, "build " + std::to_string(trial));
  }
}

// A budget counts one per position of the order and one per code tried:
// without a limit the count is n plus the code of every placed pair plus the
// mask for every pair left out; with a limit the build stops early, both
// builders alike, and what it placed is what the unlimited build placed first.
TEST_F(Search, BuilderBudget) {
  World w;
  std::mt19937 g(11);
  for (int trial = 0; trial < 12; ++trial) {
    int mask = (int[]){7, 63, 255}[trial % 3];
    int peak = (int[]){999, 20, 8, 500}[trial % 4];
    bool uniquetest = trial % 2 == 0;
    w.allowed.fill(1);
    order_t o = identity(w.pairs.count);
    for (int i = w.pairs.count; i > 1; --i) std::swap(o[i], o[1 + (int)(g() % i)]);
    schedule free, counted;
    generate_anotherlabeling(w.pairs, w.uniqs, o, free, mask, w.allowed, peak, uniquetest);
    BuildBudget all;
    generate_anotherlabeling(w.pairs, w.uniqs, o, counted, mask, w.allowed, peak, uniquetest,
                             false, &all);
    std::string what = "trial " + std::to_string(trial);
    expect_same(free, counted, what);
    long long expect = w.pairs.count;
    std::map<std::pair<int, int>, int> code;
    for (int s = 1; s <= kSamples; ++s)
      for (int i = 1; i <= free.sample[s].count; ++i)
        code[{free.sample[s].front[i], free.sample[s].end[i]}] = free.sample[s].schednr[i];
    for (int i = 1; i <= w.pairs.count; ++i) {
      auto it = code.find({w.pairs.front[i], w.pairs.end[i]});
      expect += it == code.end() ? mask : it->second;
    }
    EXPECT_EQ(all.used, expect) << what;
    for (long long limit : {0LL, 1LL, 10LL, all.used / 3, all.used - 1, all.used}) {
      BuildBudget b1, b2;
      b1.limit = b2.limit = limit;
      schedule a, b;
      generate_anotherlabeling(w.pairs, w.uniqs, o, a, mask, w.allowed, peak, uniquetest, false,
                               &b1);
      generate_anotherlabeling_plain(w.pairs, w.uniqs, o, b, mask, w.allowed, peak, uniquetest,
                                     &b2);
      std::string at = what + " limit " + std::to_string(limit);
      expect_same(a, b, at);
      EXPECT_EQ(b1.used, b2.used) << at;
      EXPECT_LE(b1.used, limit) << at;
      if (limit >= all.used) expect_same(a, free, at);
      for (int s = 1; s <= kSamples; ++s)
        for (int i = 1; i <= a.sample[s].count; ++i) {
          auto it = code.find({a.sample[s].front[i], a.sample[s].end[i]});
          ASSERT_NE(it, code.end()) << at;
          EXPECT_EQ(it->second, a.sample[s].schednr[i]) << at;
        }
    }
  }
}

namespace {

// Calmodulin (149 residues), the second shipped protein.
const char* kCalmodulin =
    "MADQLTEEQIAEFKEAFSLFDKDGDGTITTKELGTVMRSLGQNPTEAELQDMINEVDADGNGTIDFPEFLTMMARKMKDTDSEEEIRE"
    "AFRVFDKDGNGYISAAELRHVMTNLGEKLTDEEVDEMIREADIDGDGQVNYEEFVQMMTAK";

// Builds with the code-by-code and the 64-codes-at-a-time builder from the
// same random orders; the schedules must be identical.
void compare_builds(World& w, std::mt19937& g, int mask, int peak, bool uniquetest, int orders,
                    const std::string& what) {
  schedule a, b;
  for (int k = 0; k < orders; ++k) {
    order_t o = identity(w.pairs.count);
    for (int i = w.pairs.count; i > 1; --i) std::swap(o[i], o[1 + (int)(g() % i)]);
    generate_anotherlabeling(w.pairs, w.uniqs, o, a, mask, w.allowed, peak, uniquetest);
    generate_anotherlabeling_plain(w.pairs, w.uniqs, o, b, mask, w.allowed, peak, uniquetest);
    expect_same(a, b, what + " mask " + std::to_string(mask) + " peaks " + std::to_string(peak) +
                          " order " + std::to_string(k));
  }
}

}  // namespace

TEST_F(Search, BuilderFastEqualsStraightforwardOnProteins) {
  struct Case { const char* seq; int mask, peak, orders; };
  // Masks of the cutoffs 1, 3, 6, 10, 15 and 20 and one that is no power of
  // two less one; peak limits off (999), the default (500) and tight.
  const Case cases[] = {
      {kSeq, 1, 999, 2},         {kSeq, 7, 999, 2},         {kSeq, 63, 999, 3},
      {kSeq, 63, 500, 2},        {kSeq, 63, 12, 2},         {kSeq, 1023, 40, 2},
      {kSeq, 32767, 500, 1},     {kSeq, 32767, 25, 1},      {kSeq, 1048575, 999, 1},
      {kSeq, 100, 30, 2},        {kCalmodulin, 7, 999, 2},  {kCalmodulin, 63, 999, 2},
      {kCalmodulin, 63, 500, 2}, {kCalmodulin, 63, 20, 2},  {kCalmodulin, 1023, 60, 1},
      {kCalmodulin, 32767, 35, 1},
  };
  std::mt19937 g(17);
  for (const Case& c : cases) {
    labmolecule(c.seq);
    World w;
    ASSERT_GT(w.pairs.count, 40);
    compare_builds(w, g, c.mask, c.peak, true, c.orders, std::string(c.seq).substr(0, 6));
  }
}

TEST_F(Search, BuilderFastEqualsStraightforwardWithEveryPair) {
  // A long sequence whose pairs all occur more than once: taken as the pair
  // list (all 380 of them: no proline end), every pair shares the first
  // code, so sample 1 holds every pair.
  std::mt19937 g(23);
  const std::string letters = "ARNDCQEGHILKMFPSTWYV";
  std::string seq;
  for (int i = 0; i < 8000; ++i) seq += letters[g() % letters.size()];
  labmolecule(seq);
  World w;
  std::string ban;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(annotatepairs(w.pairs, w.uniqs, ban, 1000, false));
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(w.pairs.count, 380);
  schedule a;
  generate_anotherlabeling(w.pairs, w.uniqs, identity(w.pairs.count), a, 1, w.allowed, 999, true);
  EXPECT_EQ(a.sample[1].count, 380);
  for (int mask : {1, 3, 63})
    for (int peak : {999, 100000, 20000}) compare_builds(w, g, mask, peak, true, 1, "limit");
}

TEST_F(Search, FirstCleanCodeInACrowdedCodeSpace) {
  // Pairs placed one after another with the smallest clean code fill the low
  // codes, so the later searches run deep into the code space; with samples
  // closed (bad) they must skip whole blocks. Each answer is checked against
  // the codes tried one by one, and placing it from the search against place.
  struct Case { std::string seq; uint32_t mask; bool closed; };
  std::mt19937 g(41);
  const std::string letters = "ARNDCQEGHILKMFPSTWYV";
  std::string random;
  for (int i = 0; i < 400; ++i) random += letters[g() % letters.size()];
  const Case cases[] = {{kCalmodulin, 32767, false}, {kCalmodulin, 32767, true},
                        {random, 32767, false},      {random, 1048575, true},
                        {random, 5000, true},        {kSeq, 127, true}};
  for (const Case& c : cases) {
    labmolecule(c.seq);
    World w;
    fast::CodeState a, b;
    a.init(w.uniqs);
    b.init(w.uniqs);
    order_t o = identity(w.pairs.count);
    for (int i = w.pairs.count; i > 1; --i) std::swap(o[i], o[1 + (int)(g() % i)]);
    uint32_t deepest = 0;
    for (int i = 1; i <= w.pairs.count; ++i) {
      int f = w.pairs.front[o[i]], e = w.pairs.end[o[i]];
      uint32_t bad = c.closed ? (uint32_t)(g() & g() & c.mask) : 0u;
      uint32_t want = 0;
      for (uint32_t k = 1; k <= c.mask && !want; ++k) {
        if (!(k & bad) && !b.clashes_if(f, b.fm[f] | k, e, b.em[e] | k)) want = k;
      }
      uint32_t got = b.firstclean(f, e, c.mask, bad);
      ASSERT_EQ(got, want) << c.seq.substr(0, 6) << " pair " << i;
      ASSERT_EQ(a.placeclean(f, e, c.mask, bad), want) << c.seq.substr(0, 6) << " pair " << i;
      if (want) b.place(f, b.fm[f] | want, e, b.em[e] | want);
      deepest = std::max(deepest, want);
      for (int x = 1; x <= 22; ++x) {
        ASSERT_EQ(a.fm[x], b.fm[x]);
        ASSERT_EQ(a.em[x], b.em[x]);
        for (int y = 1; y <= 22; ++y) ASSERT_EQ(a.code(x, y), b.code(x, y));
      }
    }
    if (c.mask > 1000) {
      EXPECT_GT(deepest, 512u) << c.seq.substr(0, 6);
    }
  }
}

TEST_F(Search, ResetScheduleEqualsInitAfterBuilds) {
  // A schedule that only had entries appended empties like initschedule, and
  // the builder on it (told it is fresh) builds what it builds from scratch.
  World w;
  std::mt19937 g(29);
  schedule reused, scratch, empty;
  initschedule(empty);
  for (int k = 0; k < 6; ++k) {
    order_t o = identity(w.pairs.count);
    for (int i = w.pairs.count; i > 1; --i) std::swap(o[i], o[1 + (int)(g() % i)]);
    int mask = (int[]){7, 63, 1023}[k % 3];
    resetschedule(reused);
    expect_same(reused, empty, "reset " + std::to_string(k));
    for (int s = 1; s <= kSamples; ++s)
      for (int i = 1; i <= kSelMax; ++i) ASSERT_EQ(reused.sample[s].front[i], 0);
    generate_anotherlabeling(w.pairs, w.uniqs, o, reused, mask, w.allowed, 500, true, true);
    generate_anotherlabeling(w.pairs, w.uniqs, o, scratch, mask, w.allowed, 500, true);
    expect_same(reused, scratch, "fresh build " + std::to_string(k));
  }
}

TEST_F(Search, ScoreFastEqualsScoreschedule) {
  World w;
  std::mt19937 g(11);
  // Label values other than 1 make the covered residues matter.
  for (int a = 1; a <= lab_labeldata.alaba.size(); ++a) lab_labeldata.alaba[a] = 0.25 * (g() % 9);
  fast::scorecontext().build();
  schedule a, b;
  for (int trial = 0; trial < 60; ++trial) {
    randomschedule(g, w, a, (int[]){15, 255, 32767}[trial % 3], 1 + trial);
    if (trial % 2) fillschednrs(a, w.uniqs);
    copyschedule(a, b);
    std::optional<int> n;
    if (trial % 4 == 0) n = 10;
    double x = fast::score(a, 1.0, 0.5 * (trial % 3), 2.0, w.uniqs, n);
    double y = scoreschedule(b, 1.0, 0.5 * (trial % 3), 2.0, w.uniqs, n);
    EXPECT_EQ(x, y) << trial;
    expect_same(a, b, "score " + std::to_string(trial));
  }
}

TEST_F(Search, WiggleFastEqualsStraightforward) {
  World w;
  std::mt19937 g(3);
  schedule a, b;
  for (int trial = 0; trial < 24; ++trial) {
    int mask = (int[]){7, 31, 63}[trial % 3];
    randomschedule(g, w, a, mask, 6 + 3 * trial);
    fillschednrs(a, w.uniqs);
    copyschedule(a, b);
    int p = 1 + (int)(g() % w.pairs.count);
    int f = w.pairs.front[p], e = w.pairs.end[p];
    int code = 1 + (int)(g() % mask);
    double ca = -1, cb = -2;
    wiggle(a, f, e, code, w.uniqs, ca, mask, 1 + trial % 3);
    wiggle_plain(b, f, e, code, w.uniqs, cb, mask, 1 + trial % 3);
    EXPECT_EQ(ca, cb) << trial;
    expect_same(a, b, "wiggle " + std::to_string(trial));
    EXPECT_EQ(ca, chkuniqsdup(a, w.uniqs));
  }
}

TEST_F(Search, BuildApproxFastEqualsStraightforward) {
  World w;
  schedule a, b;
  for (int mask : {3, 15, 31}) {
    order_t o = identity(w.pairs.count);
    urand2_restart();
    build_approx(w.pairs, o, a, mask, w.uniqs, 1.0, 0.0, 1.0);
    urand2_restart();
    build_approx_plain(w.pairs, o, b, mask, w.uniqs, 1.0, 0.0, 1.0);
    expect_same(a, b, "approx " + std::to_string(mask));
    // At most mask pairs are placed by one construction.
    int placed = 0;
    for (int s = 1; s <= kSamples; ++s) placed += a.sample[s].count > 0;
    EXPECT_LE(a.maxcode, mask);
  }
}

TEST_F(Search, GreedyStartFastEqualsStraightforward) {
  World w;
  schedule a, b;
  order_t oa = identity(w.pairs.count), ob = identity(w.pairs.count);
  int seed = -7;
  urand2_restart();
  ran1(seed);
  add_greedy(a, w.pairs, oa, 7, w.uniqs, 1.0, 0.0, 1.0);
  straightforward = true;
  seed = -7;
  urand2_restart();
  ran1(seed);
  add_greedy(b, w.pairs, ob, 7, w.uniqs, 1.0, 0.0, 1.0);
  straightforward = false;
  expect_same(a, b, "greedy");
  for (int i = 1; i <= w.pairs.count; ++i) EXPECT_EQ(oa[i], ob[i]);
}

TEST_F(Search, ConflictCountsAndSort) {
  labmolecule("AGAGAGKL");  // AG three times, GA twice
  World w;
  typearr c, fc, ec;
  getconflictsperaminoacid(w.uniqs, kTypes, c, &fc, &ec);
  int A = labtype('A'), G = labtype('G'), K = labtype('K');
  EXPECT_EQ(c[A], 1);
  EXPECT_EQ(c[G], 1);
  EXPECT_EQ(ec[G], 1);
  EXPECT_EQ(c[K], 0);
  // Pairs (G,K) and (K,L) are unique; sorting by keys keeps the exchange order.
  ASSERT_EQ(w.pairs.count, 2);
  // Keys by position: 1 for position 1 (pair G,K), 0 for position 2. The
  // entries move by the sort of these keys, whatever pairs they name.
  order_t o = makeorder({2, 1});
  sortpairsbyconflicts(w.pairs, o, c, false);
  EXPECT_EQ(o[1], 2);
  EXPECT_EQ(o[2], 1);
  sortpairsbyconflicts(w.pairs, o, c, true);
  EXPECT_EQ(o[1], 1);
  EXPECT_EQ(o[2], 2);
}

TEST_F(Search, SortByKardinality) {
  order_t cls = makeorder({2, 1, 2, 3, 2}), ord = makeorder({10, 20, 30, 40, 50}), sizes;
  sizes.assign(5, 0);
  lab_utils::sort_by_kardinality(cls, ord, 5, sizes);
  int want_o[] = {10, 30, 50, 40, 20}, want_c[] = {2, 2, 2, 3, 1}, want_s[] = {3, 3, 3, 1, 1};
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(ord[i], want_o[i - 1]);
    EXPECT_EQ(cls[i], want_c[i - 1]);
    EXPECT_EQ(sizes[i], want_s[i - 1]);
  }
}

TEST_F(Search, ColouringAndCliques) {
  // Six pairs with hand-made conflicts: pairs 1..3 form a triangle, 4-5 an
  // edge, 6 is alone (threshold 0).
  occmat u(21);
  selection pairs;
  initselection(pairs);
  int fr[] = {1, 2, 3, 4, 5, 6}, en[] = {11, 12, 13, 14, 15, 16};
  for (int i = 1; i <= 6; ++i) pairs.front[i] = fr[i - 1], pairs.end[i] = en[i - 1];
  pairs.count = 6;
  auto link = [&](int p, int q) { u(pairs.front[p], pairs.end[q]) = 1; };
  link(1, 2), link(2, 3), link(1, 3), link(4, 5);
  order_t order = identity(6), colours;
  vertex_color_suggest(pairs, order, colours, u);
  int want_col[] = {1, 2, 3, 1, 2, 1};
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(colours[i], want_col[i - 1]) << i;
  // Classes of sizes 3 (1,4,6), 2 (2,5), 1 (3), interleaved largest first.
  int want_ord[] = {1, 2, 3, 4, 5, 6};
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(order[i], want_ord[i - 1]) << i;

  order_t cl, ord;
  testing::internal::CaptureStdout();
  findcliques(u, pairs, 0, cl, ord);
  testing::internal::GetCapturedStdout();
  // Triangle first, then the edge, then the single pair.
  EXPECT_EQ(cl[1], 1);
  EXPECT_EQ(cl[3], 1);
  EXPECT_EQ(cl[4], 2);
  EXPECT_EQ(cl[6], 3);
  EXPECT_EQ(ord[6], 6);

  occmat empty(21);
  testing::internal::CaptureStdout();
  findcliques(empty, pairs, 0, cl, ord);
  testing::internal::GetCapturedStdout();
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(cl[i], i);
    EXPECT_EQ(ord[i], i);
  }
}

TEST_F(Search, DeleteDuplicatesAndWiggleByHand) {
  labmolecule("ACDEFGHIK");
  World w;
  int A = labtype('A'), C = labtype('C'), D = labtype('D'), E = labtype('E');
  schedule s;
  initschedule(s);
  // (A,C) and (D,E) share code 1: both clash; deleting one is no loss.
  addtoschedule(s, A, C, 1);
  addtoschedule(s, D, E, 1);
  deleteduplicates(s, w.uniqs);
  EXPECT_EQ(s.sample[1].count, 1);
  EXPECT_EQ(chkuniqsdup(s, w.uniqs), 1);
  // Without clashes nothing changes.
  schedule before;
  copyschedule(s, before);
  deleteduplicates(s, w.uniqs);
  expect_same(s, before, "clean");
  // (A,C) back with code 1 clashes again; wiggle at distance 1 gives it code
  // 3, then the removal from sample 1 (a tie) leaves it in sample 2 alone.
  addtoschedule(s, A, C, 1);
  double cnt = 0;
  wiggle(s, A, C, 1, w.uniqs, cnt, 3, 1);
  EXPECT_EQ(cnt, 2);
  EXPECT_EQ(cnt, chkuniqsdup(s, w.uniqs));
  EXPECT_EQ(s.code(A, C), 2);
  EXPECT_EQ(s.code(D, E), 1);
}

TEST_F(Search, CutoffConfigurationAndShuffles) {
  order_t o = identity(5);
  generate_cutoff_configuration(o, 5, 2);
  int want[] = {1, 5, 4, 3, 2};
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(o[i], want[i - 1]);
  generate_cutoff_configuration(o, 2, 5);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(o[i], want[i - 1]);
}

namespace {

// Prices of the default table by type (13C, 15N, both); CYS carries both of
// its rows, CYSS none.
const int kPrice[21][3] = {{174, 157, 1778},    {1936, 10000, 2288}, {10000, 10000, 10000},
                           {448, 149, 726},     {436, 374, 704},     {0, 0, 0},
                           {2257, 220, 2244},   {1291, 193, 1180},   {333, 65, 635},
                           {731, 324, 10000},   {259, 167, 10000},   {89, 58, 961},
                           {1016, 217, 1996},   {1463, 211, 1430},   {180, 35, 308},
                           {216, 150, 365},     {3696, 2125, 2125},  {865, 834, 835},
                           {226, 154, 798},     {106, 105, 617},     {54, 77, 810}};

struct Recount {
  int unshared = 0, clashes = 0;
  double score = 0.0;
};

// Counts and score (all weights 1, every label value 1.0) of one labelling,
// from its entries and the sequence alone.
Recount recount(const std::vector<std::array<int, 3>>& lab, const std::vector<int>& type,
                std::map<std::pair<int, int>, int>& occ) {
  Recount r;
  std::map<std::pair<int, int>, int> code;
  std::map<int, int> use;
  for (const auto& x : lab) code[{x[0], x[1]}] = x[2], ++use[x[2]];
  for (const auto& [fe, c] : code) r.unshared += occ[fe] == 1 && use[c] == 1;
  for (const auto& [c, k] : use) r.clashes += k * (k - 1) / 2;
  int nr = (int)type.size(), n = 0;
  for (int i = 0; i + 1 < nr; ++i) {
    auto it = code.find({type[i], type[i + 1]});
    for (int s = 1; it != code.end() && s <= 20; ++s)
      if (it->second >> (s - 1) & 1) n = std::max(n, s);
  }
  auto value = [&](int i) { return (i - 1 < 1 || i + 1 > nr) ? 0.0 : 1.0; };  // 1-based i
  double price = 0.0, label = 0.0;
  for (int s = 1; s <= 20; ++s) {
    std::vector<int> fr, en;
    std::vector<std::pair<int, int>> members;
    for (const auto& x : lab)
      if (x[2] >> (s - 1) & 1) {
        members.push_back({x[0], x[1]});
        if (std::find(fr.begin(), fr.end(), x[0]) == fr.end()) fr.push_back(x[0]);
        if (std::find(en.begin(), en.end(), x[1]) == en.end()) en.push_back(x[1]);
      }
    for (int t : fr) {
      bool both = std::find(en.begin(), en.end(), t) != en.end();
      price += kPrice[t - 1][both ? 2 : 0];
    }
    for (int t : en)
      if (std::find(fr.begin(), fr.end(), t) == fr.end()) price += kPrice[t - 1][1];
    for (const auto& [f, e] : members) {
      int sum = 0;
      for (int i = 2; i <= nr - 1; ++i)
        if (type[i - 1] == f && type[i] == e) sum = (int)(sum + value(i) + value(i + 1));
      label += sum;
    }
  }
  std::set<int> values;
  for (int f = 1; f <= 21; ++f)
    for (int e = 1; e <= 21; ++e) {
      auto it = code.find({f, e});
      values.insert(it == code.end() ? 0 : it->second);
    }
  int pow2 = 1 << n;
  r.score = (1.0 - price / (18204.0 * n)) + label / nr + r.unshared * 100.0 / pow2;
  r.score += (double)((int)values.size() / (pow2 - 1));
  return r;
}

}  // namespace

TEST_F(Search, RealProteinLabellingsAreConsistent) {
  // The main job on real proteins, checked from the labelling file and the
  // sequence alone: every entry is a neighbour pair of the sequence with a
  // code inside the mask, the codes are closed under the cross combinations
  // of each sample, and the unshared unique pairs, the duplicates and the
  // score agree with what the engine reports for the stored labelling.
  const char* kCalmodulin =
      "MADQLTEEQIAEFKEAFSLFDKDGDGTITTKELGTVMRSLGQNPTEAELQDMINEVDADGNGTIDFPEFLTMMARKMKDTDSEEEIRE"
      "AFRVFDKDGNGYISAAELRHVMTNLGEKLTDEEVDEMIREADIDGDGQVNYEEFVQMMTAK";
  struct Run { const char* seq; int iterations, cutoff, seed; };
  for (const Run& run : {Run{kSeq, 20, 6, 5}, Run{kCalmodulin, 3, 9, 3}}) {
    labmolecule(run.seq);
    std::vector<int> type;
    for (const char* c = run.seq; *c; ++c) type.push_back(labtype(*c));
    std::map<std::pair<int, int>, int> occ;
    for (std::size_t i = 0; i + 1 < type.size(); ++i) ++occ[{type[i], type[i + 1]}];
    int iterations = run.iterations, mask = (1 << run.cutoff) - 1;
    dupesmat dupes;
    dupes.fill(1);
    std::string file = testing::TempDir() + "real.lab";
    for (int k = 1; k <= kLabCount; ++k) lab_labeldata.ilabelsize[k] = 0;
    testing::internal::CaptureStdout();
    optimipairs(iterations, mask, dupes, 1, run.seed, file, 100, 0.4f, false, 0, 1, 1, 500);
    testing::internal::GetCapturedStdout();

    std::ifstream in(file);
    ASSERT_TRUE(in.good());
    std::vector<std::vector<std::array<int, 3>>> labs(1);
    std::string line;
    while (std::getline(in, line)) {
      ASSERT_EQ(line.size(), 15u);
      int f = std::stoi(line.substr(0, 5)), e = std::stoi(line.substr(5, 5));
      int c = std::stoi(line.substr(10, 5));
      if (f < 1 || e < 1) {
        labs.emplace_back();
        continue;
      }
      labs.back().push_back({f, e, c});
    }
    ASSERT_EQ(labs.size(), 11u);
    ASSERT_GT(labs[0].size(), 0u);
    World w;
    for (int k = 1; k <= kLabCount; ++k) {
      const auto& lab = labs[k - 1];
      if (lab.empty()) continue;
      std::map<std::pair<int, int>, int> code;
      for (const auto& x : lab) {
        EXPECT_GT((occ[{x[0], x[1]}]), 0) << "not a pair of the sequence";
        EXPECT_GE(x[2], 1);
        EXPECT_LE(x[2], mask);
        code[{x[0], x[1]}] = x[2];
      }
      for (int s = 1; s <= 20; ++s)
        for (const auto& a : lab)
          for (const auto& b : lab)
            if ((a[2] >> (s - 1) & 1) && (b[2] >> (s - 1) & 1) && occ[{a[0], b[1]}] > 0) {
              EXPECT_TRUE((code[{a[0], b[1]}] >> (s - 1)) & 1) << "open cross combination";
            }
      Recount r = recount(lab, type, occ);
      schedule sch;
      import_pairs(k, sch);
      fillschednrs(sch, w.uniqs);
      int clashes = -1;
      checkschedule(sch, clashes, dupes, w.uniqs);
      EXPECT_EQ(r.unshared, chkuniqsdup(sch, w.uniqs)) << "labelling " << k;
      EXPECT_EQ(r.clashes, clashes) << "labelling " << k;
      EXPECT_DOUBLE_EQ(r.score, scoreschedule(sch, 1.0, 1.0, 1.0, w.uniqs)) << "labelling " << k;
    }
  }
}

TEST_F(Search, EveryCodedPairIsStored) {
  // Every pair of the 21 types occurs once (a de Bruijn walk, CYSS as 'c').
  // A schedule whose one sample holds all 21 types as fronts and as ends codes
  // all 441 pairs; the stored labelling holds every one of them, past the 400
  // entries it once had, in type order, and the file lists them all.
  const std::string letters = "ARNDCcQEGHILKMFPSTWYV";
  const int k = (int)letters.size();
  std::vector<int> next(k, k - 1);
  std::vector<int> stack{0}, walk;
  while (!stack.empty()) {
    int v = stack.back();
    if (next[v] >= 0) {
      stack.push_back(next[v]--);
    } else {
      walk.push_back(v);
      stack.pop_back();
    }
  }
  std::string seq;
  for (auto it = walk.rbegin(); it != walk.rend(); ++it) seq += letters[*it];
  ASSERT_EQ(seq.size(), 442u);
  labmolecule(seq);
  World w;
  std::string ban;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(annotatepairs(w.pairs, w.uniqs, ban, 1, false));
  testing::internal::GetCapturedStdout();
  for (int f = 1; f <= 21; ++f)
    for (int e = 1; e <= 21; ++e) ASSERT_EQ(w.uniqs(f, e), 1) << f << " " << e;
  schedule sch;
  initschedule(sch);
  for (int t = 1; t <= 21; ++t) addtoschedule(sch, t, 22 - t, 1);
  for (int r = 1; r <= kLabCount; ++r) lab_labeldata.ilabelsize[r] = 0;
  export_pairs(sch, w.uniqs, 1);
  const LabLabeldata& d = lab_labeldata;
  ASSERT_EQ(d.ilabelsize[1], 441);
  int i = 0;
  for (int f = 1; f <= 21; ++f)
    for (int e = 1; e <= 21; ++e) {
      ++i;
      EXPECT_EQ(d.ias_front(i, 1), f);
      EXPECT_EQ(d.ias_end(i, 1), e);
      EXPECT_EQ(d.ischedulenr(i, 1), 1);
      EXPECT_EQ(d.ioccur(i, 1), 1);
    }
  std::string file = testing::TempDir() + "everypair.lab";
  ASSERT_TRUE(write_labeling_to_disk(file, 1));
  std::ifstream in(file);
  std::string line;
  int lines = 0;
  while (std::getline(in, line) && line != "    0    0    0") ++lines;
  EXPECT_EQ(lines, 441);
  // Back into a schedule: one sample holds all 441 entries.
  schedule back;
  EXPECT_EQ(import_pairs(1, back), 0);
  EXPECT_EQ(back.sample[1].count, 441);
}

TEST_F(Search, SameSeedSameLabellings) {
  dupesmat dupes;
  dupes.fill(1);
  std::string text[2];
  for (int run = 0; run < 2; ++run) {
    urand2_restart();
    int iterations = 30;
    std::string file = testing::TempDir() + "same" + std::to_string(run) + ".lab";
    testing::internal::CaptureStdout();
    optimipairs(iterations, 31, dupes, 1, 9, file, 100, 0.4f, false, 0, 1, 1, 500);
    testing::internal::GetCapturedStdout();
    std::ifstream in(file);
    text[run].assign(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_FALSE(text[0].empty());
  EXPECT_EQ(text[0], text[1]);
}

// A search depends on its seed alone and leaves the random sequence of the
// rest of the program as it was: whatever was drawn before, the same search
// writes the same file, and the draws after it (the uniform generator, ran1
// and gasdev's saved deviate) are those that would have come without it.
TEST_F(Search, SearchesNeitherSeeNorChangeTheOuterRandomSequence) {
  dupesmat dupes;
  dupes.fill(1);
  auto draws = [] {
    std::vector<double> v;
    int one = 1;
    v.push_back(gasdev(one));  // the saved deviate, when one is pending
    for (int k = 0; k < 5; ++k) v.push_back(urand2());
    for (int k = 0; k < 5; ++k) v.push_back(ran1(one));
    v.push_back(gasdev(one));
    return v;
  };
  auto prepare = [](int before) {
    ran1_setstate(ran1_start());
    urand2_restart();
    for (int k = 0; k < before; ++k) urand2();
    int restart = -3 - before;
    ran1(restart);
    gasdev(restart);  // leaves a deviate pending
  };
  const std::vector<std::function<void()>> runs = {
      [&] {
        int iterations = 12;
        optimipairs(iterations, 31, dupes, 1, 9, testing::TempDir() + "outer.lab", 100, 0.4f,
                    false, 0, 1, 1, 500);
      },
      [] { employga(5, 63, 4, 12, 5.0, 0.5); },
      [] { low_level_ga(5, 0, 4, 12, 1.0, 0.5); },
      [] { low_level_ga_fast(5, 0, 4, 12, 1.0, 0.5); },
  };
  for (std::size_t r = 0; r < runs.size(); ++r) {
    std::string out[3];
    std::vector<double> after[3];
    for (int k = 0; k < 3; ++k) {
      prepare(k);
      std::vector<double> without = draws();
      prepare(k);
      std::remove("gaopout5");
      testing::internal::CaptureStdout();
      runs[r]();
      out[k] = testing::internal::GetCapturedStdout();
      after[k] = draws();
      EXPECT_EQ(after[k], without) << "run " << r << ", " << k << " draws before";
    }
    EXPECT_EQ(out[0], out[1]) << "run " << r;
    EXPECT_EQ(out[0], out[2]) << "run " << r;
  }
  std::remove("gaopout5");
}

// A negative seed continues the generator with its magnitude as state; -2^31
// has no magnitude in an int and continues like -(2^31 - 1).
TEST_F(Search, SeedAtTheEndOfTheIntRange) {
  dupesmat dupes;
  dupes.fill(1);
  std::string text[2];
  const int seeds[2] = {INT_MIN, -INT_MAX};
  for (int run = 0; run < 2; ++run) {
    urand2_restart();
    int restart = -7;
    ran1(restart);
    int iterations = 30;
    std::string file = testing::TempDir() + "seedend" + std::to_string(run) + ".lab";
    testing::internal::CaptureStdout();
    optimipairs(iterations, 31, dupes, 1, seeds[run], file, 100, 0.4f, false, 0, 1, 1, 500);
    testing::internal::GetCapturedStdout();
    std::ifstream in(file);
    text[run].assign(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_FALSE(text[0].empty());
  EXPECT_EQ(text[0], text[1]);
}

TEST_F(Search, GeneticOperators) {
  // Crossover keeps the head of the first parent and takes the rest in the
  // second parent's order; the position comes from the seed alone.
  lab_ga::member a, b, child;
  a.length = b.length = 5;
  for (int i = 1; i <= 5; ++i) a.genes[i] = i, b.genes[i] = 6 - i;
  int seed = 12345;
  lab_ga::crossover(a, b, child, seed);
  int scratch = -seed;
  int c = (int)(std::fabs(ran1(scratch)) * 4) + 1;
  for (int i = 1; i <= c; ++i) EXPECT_EQ(child.genes[i], i);
  std::vector<int> rest;
  for (int g = 5; g >= 1; --g)
    if (g > c) rest.push_back(g);
  for (int i = c + 1; i <= 5; ++i) EXPECT_EQ(child.genes[i], rest[i - c - 1]);
  EXPECT_EQ(seed, 12345);
  int tour[] = {2, 1, 3};
  EXPECT_EQ(lab_ga::computelength(tour, 3), 2);
  // After a reproduction step exactly the last two members are flagged.
  lab_ga::population pop(4);
  for (auto& m : pop)
    for (int i = 1; i <= 5; ++i) m[i] = i;
  std::vector<char> eval(4, 1);
  seed = 7;
  lab_ga::reproduction(pop, 4, 5, eval, seed, 0, 0.5);
  EXPECT_EQ(eval, (std::vector<char>{0, 0, 1, 1}));
}
