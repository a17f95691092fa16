// Final stage of the NOE assignment: the accepted assignments of each peak,
// the report, the compacted peak list and the statistics.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "mervol/numutil.h"
#include "model/pikpoi.h"
#include "model/telvadata.h"
#include "restraints/assnoework.h"
#include "restraints/noeassign.h"

void weakcut(const std::vector<double>& prob, double quality, std::vector<bool>& keep) {
  const int n = int(prob.size());
  std::vector<double> psort(prob.size());
  std::vector<int> order(prob.size());
  // The values are negated so that an ascending sort yields descending probabilities; order holds
  // 1-based positions, hence the - 1 when keep is set.
  for (int i = 0; i < n; ++i) psort[std::size_t(i)] = -prob[std::size_t(i)], order[std::size_t(i)] = i + 1;
  rsort(psort.data(), order.data(), n, true);
  std::vector<double> pcum(prob.size());
  double rest = 1.0;
  for (int j = 0; j < n; ++j) {
    psort[std::size_t(j)] = -psort[std::size_t(j)];
    rest *= 1.0 - psort[std::size_t(j)];
    pcum[std::size_t(j)] = 1.0 - rest;
  }
  const double step = double(1.02f);
  for (int j = 2; j <= n; ++j)
    if (psort[std::size_t(j - 1)] < quality && step * pcum[std::size_t(j - 2)] > pcum[std::size_t(j - 1)]) {
      // Everything weaker than the first cut entry goes too, without a test of its own.
      for (int m = j; m <= n; ++m) keep[std::size_t(order[std::size_t(m - 1)] - 1)] = false;
      return;
    }
}

namespace noework {

namespace {

// Step 3: the accepted assignments of selected peak k.
void choose(Work& w, int k, std::vector<bool>& keep) {
  Telvadata& t = telvadata;
  const Options& o = w.o;
  const int p = w.ipsel[std::size_t(k)], n = w.npass[std::size_t(k)], last = p + n - 1;
  // Lines behind the accepted ones hold rejected possibilities and are dropped whatever their
  // values.
  for (int i = p + n; i <= p + t.inpk(p) - 1; ++i) keep[std::size_t(i)] = false;
  if (n <= 0) return;
  // A peak marked as no artifact gets a second try if nothing survives, with its probabilities
  // reset to shift match times distance fraction.
  const int passes = w.lnoart[std::size_t(p)] ? 2 : 1;
  for (int pass = 1; pass <= passes; ++pass) {
    if (pass == 2)
      for (int i = p; i <= last; ++i) w.prob[std::size_t(i)] = w.prochs[std::size_t(i)] * w.prodis[std::size_t(i)];
    double rest = 1.0;
    for (int i = p; i <= last; ++i) {
      const double pr = w.prob[std::size_t(i)];
      keep[std::size_t(i)] = o.prob <= pr;
      t.qf(i) = pr;
      if (keep[std::size_t(i)]) rest *= 1.0 - pr;
    }
    // Chance that at least one kept assignment is right, if they are independent: 0.6 and 0.5 give
    // 1 - 0.4 * 0.5 = 0.8. Below the quality option the whole peak fails.
    const double P = 1.0 - rest;
    if (P < o.quality) {
      for (int i = p; i <= last; ++i) keep[std::size_t(i)] = false;
    } else if (P > double(0.95f)) {
      std::vector<double> pr(w.prob.begin() + p, w.prob.begin() + last + 1);
      std::vector<bool> kp(keep.begin() + p, keep.begin() + last + 1);
      weakcut(pr, o.quality, kp);
      for (int i = p; i <= last; ++i) keep[std::size_t(i)] = kp[std::size_t(i - p)];
    }
    // If the closest kept pair is at most prefer residues apart, pairs between different molecules
    // are removed. A prefer value beyond the residue span disables this.
    if (o.prefer <= w.nrspan) {
      int d = INT_MAX;
      for (int i = p; i <= last; ++i)
        if (keep[std::size_t(i)]) d = std::min(d, std::abs(t.ir(t.iar(t.ipa(1, i))) - t.ir(t.iar(t.ipa(2, i)))));
      if (std::min(d, w.nrspan) <= o.prefer && t.iamol.size() > 0)
        for (int i = p; i <= last; ++i)
          if (keep[std::size_t(i)] && t.iamol(t.ipa(1, i)) != t.iamol(t.ipa(2, i))) keep[std::size_t(i)] = false;
    }
    bool any = false;
    for (int i = p; i <= last; ++i) any = any || keep[std::size_t(i)];
    if (any) break;
  }
}

}  // namespace

// Chooses, reports, then compacts. keep starts as true so that lines of unselected peaks pass
// through untouched.
void finals(Work& w) {
  Telvadata& t = telvadata;
  w.supptr.clear(), w.ipaz1.clear(), w.ipaz2.clear(), w.ipaze.clear(), w.ppaz.clear();
  std::vector<bool> keep(std::size_t(t.npeaks + 1), true);
  for (int k = 1; k <= w.nselpk; ++k) choose(w, k, keep);
  IArr unasviol;
  unasviol.alloc(std::max(t.npeaks, 1));
  // Needs the atoms of rejected lines, so it runs before the loop below clears them and before
  // lines are renumbered.
  asinfo(w, keep, unasviol);
  for (int k = 1; k <= w.nselpk; ++k) {
    const int p = w.ipsel[std::size_t(k)], n = std::max(w.npass[std::size_t(k)], 0);
    bool any = false;
    for (int i = p; i <= p + n - 1; ++i) any = any || keep[std::size_t(i)];
    if (any) continue;
    // A peak with nothing accepted keeps its first line, with atoms 0, as an unassigned peak.
    keep[std::size_t(p)] = true;
    t.ipa(1, p) = t.ipa(2, p) = 0;
    t.volcon(p) = 1.0;
  }
  // The kept records move up with their NMRView records.
  const int nold = t.npeaks;
  PikCompactor kept;
  for (int i = 1; i <= nold; ++i) {
    if (!keep[std::size_t(i)]) continue;
    kept.keep(i);
    // Moves in step with the lines, so pikcmp finds each value at the new number. Copying in place
    // works because the count never exceeds i.
    unasviol(kept.count()) = unasviol(i);
  }
  kept.finish();
  pikpoi();
  pikvol();
  pikcmp(unasviol);
}

}  // namespace noework
