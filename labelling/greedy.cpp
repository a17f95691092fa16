// Greedy start schedule: ten candidates, each built level by level with the
// best-scoring code per pair, then cleaned by duplicate removal and sweeps.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "labelling/fastcodes.h"
#include "labelling/perm.h"
#include "labelling/plainline.h"
#include "labelling/uniquepairs_search.h"

namespace uniquepairs {

namespace {

// Builds a schedule one pair at a time: every code from 1 to mask is scored for the next pair, a
// top-scoring one is kept, and the best level seen becomes the result. add_greedy runs ten such
// builds over different pair orders, cleans each and keeps the highest score. build_approx scores
// codes from running sums and handles the usual case, while build_approx_plain rescores a whole
// schedule per code. Both keep their work schedules in static storage, so builds must not overlap
// or nest.
constexpr int kStore = 1000;
constexpr int kTieSample = 10;  // sample count every score of the construction uses

// Chooses among the tied codes (ascending) with one draw of the second
// uniform generator; the largest tied code is never taken when there are two
// or more.
int choosetied(const std::vector<int>& tied) {
  // The draw is made even for a single tied code, so each call advances the generator once. For a
  // draw in [0, 1) and three tied codes, 2 * u lies below 2, so k is 1 or 2; with one code k is 1.
  double u = urand2();
  int t = (int)tied.size();
  int k = (int)std::floor((t - 1) * u) + 1;
  return tied[k - 1];
}

// Fingerprints of the schedules stored by one construction; false when the
// fingerprint was met before (the successor is then dropped).
struct StoreBook {
  std::vector<int> fp;
  int used = 1;
  bool add(int f) {
    if (std::find(fp.begin(), fp.end(), f) != fp.end()) return false;
    fp.push_back(f);
    int count = used + 1;
    if (count > kStore) plain::line("\xC3\xBC" "berlauf entdeckt");
    // The counter wraps from 1000 back to 1, since (1001 - 1) % 1000 + 1 is 1. The fingerprint
    // list itself is not cut, so repeats are still found after a wrap.
    used = (count - 1) % kStore + 1;
    return true;
  }
};

bool validpair(const selection& pairs, const order_t& order, int p) {
  // The size test must stay first, because order[p] may be read only inside the array.
  return p <= order.size() && order[p] >= 1 && order[p] <= kSelMax && pairs.count >= 1;
}

}  // namespace

void build_approx_plain(const selection& pairs, const order_t& order, schedule& sch, int mask,
                        const occmat& uniqs, double scoreweight, double priceweight,
                        double fillweight) {
  static schedule cur, trial, result;
  initschedule(result);
  initschedule(cur);
  StoreBook book;
  double best = 0.0;
  std::vector<int> tied;
  // Levels are capped by mask as well as by the pair count: with mask 7 and 12 pairs, at most
  // seven pairs are placed.
  for (long long p = 1; p <= pairs.count && p <= mask; ++p) {
    if (!validpair(pairs, order, (int)p)) break;
    int q = order[(int)p];
    int f = pairs.front[q], e = pairs.end[q];
    double m = -std::numeric_limits<double>::infinity();
    tied.clear();
    for (long long cl = 1; cl <= mask; ++cl) {
      int c = (int)cl;
      copyschedule(cur, trial);
      addtoschedule(trial, f, e, c);
      fillschednrs(trial, uniqs);
      double x = scoreschedule(trial, scoreweight, priceweight, fillweight, uniqs, kTieSample);
      // A strictly better score restarts the tie list, and the test below then adds the code
      // itself. Scores 3, 5, 5, 4 for codes 1 to 4 leave codes 2 and 3.
      if (x > m) {
        m = x;
        tied.clear();
      }
      if (x >= m) tied.push_back(c);
    }
    int chosen = choosetied(tied);
    copyschedule(cur, trial);
    addtoschedule(trial, f, e, chosen);
    // A repeated fingerprint ends the build before cur is changed; result still holds the best
    // earlier level.
    if (!book.add(fingerprintschedule(trial))) break;
    copyschedule(trial, cur);
    fillschednrs(trial, uniqs);
    double x = scoreschedule(trial, scoreweight, priceweight, fillweight, uniqs, kTieSample);
    // The best level may be an earlier, shorter one. Since best starts at 0, a build that never
    // scores above 0 returns the freshly initialised schedule.
    if (x > best) {
      copyschedule(trial, result);
      best = x;
    }
  }
  copyschedule(result, sch);
}

void build_approx(const selection& pairs, const order_t& order, schedule& sch, int mask,
                  const occmat& uniqs, double scoreweight, double priceweight,
                  double fillweight) {
  if (straightforward) {
    build_approx_plain(pairs, order, sch, mask, uniqs, scoreweight, priceweight, fillweight);
    return;
  }
  // One pair with a type outside 0 to kMaxType sends the whole build to the plain path.
  for (int i = 1; i <= pairs.count; ++i)
    if (pairs.front[i] < 0 || pairs.front[i] > fast::kMaxType || pairs.end[i] < 0 ||
        pairs.end[i] > fast::kMaxType) {
      build_approx_plain(pairs, order, sch, mask, uniqs, scoreweight, priceweight, fillweight);
      return;
    }
  fast::ScoreContext& ctx = fast::scorecontext();
  ctx.build();
  static schedule cur, result;
  static fast::CodeState st;
  static std::vector<int> sump;
  static std::vector<double> suml;
  initschedule(result);
  initschedule(cur);
  st.init(uniqs);
  StoreBook book;
  double best = 0.0;
  std::vector<int> tied;
  uint32_t span = (uint32_t)std::min<long long>(mask, fast::kLow20);
  // The sum tables need one entry per combination of usable code bits: a span of 5 takes 3 bits
  // and so 8 entries.
  int nbits = span ? 32 - std::countl_zero(span) : 0;
  sump.assign((std::size_t)1 << nbits, 0);
  suml.assign((std::size_t)1 << nbits, 0.0);
  int dp[kSamples + 1];
  double dl[kSamples + 1];
  fast::SampleTerms base[kSamples + 1];
  for (int s = 1; s <= kSamples; ++s) base[s] = fast::sampleterms(ctx, cur.sample[s]);
  for (long long p = 1; p <= pairs.count && p <= mask; ++p) {
    if (!validpair(pairs, order, (int)p)) break;
    int q = order[(int)p];
    int f = pairs.front[q], e = pairs.end[q];
    // Terms of each sample with and without the pair.
    long long p0 = 0;
    double l0 = 0.0;
    uint32_t nonempty = 0, full = 0;
    for (int s = 1; s <= kSamples; ++s) {
      const selection& smp = cur.sample[s];
      p0 += base[s].price;
      l0 += base[s].label;
      if (smp.count > 0) nonempty |= 1u << (s - 1);
      if (smp.count >= kSelMax) full |= 1u << (s - 1);
      fast::SampleTerms plus = fast::sampleterms_plus(ctx, smp, f, e);
      // Price and label totals are sums over samples, so the effect of a code is the sum of these
      // differences over its set bits.
      dp[s] = plus.price - base[s].price;
      dl[s] = plus.label - base[s].label;
    }
    // Clearing the lowest set bit gives a smaller index that is already filled. For x = 6 the
    // entry is that of 4 plus the difference of sample 2.
    for (uint32_t x = 1; x < ((uint32_t)1 << nbits); ++x) {
      int s = std::countr_zero(x) + 1;
      bool skip = (full >> (s - 1)) & 1u;
      sump[x] = sump[x & (x - 1)] + (skip ? 0 : dp[s]);
      suml[x] = suml[x & (x - 1)] + (skip ? 0.0 : dl[s]);
    }
    double m = -std::numeric_limits<double>::infinity();
    tied.clear();
    for (long long cl = 1; cl <= mask; ++cl) {
      // Full samples cannot take the pair, so their bits are dropped before masks and sums are
      // used.
      uint32_t b = ((uint32_t)cl & fast::kLow20) & ~full;
      uint32_t sb = b & (((uint32_t)1 << nbits) - 1);
      double x;
      if ((nonempty | b) == 0) {
        x = 0.0;
      } else {
        // Each trial changes the masks in place and is undone after scoring, so every code starts
        // from the state of cur.
        st.setmasks(f, st.fm[f] | b, e, st.em[e] | b, true);
        double pp = (double)(p0 + sump[sb]);
        double ll = l0 + suml[sb];
        x = fast::scorefromterms(pp, ll, ctx.ltot, st.up, st.k, kTieSample, scoreweight,
                                 priceweight, fillweight);
        st.undo();
      }
      if (x > m) {
        m = x;
        tied.clear();
      }
      if (x >= m) tied.push_back((int)cl);
    }
    int chosen = choosetied(tied);
    // The caller's schedule serves as scratch here and is overwritten by result at the end.
    schedule& next = sch;  // working space
    copyschedule(cur, next);
    addtoschedule(next, f, e, chosen);
    if (!book.add(fingerprintschedule(next))) break;
    uint32_t b = ((uint32_t)chosen & fast::kLow20) & ~full;
    // The chosen code is applied without an undo, keeping st in step with cur for the next level.
    st.setmasks(f, st.fm[f] | b, e, st.em[e] | b, false);
    copyschedule(next, cur);
    // Only samples that received the pair have new terms; b = 5 refreshes samples 1 and 3.
    for (uint32_t mm = b; mm; mm &= mm - 1) {
      int s = std::countr_zero(mm) + 1;
      base[s] = fast::sampleterms(ctx, cur.sample[s]);
    }
    // All tied codes share the score m, so the chosen one needs no rescoring.
    if (m > best) {
      st.writecodes(cur);
      copyschedule(cur, result);
      best = m;
    }
  }
  st.clear();
  copyschedule(result, sch);
}

void add_greedy(schedule& sch, const selection& pairs, order_t& order, int mask,
                const occmat& uniqs, double scoreweight, double priceweight, double fillweight) {
  typearr conflicts, frontc, endc;
  getconflictsperaminoacid(uniqs, kTypes, conflicts, &frontc, &endc);
  int n = pairs.count;
  if (order.size() < n) order.v.resize(n, 0);
  sortpairsbyconflicts(pairs, order, conflicts, true, &frontc, &endc);
  static std::vector<schedule> cand(10);
  double score[10];
  dupesmat unused;
  for (int k = 0; k < 10; ++k) {
    build_approx(pairs, order, sch, mask, uniqs, scoreweight, priceweight, fillweight);
    deleteduplicates(sch, uniqs);
    all_clean(sch, uniqs, mask, unused, priceweight, scoreweight, fillweight);
    copyschedule(sch, cand[k]);
    score[k] = searchscore(sch, scoreweight, priceweight, fillweight, uniqs);
    // The first candidate uses the conflict-sorted order and later ones a shuffled order. The
    // shuffle works on the caller's array, which stays permuted on return.
    if (n >= 1) rperm(&order[1], n);
  }
  double best = 0.0;
  // Equal scores keep the earlier candidate. If none exceeds 0, sch stays as the tenth pass left
  // it.
  for (int k = 0; k < 10; ++k)
    if (score[k] > best) {
      copyschedule(cand[k], sch);
      best = score[k];
    }
}

}  // namespace uniquepairs
