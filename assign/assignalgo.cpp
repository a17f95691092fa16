// Moves of the assignment, keep decision, roulette choice, choice of peaks to
// improve and the local optimisation pass.
#include "assign/assignalgo.h"

#include <cmath>
#include <algorithm>
#include <iostream>
#include <memory>
#include <string>

#include "assign/freeline.h"
#include "assign/scoring.h"
#include "files/textio.h"
#include "mervol/sysos.h"
#include "mervol/sysrand.h"

namespace assign_class {

using namespace peaklist_class;

namespace {

exppeak& peak_of(assign& a, int id) { return a.p_data->exppeaks.peaks(id); }
spec& spec_of(assign& a, const exppeak& e) { return a.p_data->spectra.specs(e.spec); }
coh& coh_of(assign& a, const exppeak& e, int d) { return a.p_data->cohs.cohs(e.cohs(d)); }

// Single-precision constants used in double arithmetic.
constexpr double k005 = double(0.05f);
constexpr double k095 = double(0.95f);
constexpr double k105 = double(1.05f);
constexpr double k08 = double(0.8f);
constexpr double k12 = double(1.2f);

// Rescores the coherences of e and compares each one's normalised score with a running average.
// Those at or above it are kept, the others released; the result is the number released. With
// byLoss the score is measured from its best value in units of the mean loss, otherwise from its
// mean in standard deviations.
int switch_common(assign& a, const exppeak& e, bool* keep, switchstats& st, bool byLoss) {
  const int n = e.ndim;
  double z[8];
  std::vector<double> zv;
  // Up to 8 dimensions fit the stack array; beyond that zv owns the storage and must live as long
  // as zp is used.
  double* zp = n <= 8 ? z : (zv.resize(size_t(n)), zv.data());
  for (int d = 1; d <= n; ++d) {
    const int c = e.cohs(d);
    score_class::update_cohscore(*a.p_data, c);
    const coh& h = a.p_data->cohs.cohs(c);
    st.CN += h.scoreCorr;
    zp[d - 1] = byLoss ? (h.scoreCorr - h.maxScore) / h.meanLoss : (h.scoreCorr - h.meanScore) / std::sqrt(h.varScore);
  }
  const double q = k005 * a.tempco;
  for (int d = 1; d <= n; ++d) {
    // Values above the average pull it with weight q, the others with 0.05 - q. A tempco of 0.2
    // gives 0.01 upwards and 0.04 downwards, so a small tempco holds the average low and more
    // coherences are kept.
    const double w = zp[d - 1] > st.AVG ? q : k005 - q;
    st.AVG = st.AVG * (1.0 - w) + zp[d - 1] * w;
  }
  int released = 0;
  for (int d = 1; d <= n; ++d) {
    // A coherence in another frequency state is not kept, but it does not count as released
    // either, so it alone cannot make get_badpeak look for a new peak.
    if (coh_of(a, e, d).freqState != 1) {
      keep[d - 1] = false;
    } else if (zp[d - 1] - st.AVG >= 0.0) {
      keep[d - 1] = true;
      st.CC += 1;
    } else {
      keep[d - 1] = false;
      st.CS += 1;
      released += 1;
    }
  }
  st.C += 1;
  // The counters start again after each report, while AVG carries on because later decisions
  // depend on it.
  if (st.C > 50000) {
    const float sum = float(st.CS) + float(st.CC);
    freeline::Line()
        .s("avg")
        .r(st.AVG)
        .r(st.CN / double(sum))
        .r(double(float(st.CS) / sum * 100.0f))
        .put();
    st.CS = st.CC = st.C = 0;
    st.CN = 0.0;
  }
  return released;
}

}  // namespace

// Each of the two variants has its own running average, shared by all assign objects and carried
// over from one run to the next.
switchstats& stats_coh2() {
  static switchstats s;
  return s;
}

switchstats& stats_coh1() {
  static switchstats s;
  return s;
}

// Only the address of the data is kept, so d must outlive a.
void init_assign(assign& a, datastruct& d) {
  a.p_data = &d;
  a.tempco = kRate;
  a.ratiounassmult = kRate;
  a.evol = false;
}

void del_assign(assign& a) {
  a.p_data = nullptr;
  del_peaklist(a.assignedlist);
  del_peaklist(a.freelist);
  del_peaklist(a.rejectedlist);
  del_peaklist(a.zerolist);
  del_peaklist(a.worklist);
}

void print_ass(const assign&) {}

// Distributes the expected peaks over the lists by their state and then shuffles each list, so
// that the order of treatment is random. The lists hold ids only: when a state changes later, old
// entries stay behind and the loops that take from a list skip them by checking the state.
void init_peaklists(assign& a) {
  const int n = a.p_data->exppeaks.peaks.extent(1);
  init_peaklist(a.assignedlist, n);
  init_peaklist(a.freelist, n);
  init_peaklist(a.rejectedlist, n);
  init_peaklist(a.zerolist, n);
  for (int k = 1; k <= n; ++k) {
    switch (peak_of(a, k).state) {
      case 0: add_peak(a.zerolist, k); break;
      case 1: add_peak(a.assignedlist, k); break;
      case 2: add_peak(a.freelist, k); break;
      case 3: add_peak(a.rejectedlist, k); break;
      default: break;
    }
  }
  auto print_all = [&a] {
    print_list(a.zerolist);
    print_list(a.assignedlist);
    print_list(a.freelist);
    print_list(a.rejectedlist);
  };
  if (a.verbosity == 1) print_all();
  rand_peaksall(a.zerolist);
  rand_peaksall(a.assignedlist);
  rand_peaksall(a.freelist);
  rand_peaksall(a.rejectedlist);
  if (a.verbosity == 1) print_all();
}

// Links both sides: e remembers its measured peak and its position in that peak's link list, which
// lets reset_asslink remove it without a search.
void set_asslink(assign& a, exppeak& e, int p) {
  spec& s = spec_of(a, e);
  e.measPeak = p;
  s.nAss(p) += 1;
  int pos = 0;
  add_peakend(s.linkList(p), e.id, pos);
  e.linkPos = pos;
}

void reset_asslink(assign& a, exppeak& e) {
  spec& s = spec_of(a, e);
  // Both values are needed for the removal below, so they are saved before the fields are cleared.
  const int p = e.measPeak, k = e.linkPos;
  e.measPeak = 0;
  e.linkPos = 0;
  s.nAss(p) -= 1;
  int moved = 0;
  del_peak(s.linkList(p), k, moved);
  // The removal can put another entry into position k. That expected peak must learn its new
  // position, or its own removal would later delete the wrong link.
  if (moved != 0) peak_of(a, moved).linkPos = k;
}

void ass_peak_all(assign& a, exppeak& e, int p) {
  bool all[16];
  std::fill(all, all + 16, true);
  std::unique_ptr<bool[]> big;
  const bool* ad = all;
  if (e.ndim > 16) {
    big.reset(new bool[size_t(e.ndim)]);
    std::fill(big.get(), big.get() + e.ndim, true);
    ad = big.get();
  }
  ass_peak(a, e, p, ad);
}

// Assigns measured peak p to e, which must not hold an assignment at this point, because an old
// link would be overwritten without being removed. The flag of a dimension allows its coherence to
// bring rejected peaks back.
void ass_peak(assign& a, exppeak& e, int p, const bool* adapt) {
  spec& s = spec_of(a, e);
  for (int d = 1; d <= e.ndim; ++d) {
    coh& c = coh_of(a, e, d);
    // Tested before add_freq, which gives the coherence a frequency in this spectrum. With its
    // first frequency there the search ranges may change, so rejected peaks of the coherence get
    // another try.
    if (adapt[d - 1] && c.measFreq(e.spec) == kNoFreq) {
      for (int f : c.expPeaks) {
        exppeak& g = peak_of(a, f);
        if (f != e.id && g.state == 3) {
          g.state = 2;
          add_peak(a.freelist, g.id);
        }
      }
    }
    coh_class::add_freq(c, s.ppm(d, p), e.spec);
  }
  set_asslink(a, e, p);
  e.state = 1;
  add_peak(a.assignedlist, e.id);
}

// Leaves e in state 2 but in no new list; queuing it or assigning it again is up to the caller.
void reset_peakass(assign& a, exppeak& e) {
  if (e.state == 1) {
    spec& s = spec_of(a, e);
    // The frequencies must go first, since reset_asslink clears the measPeak they are looked up
    // by.
    for (int d = 1; d <= e.ndim; ++d) coh_class::rem_freq(coh_of(a, e, d), s.ppm(d, e.measPeak), e.spec);
    reset_asslink(a, e);
  }
  e.state = 2;
}

// Undoes e and, for each dimension not kept, frees the other expected peaks of that coherence. The
// peak e itself is not queued, because the caller assigns it next.
void reset_peaks(assign& a, exppeak& e, const bool* keep) {
  reset_peakass(a, e);
  for (int d = 1; d <= e.ndim; ++d) {
    if (keep[d - 1]) continue;
    const coh& c = coh_of(a, e, d);
    for (int f : c.expPeaks) {
      exppeak& g = peak_of(a, f);
      // Skips e itself and also peaks already freed through another dimension, which would
      // otherwise be queued twice.
      if (g.state == 2) continue;
      if (g.state == 1) reset_peakass(a, g);
      g.state = 2;
      add_peak(a.freelist, g.id);
    }
  }
}

// Does not touch the lists, so init_peaklists has to follow, as in rebuild_ass.
void reset_allpeakass(assign& a) {
  allexppeaks& x = a.p_data->exppeaks;
  for (int k = 1; k <= x.nrpeaks; ++k) {
    exppeak& e = x.peaks(k);
    if (e.state == 1) reset_peakass(a, e);
    e.state = 2;
  }
}

void reject_peakass(assign& a, exppeak& e) {
  add_peak(a.rejectedlist, e.id);
  // A rejected peak must not hold a measured peak; if one does, the bookkeeping is broken and the
  // program stops.
  if (e.measPeak != 0) {
    freeline::Line().s(std::string(58, 'O')).put();
    stopit(1);
  }
  e.state = 3;
}

void check_coh(assign& a, const exppeak& e, int p, bool* window) {
  const spec& s = spec_of(a, e);
  for (int d = 1; d <= e.ndim; ++d) {
    const coh& c = coh_of(a, e, d);
    if (c.freqState != 1) {
      window[d - 1] = true;
      continue;
    }
    double m = 0.0, t = 0.0;
    coh_class::get_measfreq2(c, s, d, m, t);
    const double f = s.ppm(d, p);
    window[d - 1] = m - t <= f && f <= m + t;
  }
}

int switch_coh(assign& a, const exppeak& e, bool* keep) { return switch_coh2(a, e, keep); }
int switch_coh2(assign& a, const exppeak& e, bool* keep) { return switch_common(a, e, keep, stats_coh2(), false); }
int switch_coh1(assign& a, const exppeak& e, bool* keep) { return switch_common(a, e, keep, stats_coh1(), true); }

// Draws an index from 1 with probability proportional to its weight, by binary search in the
// running sums; w must not be empty. Weights 1, 2, 1 and u = 0.5 give sums 1, 3, 4 and r = 2,
// which lies in the second interval, so the result is 2.
int select_u(const std::vector<double>& w, double u) {
  const int n = int(w.size());
  std::vector<double> S(static_cast<size_t>(n));
  double sum = 0.0;
  for (int i = 0; i < n; ++i) S[size_t(i)] = sum += w[size_t(i)];
  const double r = u * S[size_t(n - 1)];
  int lo = 1, hi = n, mid = 0;
  while (lo <= hi) {
    mid = (lo + hi) / 2;
    const double dd = S[size_t(mid - 1)] - r;
    if (dd < 0.0) {
      lo = mid + 1;
    } else if (w[size_t(mid - 1)] > dd) {
      break;
    } else {
      // Reached with a difference of 0 only if the weight is not positive. If all weights are 0,
      // the first middle index is returned, for example 2 of 3.
      if (dd == 0.0) break;
      hi = mid - 1;
    }
  }
  return mid;
}

void Candidates::add(const spec& s, int p, const DArr<double>& measf, const DArr<value>& expf,
                     const DArr<double>& tol) {
  const bool isfree = s.nAss(p) == 0;
  // Once a free peak is known, occupied ones can no longer be chosen by sel_peak, so their
  // probability is not calculated.
  if (!isfree && !freeP.empty()) return;
  double prob = 0.0;
  spec_class::calc_selprob(s, p, measf, expf, tol, prob);
  (isfree ? freeP : occP).push_back(p);
  (isfree ? freeW : occW).push_back(prob);
}

// Index 0 means no candidate. A single candidate is taken without drawing a random number.
void select(const std::vector<double>& w, int& index) {
  const int n = int(w.size());
  if (n == 1) {
    index = 1;
  } else if (n == 0) {
    index = 0;
  } else {
    index = select_u(w, urand2());
  }
}

// Restores the assignment from the table d.ass, with the expected peak in column 1 and its
// measured peak, or 0, in column 2. All peaks are first queued as free; those assigned here leave
// stale entries that init_ass skips.
void rebuild_ass(assign& a) {
  reset_allpeakass(a);
  init_peaklists(a);
  datastruct& d = *a.p_data;
  if (!d.ass.allocated()) return;
  const int rows = std::min(d.exppeaks.nrpeaks, d.ass.extent(1));
  for (int i = 1; i <= rows; ++i) {
    exppeak& e = d.exppeaks.peaks(d.ass(i, 1));
    const int p = d.ass(i, 2);
    if (p == 0) continue;
    std::unique_ptr<bool[]> adapt(new bool[size_t(e.ndim)]);
    std::fill(adapt.get(), adapt.get() + e.ndim, true);
    ass_peak(a, e, p, adapt.get());
  }
}


// Adaptive scales of the weight thresholds, kept between calls so that each search starts near a
// level that recently worked.
choicefactors& factors() {
  static choicefactors f;
  return f;
}

// Takes a rejected peak, favouring high weights: a peak below the random threshold goes back into
// the list and the threshold drops by 5 percent. After 100 refusals the next one is taken whatever
// its weight. The peak returned is no longer in the list, so the caller must queue or assign it;
// null means the list is empty.
exppeak* get_rejexppeak(assign& a) {
  double& F = factors().rej;
  double t = F * urand2();
  int count = 0;
  exppeak* found = nullptr;
  for (;;) {
    int id = 0;
    dequeue(a.rejectedlist, id);
    if (id == 0) break;
    exppeak& e = peak_of(a, id);
    if (e.state != 3) continue;
    if (count == 100) {
      F *= k095;
      return &e;
    }
    if (e.weight >= t) {
      found = &e;
      break;
    }
    add_peak(a.rejectedlist, id);
    count += 1;
    t *= k095;
  }
  // Many refusals mean the threshold started too high, a quick find that it may start higher next
  // time.
  if (count >= 11)
    F *= k095;
  else if (count < 3 && found)
    F *= k105;
  return found;
}

exppeak* get_degexppeak(assign& a) {
  double& F = factors().deg;
  if (a.verbosity == 2) {
    std::cout << textio::fmtf(F, 7, 3) << '\n';
    freeline::Line().s(" call_degen").put();
  }
  double t = F * urand2();
  int count = 0;
  exppeak* found = nullptr;
  std::vector<int> L;
  for (;;) {
    int id = 0;
    dequeue(a.assignedlist, id);
    if (a.verbosity == 2) freeline::Line().i(id).put();
    if (id == 0) break;
    if (count == 100) {
      F *= k08;
      return nullptr;
    }
    exppeak& e = peak_of(a, id);
    if (e.state != 1) continue;
    spec& s = spec_of(a, e);
    const int p = e.measPeak;
    const int n = s.nAss(p);
    peakview v;
    get_list(s.linkList(p), v);
    if (a.verbosity == 2) {
      freeline::Line line;
      for (int k = 1; k <= v.size(); ++k) line.i(v(k));
      line.put();
    }
    int nd = 0;
    if (n != 1) {
      L.assign(v.p, v.p + v.n);
      allexppeaks_class::get_nrdegen(a.p_data->exppeaks, L, id, nd);
    }
    if (a.verbosity == 2) freeline::Line().s("nrDegen").i(nd).i(n).put();
    // The measured peak must be shared beyond the links that get_nrdegen counts for this peak.
    // With n = 3 links, nd = 2 explains all of them and the peak is passed over, while nd = 1
    // leaves one unexplained. A peak with a single link has n = 1 and nd = 0 and never qualifies.
    if (n != nd + 1 && e.weight >= t) {
      found = &e;
      break;
    }
    add_peak(a.assignedlist, id);
    t *= k08;
    count += 1;
  }
  if (count >= 11)
    F *= k08;
  else if (count < 3 && found)
    F *= k12;
  return found;
}

namespace {

// Box, expected and measured frequencies of e's dimensions; flags as given.
int choose(assign& a, const exppeak& e, const DArr<bool>& flags, bool withKeep) {
  // The arrays get one entry per dimension of e, whereas sel_peak counts the flags over the
  // dimensions of the spectrum, so both numbers must agree.
  const spec& s = spec_of(a, e);
  const int n = e.ndim;
  DArr<double> box, measf, tol;
  DArr<value> expf;
  box.alloc(n, 2);
  measf.alloc(n);
  tol.alloc(n);
  expf.alloc(n);
  for (int d = 1; d <= n; ++d) {
    const coh& c = coh_of(a, e, d);
    if (withKeep)
      coh_class::get_freqrange(c, s, d, box(d, 1), box(d, 2), flags(d));
    else
      coh_class::get_freqrange(c, s, d, box(d, 1), box(d, 2));
    coh_class::get_expfreq(c, expf(d));
    coh_class::get_measfreq2(c, s, d, measf(d), tol(d));
  }
  return sel_peak(a, box, e.spec, expf, measf, tol, flags);
}

}  // namespace

// Proposes a new measured peak for e without changing the assignment. It returns 0 if no coherence
// is released or if a diagonal dimension is not kept.
int get_badpeak(assign& a, const exppeak& e) {
  bool keep[16];
  std::unique_ptr<bool[]> big;
  bool* kp = e.ndim <= 16 ? keep : (big.reset(new bool[size_t(e.ndim)]), big.get());
  const int r = switch_coh(a, e, kp);
  if (r == 0) return 0;
  for (int d = 1; d <= e.ndim; ++d)
    if (e.diagonal(d) && !kp[d - 1]) return 0;
  DArr<bool> flags;
  flags.alloc(e.ndim);
  for (int d = 1; d <= e.ndim; ++d) flags(d) = kp[d - 1];
  return choose(a, e, flags, true);
}

int get_peak(assign& a, const exppeak& e) {
  DArr<bool> flags;
  flags.alloc(e.ndim);
  for (int d = 1; d <= e.ndim; ++d) {
    flags(d) = coh_of(a, e, d).freqState == 1;
    // A diagonal dimension needs a coherence that already has a frequency; until then no peak is
    // proposed and init_ass rejects e.
    if (e.diagonal(d) && !flags(d)) return 0;
  }
  return choose(a, e, flags, false);
}

int sel_peak(assign& a, const DArr<double>& box, int si, const DArr<value>& expf, const DArr<double>& measf,
             const DArr<double>& tol, const DArr<bool>& flags) {
  const spec& s = a.p_data->spectra.specs(si);
  int k = 0;
  for (int d = 1; d <= s.ndim; ++d) k += flags(d) ? 1 : 0;
  // With two or more open dimensions the point tree picks the peak directly; otherwise the
  // candidates are listed and drawn by weight. In three dimensions, one set flag leads to the
  // point tree and two lead to the list.
  if (k <= s.ndim - 2) {
    int peak = 0;
    spec_class::search_pointtree(s, expf, box, flags, peak);
    return peak;
  }
  DArr<int> found;
  spec_class::search_rangetree(s, box, found);
  if (!found.allocated() || found.size() == 0) return 0;
  Candidates c;
  for (int i = 1; i <= int(found.size()); ++i) c.add(s, found(i), measf, expf, tol);
  int idx = 0;
  if (!c.freeP.empty()) {
    select(c.freeW, idx);
    return c.freeP[size_t(idx - 1)];
  }
  select(c.occW, idx);
  return idx == 0 ? 0 : c.occP[size_t(idx - 1)];
}

void run(assign& a, int n) {
  if (a.evol)
    run_evolass(a, n);
  else
    run_ass(a, n);
}

// Fills the assignment, gives all rejected peaks a second try, then alternates n times between
// changing one peak and refilling what that change freed.
void run_ass(assign& a, int n) {
  init_peaklists(a);
  int A = 0, R = 0, C = 0, U = 0;
  init_ass(a, A, R);
  // The counts of the first filling are dropped, so the report covers only the later passes.
  A = R = 0;
  // Ends only when the rejected list is empty, since get_rejexppeak returns null in no other case.
  while (exppeak* e = get_rejexppeak(a)) {
    add_peak(a.freelist, e->id);
    e->state = 2;
  }
  init_ass(a, A, R);
  for (int i = 0; i < n; ++i) {
    improve_ass(a, C, U);
    init_ass(a, A, R);
  }
  freeline::Line().s("accepted ").i(A).s(" of ").i(A + R).put();
  freeline::Line().s("changed ").i(C).s(" of ").i(C + U).put();
}

// Works until the free list is empty, including peaks that ass_peak adds to it on the way.
void init_ass(assign& a, int& accepted, int& refused) {
  for (;;) {
    int id = 0;
    dequeue(a.freelist, id);
    if (id == 0) break;
    exppeak& e = peak_of(a, id);
    if (e.state != 2) continue;
    const int p = a.evol ? get_evolpeak(a, e) : get_peak(a, e);
    if (p == 0) {
      reject_peakass(a, e);
      refused += 1;
    } else {
      ass_peak_all(a, e, p);
      accepted += 1;
    }
  }
}

void improve_ass(assign& a, int& changed, int& unchanged) {
  const double x = a.ratiounassmult;
  exppeak* e = nullptr;
  // Picks an assigned peak with probability x*x / (1 + x*x): x = 0.5 compares 2.5 u with 0.5,
  // which is 0.2. If none is found, a rejected peak is tried instead.
  if (urand2() * (1.0 / x + x) < x) e = get_degexppeak(a);
  if (!e) e = get_rejexppeak(a);
  if (e) {
    if (a.verbosity == 2) freeline::Line().s("** improve peak: ").i(e->id).put();
    const int p = a.evol ? get_evolbadpeak(a, *e) : get_badpeak(a, *e);
    if (p == 0) {
      // The peak was taken out of its list, so it has to be queued again: a rejected one as free
      // for the next init_ass, an assigned one where it came from.
      if (e->state == 3) {
        add_peak(a.freelist, e->id);
        e->state = 2;
      } else if (e->state == 1) {
        add_peak(a.assignedlist, e->id);
      }
      unchanged += 1;
    } else {
      std::unique_ptr<bool[]> window(new bool[size_t(e->ndim)]);
      // The order matters: the window is measured against frequencies that reset_peaks removes.
      // Coherences that p does not fit then lose their other peaks, and only after that is p
      // assigned.
      check_coh(a, *e, p, window.get());
      reset_peaks(a, *e, window.get());
      ass_peak(a, *e, p, window.get());
      changed += 1;
    }
  }
  if (a.verbosity == 2) freeline::Line().s("adapted ").i(changed).s(" rejected ").i(unchanged).put();
}

}  // namespace assign_class
