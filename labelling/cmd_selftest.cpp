// Self-tests of the pair-list routines on the loaded sequence (test_duomark)
// with fingerprints known for two reference sequences, and the colouring test
// on fixed data (testvertexcolor).
#include <algorithm>
#include <cstdint>
#include <string>

#include "labelling/commands.h"
#include "labelling/labcmds.h"
#include "labelling/plainline.h"
#include "labelling/uniquepairs_search.h"
#include "mervol/messages.h"
#include "model/telvadata.h"

using uniquepairs::occmat;
using uniquepairs::selection;

namespace {

// Each check keeps its own pair list, 21 by 21 occurrence matrix and ban list.
struct Check {
  // The order of these fields matters: expandselection_test fills a Check by position, so a field
  // added or moved here must be matched in that braced list.
  selection pairs;
  occmat uniqs{21};
  std::string ban;
};

// A type outside 1..telvadata.naa gives an empty name, so loops that run to 21 may call this
// without checking the library first.
std::string resname(int t) { return (t >= 1 && t <= telvadata.naa) ? telvadata.aanam(t) : std::string(); }

// The sum runs over kSelMax slots, not just the entries in use, so a nonzero value left beyond the
// pair count changes the fingerprint.
int frontprint(const selection& s) { return unittest::fingerprint_selection(s.front.data(), uniquepairs::kSelMax); }
int endprint(const selection& s) { return unittest::fingerprint_selection(s.end.data(), uniquepairs::kSelMax); }

// Front and end are compared separately and a mismatch prints nothing, so a missing message is the
// only sign of a difference.
void compare_unindependent(int front, int end) {
  if (front == 2843047) putlin(2, "hash front correct for /test/unindependent.seq without proline  ");
  if (end == 2347470) putlin(2, "hash end correct for /test/unindependent.seq without proline ");
}

void pairmessage(int f, int e, int n) { putlin(2, strq(resname(f)) + " " + strq(resname(e)) + " " + intp(n)); }

// The list as a record of 300 slots shows it, or every entry in use when
// there are more.
void printlist(const lab::Arr1<int, uniquepairs::kSelMax>& list, int count) {
  plain::Line line;
  // At least 300 slots are printed: a count of 22 still shows 300. std::clamp needs kSelMax to be
  // no less than 300.
  int shown = std::clamp(count, 300, uniquepairs::kSelMax);
  for (int i = 1; i <= shown; ++i) line.i(list[i]);
  line.put();
}

}  // namespace

namespace unittest {

// Adds 26083 times each value in unsigned arithmetic, where overflow wraps modulo 2^32. Zero slots
// add nothing and order does not count: 1, 2 and 2, 1 both give 78249, so a reordered list is not
// detected. Changing the factor invalidates the reference numbers compared in the tests.
int fingerprint_selection(const int* values, int n, int stride) {
  uint32_t sum = 0;
  for (int i = 0; i < n; ++i) sum += 26083u * (uint32_t)values[(long)i * stride];
  return (int32_t)sum;
}

void annotate_test(Words&, int&) {
  // Being static, the matrix and ban list carry over to the next run of the command; only the pair
  // list goes through initselection again.
  static Check c;
  putlin(2, "---- TESTING ANNOTATE PAIRS ---- ");
  uniquepairs::initselection(c.pairs);
  uniquepairs::annotatepairs(c.pairs, c.uniqs, c.ban, 1, true);
  int front = frontprint(c.pairs), end = endprint(c.pairs);
  plain::Line().i(front).i(end).put();
  if (front == 2321387) putlin(2, "hash front correct for /test/independent.seq without proline  ");
  if (end == 2034474) putlin(2, "hash end correct for /test/independent.seq without proline ");
  compare_unindependent(front, end);
}

void expandselection_test(Words&, int&) {
  // The ban list is never blank here, so the bans apply.
  static Check c{{}, occmat(21), "4,3,8,7,16"};
  putlin(2, "---- TESTING EXPANDSELECTION ---- ");
  uniquepairs::annotatepairs(c.pairs, c.uniqs, c.ban, 1, false);
  int peaks = 0;
  uniquepairs::expandselection(c.pairs, c.uniqs, peaks);
  // Taken after expandselection, so the fingerprints cover the list as that call leaves it, though
  // the reference numbers are those annotate_test also uses.
  int front = frontprint(c.pairs), end = endprint(c.pairs);
  printlist(c.pairs.front, c.pairs.count);
  printlist(c.pairs.end, c.pairs.count);
  plain::Line().i(peaks).s("fingerprint").i(front).i(end).put();
  if (peaks == 22) putlin(2, "max. pairs is correct for unindependent");
  compare_unindependent(front, end);
}

void fillschednrs_test(Words&, int&) {
  static Check c;
  static uniquepairs::schedule sch;
  putlin(2, "---- TESTING FILLSCHEDNRS ---- ");
  uniquepairs::initselection(c.pairs);
  uniquepairs::annotatepairs(c.pairs, c.uniqs, c.ban, 1, true);
  uniquepairs::initschedule(sch);
  // The whole pair list becomes sample 1, and fillschednrs then works on a schedule given just
  // that sample.
  uniquepairs::copyselection(c.pairs, sch.sample[1]);
  uniquepairs::fillschednrs(sch, c.uniqs);
  // The bound 21 is the size given to the matrix in Check; the two must change together.
  for (int f = 1; f <= 21; ++f)
    for (int e = 1; e <= 21; ++e)
      if (c.uniqs(f, e) > 0) pairmessage(f, e, c.uniqs(f, e));
  int peaks = 0, combinations = 0;
  uniquepairs::expandselection(c.pairs, c.uniqs, peaks, &combinations);
  plain::Line().s(" expandselection ").i(peaks).i(combinations).put();
  for (int i = 1; i <= c.pairs.count; ++i)
    pairmessage(c.pairs.front[i], c.pairs.end[i], c.uniqs.at(c.pairs.front[i], c.pairs.end[i]));
}

void getsampleacids_test() {}

}  // namespace unittest

// Each test has its own static Check, so none takes its pair list from the one before.
void test_duomark(Words& par, int& count, int /*len*/) {
  unittest::annotate_test(par, count);
  unittest::expandselection_test(par, count);
  unittest::fillschednrs_test(par, count);
}

void testvertexcolor(Words&, int&, int) {
  constexpr int kPairs = 6;
  selection pairs;
  uniquepairs::initselection(pairs);
  occmat conflicts(21);
  uniquepairs::order_t order, colours;
  order.assign(kPairs, 0);
  colours.assign(kPairs, 0);
  for (int p = 1; p <= kPairs; ++p) {
    // Each pair gets two types of its own: p = 3 gives front 5 and end 6, so no type occurs in two
    // pairs.
    pairs.front[p] = 2 * p - 1;
    pairs.end[p] = 2 * p;
    order[p] = p;
    plain::Line().s("front").i(2 * p - 1).s(" end").i(2 * p).put();
  }
  // The slots were filled directly, so the count has to be set by hand before the colouring.
  pairs.count = kPairs;
  // These cells join a pair's own front and end; pair 2, cell (3, 4), is in the second table
  // instead. The other cells there join the front of one pair to the end of another: (1, 4) links
  // pairs 1 and 2.
  const int ones[][2] = {{1, 2}, {5, 6}, {7, 8}, {9, 10}, {11, 12}};
  const int twos[][2] = {{1, 4}, {1, 6}, {1, 10}, {1, 12}, {3, 4}, {5, 4}, {7, 4},
                         {7, 6}, {9, 6},  {9, 8},  {9, 12}, {11, 4}, {11, 8}};
  for (const auto& c : ones) conflicts(c[0], c[1]) = 1;
  for (const auto& c : twos) conflicts(c[0], c[1]) = 2;
  for (int f = 1; f <= kPairs; ++f) {
    plain::Line line;
    for (int e = 1; e <= kPairs; ++e) line.i(conflicts(f, e));
    line.put();
  }
  uniquepairs::vertex_color_greedy(pairs, order, conflicts, colours, 1);
  // Two lines are built in one loop and printed after it, so the order and the colours come out as
  // separate rows with matching columns.
  plain::Line o, c;
  for (int p = 1; p <= kPairs; ++p) {
    o.i(order[p]);
    c.i(colours[p]);
  }
  o.put();
  c.put();
}
