// Evolutionary search of the assignment (assign_class): a pass that rebuilds
// the working assignment from the votes of the active population members and
// then improves it, and the choice through equivalent expected peaks.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "assign/assignalgo.h"
#include "assign/freeline.h"
#include "mervol/sysrand.h"

namespace assign_class {

using namespace peaklist_class;

namespace {

// The single-precision 0.3 widened: the limit of the box fallback.
constexpr double k03 = double(0.3f);
// Applies separately to the free and to the occupied candidates of sel_equivpeak.
constexpr int kEquivCand = 2000;

exppeak& peak_of(assign& a, int id) { return a.p_data->exppeaks.peaks(id); }
const coh& coh_of(assign& a, const exppeak& e, int d) { return a.p_data->cohs.cohs(e.cohs(d)); }

// Work arrays of one peak choice.
struct choicearrays {
  // One entry per dimension of the expected peak; box holds the lower bound in column 1 and the
  // upper in column 2.
  DArr<double> box, measf, tol;
  DArr<value> expf;
  DArr<bool> fixed;
};

// Fills the arrays for e; keep, when given, opens or closes each window.
void fill_arrays(assign& a, const exppeak& e, choicearrays& w, const DArr<bool>* keep) {
  const spec& s = a.p_data->spectra.specs(e.spec);
  const int n = e.ndim;
  w.box.alloc(n, 2);
  w.measf.alloc(n);
  w.tol.alloc(n);
  w.expf.alloc(n);
  w.fixed.alloc(n);
  for (int d = 1; d <= n; ++d) {
    const coh& c = coh_of(a, e, d);
    // Fixed means here that the coherence already holds a frequency, so its window binds the
    // choice.
    w.fixed(d) = c.freqState == 1;
    if (keep)
      coh_class::get_freqrange(c, s, d, w.box(d, 1), w.box(d, 2), (*keep)(d));
    else
      coh_class::get_freqrange(c, s, d, w.box(d, 1), w.box(d, 2));
    coh_class::get_expfreq(c, w.expf(d));
    coh_class::get_measfreq2(c, s, d, w.measf(d), w.tol(d));
  }
}

bool all_true(const DArr<bool>& f, int n) {
  for (int d = 1; d <= n; ++d)
    if (!f(d)) return false;
  return true;
}

// Some dimension whose coherence stands twice in the peak holds no frequency.
bool open_diagonal(const exppeak& e, const DArr<bool>& fixed) {
  for (int d = 1; d <= e.ndim; ++d)
    if (e.diagonal(d) && !fixed(d)) return true;
  return false;
}

// The fallbacks after an empty vote: d = u^exponent decides whether the
// equivalent peaks and then the box choice are asked.
int fallback(assign& a, const exppeak& e, choicearrays& w, const DArr<bool>& flags) {
  // One draw serves both tests, so a box choice for a peak with equivalents always follows a
  // failed try with them. With exponent 1 the limits are met in 50 and 30 percent of the draws,
  // with exponent 2 in about 71 and 55 percent.
  const double d = std::exp(std::log(urand2()) * a.exponent);
  int peak = 0;
  if (e.equivs && d <= 0.5) peak = sel_equivpeak(a, w.box, e.spec, w.expf, w.measf, w.tol, e, flags);
  if (peak == 0 && !open_diagonal(e, w.fixed) && d <= k03)
    peak = sel_peak(a, w.box, e.spec, w.expf, w.measf, w.tol, flags);
  return peak;
}

// Roulette over the free candidates; without one, an occupied candidate
// when the peak's weight beats the temperature or every coherence is kept.
int choose_candidate(assign& a, const exppeak& e, const Candidates& c, bool allKept) {
  // select answers with an index counted from 1, hence the idx - 1. A result of 0 means that no
  // peak was chosen.
  int idx = 0;
  if (!c.freeP.empty()) {
    select(c.freeW, idx);
    return c.freeP[size_t(idx - 1)];
  }
  if (c.occP.empty()) return 0;
  // With temperature 3 and weight 1.5 an occupied peak is taken in about half of the draws. At the
  // 10000 of the build phase this is rare, unless every coherence is kept.
  const double t = a.temperature * urand2();
  if (e.weight > t || allKept) {
    select(c.occW, idx);
    return c.occP[size_t(idx - 1)];
  }
  return 0;
}

}  // namespace

void init_assignevol(assign& a, datastruct& d, double exponent) {
  a.p_data = &d;
  a.exponent = exponent;
  a.evol = true;
  a.tempco = kRate;
  a.ratiounassmult = kRate;
}

// The build phase runs at a very high temperature, so occupied peaks are seldom taken over; the
// improvement runs at 3. init_ass follows the build and each improvement round, so with n = 0 it
// still runs once.
void run_evolass(assign& a, int n) {
  a.temperature = 10000.0;
  init_peaklists(a);
  init_evolass(a);
  a.temperature = 3.0;
  int A = 0, R = 0, C = 0, U = 0;
  init_ass(a, A, R);
  for (int i = 0; i < n; ++i) {
    improve_ass(a, C, U);
    init_ass(a, A, R);
  }
  freeline::Line().s("accepted ").i(A).s(" of ").i(A + R).put();
  freeline::Line().s("changed ").i(C).s(" of ").i(C + U).put();
}

// Works in batches: up to ten free peaks seed the worklist, and each peak placed pulls in the free
// peaks that share a coherence with it. The assignment thus grows along connected coherences
// before new seeds are taken.
void init_evolass(assign& a) {
  const int n = a.p_data->exppeaks.nrpeaks;
  init_peaklist(a.worklist, n);
  // Indexed by peak id from 1, hence the extra slot. It keeps a peak from being queued a second
  // time through another coherence.
  std::vector<char> used(size_t(n) + 1, 0);
  for (bool more = true; more;) {
    del_allpeaks(a.worklist);
    int taken = 0;
    while (taken < 10) {
      int id = 0;
      dequeue(a.freelist, id);
      if (id == 0) break;
      add_peak(a.worklist, id);
      used[size_t(id)] = 1;
      ++taken;
    }
    // Fewer than ten means the free list ran out, so this batch is the last. If exactly ten were
    // left, one more round starts with an empty worklist and ends the loop.
    more = taken == 10;
    if (a.verbosity == 4) {
      freeline::line("Startlist:");
      print_list(a.worklist);
    }
    for (;;) {
      int id = 0;
      dequeue(a.worklist, id);
      if (id == 0) break;
      exppeak& e = peak_of(a, id);
      // State 2 marks a peak still waiting for a place; one whose state changed while it was
      // queued is passed over.
      if (e.state != 2) continue;
      const int p = get_evolpeak(a, e);
      if (p == 0) {
        // Set aside for now; the loop at the end of the function returns rejected peaks to the
        // free list.
        reject_peakass(a, e);
        continue;
      }
      ass_peak_all(a, e, p);
      int appended = 0;
      for (int d = 1; d <= e.ndim; ++d) {
        for (int q : coh_of(a, e, d).expPeaks) {
          if (peak_of(a, q).state == 2 && !used[size_t(q)]) {
            used[size_t(q)] = 1;
            add_peak(a.worklist, q);
            ++appended;
          }
        }
      }
      if (a.verbosity == 4) {
        freeline::line("list");
        print_list(a.worklist);
        freeline::Line line;
        line.s("usedPeaks");
        for (int k = 1; k <= n; ++k) line.l(used[size_t(k)] != 0);
        line.put();
      }
      // Only the peaks just appended are shuffled, so older entries keep their turn; a single one
      // needs no shuffle.
      if (appended >= 2) rand_peaksend(a.worklist, appended);
    }
  }
  // Rejected peaks become free again, in the list as well as in their state, so that the init_ass
  // that follows can try them once more.
  while (exppeak* e = get_rejexppeak(a)) {
    add_peak(a.freelist, e->id);
    e->state = 2;
  }
}

int get_evolpeak(assign& a, const exppeak& e) {
  choicearrays w;
  fill_arrays(a, e, w, nullptr);
  // When every dimension already has a frequency, the windows alone decide and the population is
  // not asked.
  if (all_true(w.fixed, e.ndim)) return sel_peak(a, w.box, e.spec, w.expf, w.measf, w.tol, w.fixed);
  int peak = sel_evolpeak(a, w.box, e.spec, w.expf, w.measf, w.tol, e, w.fixed, w.fixed);
  if (peak == 0) peak = fallback(a, e, w, w.fixed);
  return peak;
}

int get_evolbadpeak(assign& a, const exppeak& e) {
  DArr<bool> keep;
  keep.alloc(e.ndim);
  // switch_coh2 fills keep with the coherences that hold their frequency; an answer of 0 ends the
  // choice without a peak.
  if (switch_coh2(a, e, keep.data()) == 0) return 0;
  // A coherence standing twice in the peak may not be released, so such a peak gets no new choice.
  for (int d = 1; d <= e.ndim; ++d)
    if (!keep(d) && e.diagonal(d)) return 0;
  choicearrays w;
  fill_arrays(a, e, w, &keep);
  int peak = sel_evolpeak(a, w.box, e.spec, w.expf, w.measf, w.tol, e, w.fixed, keep);
  if (peak == 0) peak = fallback(a, e, w, keep);
  return peak;
}

int sel_evolpeak(assign& a, const DArr<double>& box, int si, const DArr<value>& expf, const DArr<double>& measf,
                 const DArr<double>& tol, const exppeak& e, const DArr<bool>& fixed, const DArr<bool>& keep) {
  const spec& s = a.p_data->spectra.specs(si);
  const DArr<int>& act = a.p_data->activeAss;
  const int nact = act.allocated() ? act.extent() : 0;
  Candidates c;
  for (int k = 1; k <= nact; ++k) {
    // Each active member votes with the measured peak it assigned to e; 0 is no vote. A member
    // that stands twice in activeAss is asked twice.
    const int q = e.popAss(act(k));
    if (q == 0) continue;
    bool inside = true;
    // Only dimensions with a frequency are tested, so a vote can still bring an open coherence to
    // a new place. sel_equivpeak tests every dimension.
    for (int i = 1; i <= e.ndim && inside; ++i)
      if (fixed(i) && (s.ppm(i, q) < box(i, 1) || s.ppm(i, q) > box(i, 2))) inside = false;
    if (inside) c.add(s, q, measf, expf, tol);
  }
  return choose_candidate(a, e, c, all_true(keep, e.ndim));
}

int sel_equivpeak(assign& a, const DArr<double>& box, int si, const DArr<value>& expf, const DArr<double>& measf,
                  const DArr<double>& tol, const exppeak& e, const DArr<bool>& keep) {
  if (!e.equivs) return 0;
  const spec& s = a.p_data->spectra.specs(si);
  const DArr<int>& act = a.p_data->activeAss;
  const int nact = act.allocated() ? act.extent() : 0;
  Candidates c;
  bool full = false;
  // Collects what the active members assigned to the peaks equivalent to e, and judges each by the
  // windows and frequencies of e itself.
  for (int f : exppeak_class::members(e)) {
    const exppeak& g = peak_of(a, f);
    for (int k = 1; k <= nact && !full; ++k) {
      const int p = g.popAss(act(k));
      if (p == 0) continue;
      bool inside = true;
      for (int d = 1; d <= e.ndim && inside; ++d)
        if (s.ppm(d, p) < box(d, 1) || s.ppm(d, p) > box(d, 2)) inside = false;
      if (!inside) continue;
      double prob = 0.0;
      spec_class::calc_selprob(s, p, measf, expf, tol, prob);
      if (s.nAss(p) == 0) {
        // A full free list ends the whole search, whereas occupied candidates beyond the limit are
        // merely dropped. Occupied ones are gathered only until the first free one appears,
        // because choose_candidate ignores them from then on.
        if (int(c.freeP.size()) == kEquivCand) {
          full = true;
          break;
        }
        c.freeP.push_back(p);
        c.freeW.push_back(prob);
      } else if (c.freeP.empty() && int(c.occP.size()) < kEquivCand) {
        c.occP.push_back(p);
        c.occW.push_back(prob);
      }
    }
    if (full) break;
  }
  return choose_candidate(a, e, c, all_true(keep, e.ndim));
}

}  // namespace assign_class
