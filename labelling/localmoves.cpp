// Local moves on a schedule judged by the count of distinctly coded unique
// pairs: duplicate removal and the addition and removal moves of one pair.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "labelling/fastcodes.h"
#include "labelling/uniquepairs_search.h"

namespace uniquepairs {

// Works in two passes over the pairs that chkuniqsdup lists at the start. The first drops an entry
// when the count does not fall, the second puts it back when that raises the count, which can
// happen once other entries have gone.
void deleteduplicates(schedule& sch, const occmat& uniqs) {
  static uniqlists lists;
  int b = 0;
  chkuniqsdup(sch, uniqs, &lists, &b);
  // b may count more pairs than are read from the lists, so both passes stop at kUniqList.
  int m = std::min(b, kUniqList);
  static schedule trial;
  for (int i = 1; i <= m; ++i) {
    copyschedule(sch, trial);
    deletefromschedule(trial, lists.front[i], lists.end[i], lists.code[i]);
    fillschednrs(trial, uniqs);
    // A tie is accepted, so entries that add nothing to the count are removed.
    if (chkuniqsdup(trial, uniqs) >= chkuniqsdup(sch, uniqs)) copyschedule(trial, sch);
  }
  for (int i = 1; i <= m; ++i) {
    copyschedule(sch, trial);
    addtoschedule(trial, lists.front[i], lists.end[i], lists.code[i]);
    fillschednrs(trial, uniqs);
    // Only a real gain is accepted here; taking ties would bring back what the first pass removed.
    if (chkuniqsdup(trial, uniqs) > chkuniqsdup(sch, uniqs)) copyschedule(trial, sch);
  }
}

// Direct form of the move: each trial edits a copy, renumbers it and counts again. wiggle falls
// back on it when its bit masks cannot hold the schedule.
void wiggle_plain(schedule& sch, int front, int end, int code, const occmat& uniqs, double& count,
                  int mask, int distance) {
  static schedule trial;
  count = chkuniqsdup(sch, uniqs);
  uint32_t c = (uint32_t)code & fast::kLow20;
  // The counter is wider than mask, so the loop also ends when mask is the largest int.
  for (long long tl = 1; tl <= mask; ++tl) {
    int t = (int)tl;
    // The set bits of the exclusive-or are the samples in which the two codes differ: 5 (0101) and
    // 6 (0110) are at distance 2.
    if (std::popcount(((uint32_t)t & fast::kLow20) ^ c) != distance) continue;
    copyschedule(sch, trial);
    addtoschedule(trial, front, end, t);
    fillschednrs(trial, uniqs);
    int ct = chkuniqsdup(trial, uniqs);
    // An accepted addition changes sch, and later codes are tried on top of it.
    if (ct > count) {
      copyschedule(trial, sch);
      count = ct;
    }
  }
  for (long long kl = 1; kl <= mask; ++kl) {
    int k = (int)kl;
    copyschedule(sch, trial);
    for (int g = 1; g <= 21; ++g) deletefromschedule(trial, g, end, k);
    fillschednrs(trial, uniqs);
    int ct = chkuniqsdup(trial, uniqs);
    // Removals are kept on a tie, additions only on a gain, so the schedule tends to shrink when
    // the count does not care.
    if (ct >= count) {
      copyschedule(trial, sch);
      count = ct;
    }
    // Starts again from sch, which may just have taken the end removal for the same k.
    copyschedule(sch, trial);
    for (int h = 1; h <= 21; ++h) deletefromschedule(trial, front, h, k);
    fillschednrs(trial, uniqs);
    ct = chkuniqsdup(trial, uniqs);
    if (ct >= count) {
      copyschedule(trial, sch);
      count = ct;
    }
  }
}

namespace {

using fast::kMaxType;

// Type masks (bit t for type t) of the fronts and ends of a list of entries.
void typemasks(const int* fr, const int* en, int n, uint64_t& fmask, uint64_t& emask) {
  fmask = emask = 0;
  for (int i = 0; i < n; ++i) {
    // Types outside 0 to kMaxType get no bit, as a shift by such a number would not be valid.
    // kMaxType must stay below 64.
    if (fr[i] >= 0 && fr[i] <= kMaxType) fmask |= 1ull << fr[i];
    if (en[i] >= 0 && en[i] <= kMaxType) emask |= 1ull << en[i];
  }
}

// Removal of every entry (g, e) for g = 1..21 (end removal) or (f, h) for
// h = 1..21 (front removal) from one sample, exactly as deletefromschedule
// removes them, on a scratch copy; gives the types that lose their front or
// end presence in the sample.
void simulate(const selection& smp, bool endremoval, int t, uint64_t& lostf, uint64_t& loste) {
  int n = smp.count;
  int fr[kSelMax], en[kSelMax];
  // The selection counts its entries from 1, the scratch arrays from 0.
  for (int i = 0; i < n; ++i) fr[i] = smp.front[i + 1], en[i] = smp.end[i + 1];
  uint64_t f0, e0;
  typemasks(fr, en, n, f0, e0);
  for (int x = 1; x <= 21; ++x) {
    int wf = endremoval ? x : t, we = endremoval ? t : x;
    int n0 = n;
    for (int i = 1; i <= n0; ++i) {
      if (i > n || fr[i - 1] != wf || en[i - 1] != we) continue;
      // The last entry fills the gap, and slot i is not looked at again for this x. The order of
      // these steps decides which entries remain, so it has to stay in line with
      // deletefromschedule.
      fr[i - 1] = fr[n - 1];
      en[i - 1] = en[n - 1];
      fr[n - 1] = en[n - 1] = 0;
      --n;
    }
  }
  uint64_t f1, e1;
  typemasks(fr, en, n, f1, e1);
  // A type is lost only if no remaining entry carries it: with entries (3,7) and (3,9), removing
  // (3,7) loses end 7 but keeps front 3.
  lostf = f0 & ~f1;
  loste = e0 & ~e1;
}

// Effect of one kind of removal move, per sample, for the current schedule.
struct RemovalEffect {
  uint32_t touched = 0;  // samples where the move removes something
  // Bit s - 1 of lf[x] or le[x] is set when type x loses its front or end presence in sample s.
  uint32_t lf[kMaxType + 1], le[kMaxType + 1];
  // Lists of the types with a nonzero mask, so that a trial visits just those.
  int tf[kMaxType + 1], te[kMaxType + 1];
  int ntf = 0, nte = 0;
  void build(const schedule& sch, bool endremoval, int t) {
    touched = 0;
    std::fill(lf, lf + kMaxType + 1, 0u);
    std::fill(le, le + kMaxType + 1, 0u);
    for (int s = 1; s <= kSamples; ++s) {
      const selection& smp = sch.sample[s];
      bool hit = false;
      for (int i = 1; i <= smp.count && !hit; ++i) {
        int other = endremoval ? smp.front[i] : smp.end[i];
        int own = endremoval ? smp.end[i] : smp.front[i];
        // The other type must lie in 1 to 21, the range the move runs over; a sample without such
        // an entry is left out of touched and not simulated.
        hit = own == t && other >= 1 && other <= 21;
      }
      if (!hit) continue;
      uint32_t bit = 1u << (s - 1);
      touched |= bit;
      uint64_t lostf, loste;
      simulate(smp, endremoval, t, lostf, loste);
      // m &= m - 1 clears the lowest set bit, so each lost type is visited once.
      for (uint64_t m = lostf; m; m &= m - 1) lf[std::countr_zero(m)] |= bit;
      for (uint64_t m = loste; m; m &= m - 1) le[std::countr_zero(m)] |= bit;
    }
    ntf = nte = 0;
    for (int x = 0; x <= kMaxType; ++x) {
      if (lf[x]) tf[ntf++] = x;
      if (le[x]) te[nte++] = x;
    }
  }
};

// Codes k' already tried and rejected in the current state.
struct RejectCache {
  // One slot for each 20-bit sample mask. A mask counts as rejected only if its stamp equals gen,
  // so raising gen empties the cache without touching the vector.
  std::vector<uint32_t> stamp = std::vector<uint32_t>(1u << 20, 0);
  uint32_t gen = 1;
  void reset() {
    // When gen wraps to 0 the old stamps could match again, so they are cleared and counting
    // restarts at 1, which keeps 0 free for "not tried".
    if (++gen == 0) {
      std::fill(stamp.begin(), stamp.end(), 0u);
      gen = 1;
    }
  }
  bool has(uint32_t k) const { return stamp[k] == gen; }
  void put(uint32_t k) { stamp[k] = gen; }
};

// The fast route needs exactly kSamples samples and types that index its mask arrays; one entry
// outside 0 to kMaxType sends the whole call to wiggle_plain.
bool fastwiggleapplies(const schedule& sch, int front, int end) {
  if (sch.nsample != kSamples) return false;
  if (front < 0 || front > kMaxType || end < 0 || end > kMaxType) return false;
  for (int s = 1; s <= kSamples; ++s) {
    const selection& smp = sch.sample[s];
    for (int i = 1; i <= smp.count; ++i)
      if (smp.front[i] < 0 || smp.front[i] > kMaxType || smp.end[i] < 0 || smp.end[i] > kMaxType)
        return false;
  }
  return true;
}

}  // namespace

// Same moves and acceptance rules as wiggle_plain, but trials change front and end masks in st
// rather than whole schedules. sch is edited only for accepted moves, so st and sch must stay in
// step throughout.
void wiggle(schedule& sch, int front, int end, int code, const occmat& uniqs, double& count,
            int mask, int distance) {
  if (straightforward || !fastwiggleapplies(sch, front, end)) {
    wiggle_plain(sch, front, end, code, uniqs, count, mask, distance);
    return;
  }
  static fast::CodeState st;
  static RejectCache rejend, rejfront;
  static RemovalEffect effend, efffront;
  st.init(uniqs);
  st.load(sch);
  int cnt = st.up;
  const int f = front, e = end;

  // Addition moves: codes at the required distance from the pair's code.
  uint32_t c = (uint32_t)code & fast::kLow20;
  for (long long tl = 1; tl <= mask; ++tl) {
    uint32_t t = (uint32_t)tl & fast::kLow20;
    if (std::popcount(t ^ c) != distance) continue;
    uint32_t full = 0;
    for (uint32_t m = t; m; m &= m - 1) {
      int s = std::countr_zero(m) + 1;
      // A sample at kSelMax entries has no room for another, so its bit is left out of the trial
      // masks.
      if (sch.sample[s].count >= kSelMax) full |= 1u << (s - 1);
    }
    uint32_t tb = t & ~full;
    st.setmasks(f, st.fm[f] | tb, e, st.em[e] | tb, true);
    // Each trial ends in commit or undo; the next one relies on st describing sch again.
    if (st.up > cnt) {
      st.commit();
      addtoschedule(sch, f, e, (int)tl);
      cnt = st.up;
    } else {
      st.undo();
    }
  }

  // Removal moves over every sample subset.
  bool stale = true;
  // The effects depend on the entries of sch, so they are rebuilt before the first trial and after
  // every accepted removal. Earlier rejections no longer hold then and are dropped as well.
  auto refresh = [&]() {
    effend.build(sch, true, e);
    efffront.build(sch, false, f);
    rejend.reset();
    rejfront.reset();
    stale = false;
  };
  auto trial = [&](const RemovalEffect& eff, uint32_t kk) {
    for (int i = 0; i < eff.ntf; ++i) {
      int t = eff.tf[i];
      // Clears only samples that are both in kk and lose the type: presence 0110, kk 0010 and loss
      // mask 0011 leave 0100.
      uint32_t nf = st.fm[t] & ~(kk & eff.lf[t]);
      if (nf != st.fm[t]) st.setfront(t, nf, true);
    }
    for (int i = 0; i < eff.nte; ++i) {
      int t = eff.te[i];
      uint32_t ne = st.em[t] & ~(kk & eff.le[t]);
      if (ne != st.em[t]) st.setend(t, ne, true);
    }
    return st.up;
  };
  for (long long kl = 1; kl <= mask; ++kl) {
    int k = (int)kl;
    for (int pass = 0; pass < 2; ++pass) {
      bool endremoval = pass == 0;
      if (stale) refresh();
      RemovalEffect& eff = endremoval ? effend : efffront;
      RejectCache& rej = endremoval ? rejend : rejfront;
      // Samples the move does not touch cannot change the result, so k is cut down to the touched
      // ones. With touched 0101, k = 1 and k = 3 both become 0001, and a rejection of the first
      // spares the second.
      uint32_t kk = (uint32_t)k & eff.touched;
      // kk = 0 removes nothing and needs no trial.
      if (kk == 0 || rej.has(kk)) continue;
      int ct = trial(eff, kk);
      // Ties are accepted, as in wiggle_plain. The same removal is then made in sch itself, and
      // stale forces a rebuild before the next pass, even for the same k.
      if (ct >= cnt) {
        st.commit();
        for (int x = 1; x <= 21; ++x)
          if (endremoval)
            deletefromschedule(sch, x, e, k);
          else
            deletefromschedule(sch, f, x, k);
        cnt = ct;
        stale = true;
      } else {
        st.undo();
        rej.put(kk);
      }
    }
  }
  // Accepted moves changed the entries without calling fillschednrs, so the codes are written back
  // once at the end. st is static and is cleared for the next call.
  st.writecodes(sch);
  st.clear();
  count = cnt;
}

}  // namespace uniquepairs
