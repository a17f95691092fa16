// Clean-up sweeps and the other local optimisers of schedules, with the
// small schedule and order tools beside them.
#include <algorithm>
#include <cmath>
#include <vector>

#include "labelling/fastcodes.h"
#include "labelling/perm.h"
#include "labelling/plainline.h"
#include "labelling/uniquepairs_search.h"
#include "model/telvadata.h"

namespace uniquepairs {

namespace {
std::string pattern10(int code) { return binarytotext(code).substr(0, 10); }
std::string resname(int t) { return (t >= 1 && t <= telvadata.naa) ? telvadata.aanam(t) : ""; }
}  // namespace

// Three rounds over the 21 by 21 cells: each coded pair is wiggled in a trial copy, and the copy
// replaces sch when its searchscore is at least best. Equal scores are accepted, so the schedule
// can move between equally good states, and best carries over from one round to the next.
void all_clean(schedule& sch, const occmat& uniqs, int mask, const dupesmat& /*allowed*/,
               double priceweight, double scoreweight, double fillweight) {
  if (!straightforward) fast::scorecontext().build();
  fillschednrs(sch, uniqs);
  double best = 0.0;
  // Static, so the function is not reentrant. copyschedule refills it before each use but copies
  // only entries 1..count, so the slots behind them may keep values of older trials.
  static schedule trial;
  for (int r = 1; r <= 3; ++r) {
    for (int f = 1; f <= 21; ++f)
      for (int e = 1; e <= 21; ++e) {
        int c = sch.code(f, e);
        if (c <= 0) continue;
        copyschedule(sch, trial);
        double cnt = 0.0;
        wiggle(trial, f, e, c, uniqs, cnt, mask, r);
        double x = searchscore(trial, scoreweight, priceweight, fillweight, uniqs);
        if (x >= best) {
          copyschedule(trial, sch);
          best = x;
        }
      }
    fillschednrs(sch, uniqs);
  }
}

// Works on the clash lists of chkuniqsdup: each of five runs collects the clashing pairs anew,
// visits them in random order and wiggles each up to five times. count returns the value
// chkuniqsdup gave at the start of the last run, before that run's changes.
void dupe_clean(schedule& sch, int& count, const dupesmat& /*allowed*/, const occmat& uniqs,
                int mask, double /*priceweight*/, double /*scoreweight*/, double /*fillweight*/) {
  static uniqlists lists;
  int m = 0;
  count = chkuniqsdup(sch, uniqs, &lists, &m);
  // The lists have 441 slots, so a larger clash count is cut before it is used as an index range.
  m = std::min(m, kUniqList);
  std::vector<int> order(std::max(m, 1));
  for (int i = 0; i < m; ++i) order[i] = i + 1;
  double best = 0.0, x = 0.0;
  static schedule trial;
  for (int run = 1; run <= 5; ++run) {
    plain::Line().s("Optimization run ").i(run).i(count).put();
    // Clearing makes slots that this run leaves unfilled read as code 0. With 5 clashes at the
    // start and 3 now, order may still name slot 5 first; its code 0 then skips the wiggle.
    lists.front.fill(0);
    lists.end.fill(0);
    lists.code.fill(0);
    rperm(order.data(), m);
    fillschednrs(sch, uniqs);
    int n = 0;
    count = chkuniqsdup(sch, uniqs, &lists, &n);
    n = std::min(n, m);  // the order drawn at the start holds m entries
    for (int i = 1; i <= n; ++i) {
      int p = order[i - 1];
      int f = lists.front[p], e = lists.end[p], c = lists.code[p];
      for (int rep = 0; rep < 5; ++rep) {
        copyschedule(sch, trial);
        if (c > 0) wiggle(trial, f, e, c, uniqs, x, mask, 1);
        if (x >= best) {
          copyschedule(trial, sch);
          // Dropping the fraction lowers the bar for later trials: after an x of 3.7 best is 3, so
          // a following 3.2 is accepted too.
          best = std::trunc(x);
        }
      }
    }
  }
}

// Tries every code 1..mask on every listed pair that already has a code, in the sequence given by
// order. A trial stays only if the count from chkuniqsdup strictly rises; sch is counted again
// each time because an accepted trial changes it.
void add_single(schedule& sch, const selection& pairs, const order_t& order, const occmat& uniqs,
                int mask) {
  static schedule trial;
  int n = pairs.count;
  // The wider counter lets the loop end even when mask is the largest int, where an int counter
  // would overflow.
  for (long long cl = 1; cl <= mask; ++cl) {
    int c = (int)cl;
    for (int i = 1; i <= n && i <= order.size(); ++i) {
      int p = order[i];
      if (p < 1 || p > kSelMax) continue;
      int f = pairs.front[p], e = pairs.end[p];
      if (f < 1 || f > kCodeDim || e < 1 || e > kCodeDim || sch.code(f, e) == 0) continue;
      copyschedule(sch, trial);
      deletefromschedule(trial, f, e, c);
      // Opens all 20 samples to the trial, however many sch used; an accepted trial passes this
      // count on to sch.
      trial.nsample = kSamples;
      addtoschedule(trial, f, e, c);
      if (chkuniqsdup(trial, uniqs) > chkuniqsdup(sch, uniqs)) {
        plain::Line().s("added").i(f).i(e).s(pattern10(c)).put();
        copyschedule(trial, sch);
      }
    }
  }
}

// Each step deletes a random code from one front type and one end type, then lets add_single
// refill the schedule. No step is undone: sch ends as the last step left it, and the best figures
// only decide when a message is printed.
void optimize_anneal(schedule& sch, const occmat& uniqs, const selection& pairs, order_t& order,
                     int mask) {
  int n = pairs.count;
  if (n < 1) return;
  // Added positions hold 0, which add_single passes over as no valid pair number.
  if (order.size() < n) order.v.resize(n, 0);
  int bestup = 0, bestdup = 10000;
  auto perturb = [&](bool front) {
    chkuniqsdup(sch, uniqs);
    int p = 1 + (int)(urand2() * n);
    int t = front ? pairs.front[p] : pairs.end[p];
    int c = 1 + (int)(urand2() * mask - 1);
    for (int x = 1; x <= 20; ++x)
      if (front)
        deletefromschedule(sch, t, x, c);
      else
        deletefromschedule(sch, x, t, c);
    plain::Line().s(front ? "deleting front" : "deleting end").s(resname(t)).s(pattern10(c)).put();
    rperm(&order[1], n);
  };
  for (int step = 1; step <= 100000; ++step) {
    perturb(true);
    perturb(false);
    add_single(sch, pairs, order, uniqs, mask);
    int dup = 0;
    int up = chkuniqsdup(sch, uniqs, nullptr, &dup);
    // Either figure improving stores both, so the other may get worse: from 12 assigned and 3
    // duplicates, a step with 10 and 2 becomes the new mark.
    if (up > bestup || dup < bestdup) {
      bestdup = dup;
      bestup = up;
      plain::line("better solution found");
      plain::Line().s("Duplicates now:").i(dup).s("zugewiesen:").i(up).s("iteration").i(step).put();
    }
  }
}

// Counterpart of add_single: deletes each code from each coded pair and keeps the result if the
// unique count rises, or if it stays equal without more clashes. With 40 and 40 unique pairs and 2
// clashes on both sides the peak goes, so peaks that contribute nothing disappear.
void removesingle(schedule& sch, const selection& pairs, const occmat& uniqs, int mask) {
  static schedule trial;
  for (long long kl = 1; kl <= mask; ++kl) {
    int k = (int)kl;
    for (int p = 1; p <= pairs.count; ++p) {
      int f = pairs.front[p], e = pairs.end[p];
      if (f < 1 || f > kCodeDim || e < 1 || e > kCodeDim || sch.code(f, e) == 0) continue;
      copyschedule(sch, trial);
      deletefromschedule(trial, f, e, k);
      int ct = 0, cs = 0;
      int a = chkuniqsdup(trial, uniqs, nullptr, &ct);
      int b = chkuniqsdup(sch, uniqs, nullptr, &cs);
      if (a > b || (a == b && ct <= cs)) copyschedule(trial, sch);
    }
  }
}

// Tries to reduce each pair to the single sample s. Unlike the sweeps above it changes sch
// directly and keeps the backup in keep, which is restored when checkschedule reports clashes.
void cleanup(schedule& sch, const dupesmat& allowed, const occmat& uniqs) {
  static schedule keep;
  for (int f = 1; f <= 20; ++f)
    for (int e = 1; e <= 20; ++e)
      for (int s = 1; s <= 10; ++s) {
        int c = sch.code(f, e);
        int bit = 1 << (s - 1);
        // Needs a code with bit s and at least one more. Code 6 with s = 2 has bit 2 and leaves 4,
        // so sample 3 is deleted; code 2 leaves 0 and is skipped.
        if (c <= 0 || !(c & bit) || (c & ~bit) <= 0) continue;
        copyschedule(sch, keep);
        deletefromschedule(sch, f, e, c & ~bit);
        if (uniqs.at(f, e) > 0) sch.code(f, e) = c;
        fillcolrowschednrs(sch, uniqs, f, e, s);
        int clashes = 0;
        checkschedule(sch, clashes, allowed, uniqs);
        if (clashes > 0) copyschedule(keep, sch);
      }
}

// Marks the sample's bit (sample 3 gives 4) in the cell itself, along the row of front and down
// the column of end, wherever uniqs has an occurrence. Only the code matrix changes, not the
// entries of the samples.
void fillcolrowschednrs(schedule& sch, const occmat& uniqs, int front, int end, int sample) {
  int b = 1 << (sample - 1);
  auto in = [](int t) { return t >= 1 && t <= kCodeDim; };
  if (in(front) && in(end) && uniqs.at(front, end) > 0) sch.code(front, end) |= b;
  for (int k = 1; k <= 21; ++k) {
    if (in(front) && uniqs.at(front, k) > 0) sch.code(front, k) |= b;
    if (in(end) && uniqs.at(k, end) > 0) sch.code(k, end) |= b;
  }
}

void harddeletefront(schedule& sch, int front, int code) {
  for (int e = 1; e <= 21; ++e) deletefromschedule(sch, front, e, code);
}

void harddeleteend(schedule& sch, int end, int code) {
  for (int g = 1; g <= 21; ++g) deletefromschedule(sch, g, end, code);
}

// Prints the entry with the largest schednr; the first one found wins a tie, and three zeros
// appear if none is positive.
void findworstpair(const schedule& sch) {
  int best = 0, bf = 0, be = 0;
  for (int s = 1; s <= std::min(sch.nsample, kSamples); ++s) {
    const selection& smp = sch.sample[s];
    for (int i = 1; i <= smp.count; ++i)
      if (smp.schednr[i] > best) {
        best = smp.schednr[i];
        bf = smp.front[i];
        be = smp.end[i];
      }
  }
  plain::Line().i(best).i(bf).i(be).put();
}

// A pair counts once for each sample it is in, so one pair in three samples adds 3.
int get_pairs(const schedule& sch) {
  int n = 0;
  for (int s = 1; s <= std::min(sch.nsample, kSamples); ++s) n += sch.sample[s].count;
  return n;
}

void shuffle_two_pairs(order_t& order, int n) {
  double r1 = urand2(), r2 = urand2();
  int p = 1 + (int)(r1 * n), q = 1 + (int)(r2 * n);
  if (p >= 1 && p <= order.size() && q >= 1 && q <= order.size()) std::swap(order[p], order[q]);
}

// Reverses the stretch b..a by swapping inwards: a = 7, b = 3 gives h = 2 and swaps 3 with 7, 4
// with 6 and 5 with itself. There is no range check, so both ends must be valid positions.
void generate_cutoff_configuration(order_t& order, int a, int b) {
  int h = (a - b) / 2;
  if (h < 0) return;
  for (int k = 0; k <= h; ++k) std::swap(order[b + k], order[a - k]);
}

// Only sets selection flags and clears none, so atoms selected before the call stay selected.
void labelschedule(const schedule& sch, int sample) {
  Telvadata& d = telvadata;
  if (sample < 1 || sample > kSamples) return;
  const selection& smp = sch.sample[sample];
  for (int a = 1; a <= d.na; ++a) {
    int t = d.irlib(d.iar(a));
    bool hit = false;
    for (int i = 1; i <= smp.count && !hit; ++i) hit = smp.front[i] == t || smp.end[i] == t;
    if (hit) d.asel(a) = true;
  }
}

}  // namespace uniquepairs
