// Expected peaks and their set: construction, coherences per dimension,
// equivalence groups, spectrum ranges, degeneracy counts and printouts.
#include "assign/exppeak.h"

#include <algorithm>
#include <iostream>

#include "assign/coh.h"
#include "assign/freeline.h"
#include "files/textio.h"

namespace exppeak_class {

// The dimension arrays are made here, so this has to run before add_cohtopeak. A peak starts free,
// with measPeak 0 and state 2 belonging together; maxEquivs is left alone for init_equivs to set.
void init_exppeak(exppeak& p, int id, int spec, double existProb, int ndim) {
  p.id = id;
  p.spec = spec;
  p.ndim = ndim;
  p.existProb = existProb;
  p.weight = existProb;
  p.cohs.alloc(std::max(ndim, 0));
  p.diagonal.alloc(std::max(ndim, 0));
  p.equivs.reset();
  p.measPeak = 0;
  p.state = 2;
}

void init_equivs(exppeak& p, int n) { p.maxEquivs = n; }

// Dimensions must be added in ascending order, because d is compared only with those below it.
// With coherences 7, 3 and 7, the third call finds dimension 1 equal and marks dimensions 1 and 3
// as diagonal.
void add_cohtopeak(exppeak& p, int c, int d) {
  p.cohs(d) = c;
  for (int e = 1; e < d; ++e) {
    if (p.cohs(e) == c) p.diagonal(e) = p.diagonal(d) = true;
  }
}

void get_coh(const exppeak& p, int d, int& c) { c = p.cohs(d); }

bool thispeak(const exppeak& p, const int* c) {
  for (int d = 1; d <= p.ndim; ++d) {
    if (p.cohs(d) != c[d - 1]) return false;
  }
  return true;
}

namespace {

// Appends id to a group unless it is a member already; a full group grows
// by one entry (members of one spectrum never exceed its peak count).
void join(std::vector<int>& g, int id) {
  // Entry numbers count from 1 and vector indices from 0. With entry 1 at 4, the scan reads
  // indices 1 and 2, a new id goes to index 3, and entry 1 becomes 5.
  const int next = g[0];
  for (int k = 2; k < next; ++k) {
    if (g[size_t(k) - 1] == id) return;
  }
  if (size_t(next) > g.size()) g.resize(size_t(next));
  g[size_t(next) - 1] = id;
  g[0] = next + 1;
}

}  // namespace

void add_equiv(exppeak& p, exppeak& q) {
  if (p.equivs && !q.equivs) {
    join(*p.equivs, q.id);
    q.equivs = p.equivs;
  } else if (!p.equivs && !q.equivs) {
    // One entry for the counter plus maxEquivs members, but at least 3, since the counter and both
    // founding ids are written at once.
    auto g = std::make_shared<std::vector<int>>(size_t(std::max(p.maxEquivs + 1, 3)), 0);
    (*g)[0] = 4;
    (*g)[1] = p.id;
    (*g)[2] = q.id;
    p.equivs = g;
    q.equivs = g;
  } else {
    freeline::line("something is wrong, equivalent peaks");
    q.equivs = p.equivs;
  }
}

std::vector<int> members(const exppeak& p) {
  if (!p.equivs) return {};
  const std::vector<int>& g = *p.equivs;
  return std::vector<int>(g.begin() + 1, g.begin() + (g[0] - 1));
}

void save_exppeakass(exppeak& p, int m) {
  p.popAss(m) = p.measPeak;
  p.popScore(m) = p.peakScore;
}

void print_peak(const exppeak& p, const DArr<coh>& cohs, const reslib& r) {
  for (int d = 1; d <= p.ndim; ++d) coh_class::print_name(cohs(p.cohs(d)), r);
  freeline::line("");
}

}  // namespace exppeak_class

namespace allexppeaks_class {

void init_allexppeaks(allexppeaks& s, int n, int nspec) {
  freeline::Line().s("init ").i(n).s(" ExpPeaks").put();
  s.peaks.release();
  s.peaks.alloc(std::max(n, 0));
  s.itpos = 1;
  s.nrpeaks = n;
  s.specpos.release();
  s.specpos.alloc(std::max(nspec, 0));
  if (nspec >= 1) s.specpos(nspec) = n;
}

void init_populationep(allexppeaks& s, int npop) {
  start_iteration(s);
  while (exppeak* p = get_next(s)) {
    p->popAss.release();
    p->popAss.alloc(npop);
    p->popScore.release();
    p->popScore.alloc(npop);
  }
  mutinf_class::init_mutinf(s.popStat, s.nrpeaks, npop);
}

void set_specpos(allexppeaks& s, int spec, int k) { s.specpos(spec) = k; }

// A spectrum starts right after the end of the one before it. With ends 5, 5 and 9, spectrum 2
// gets 6 to 5, an empty range that a loop from first to last passes over.
void get_specpos(const allexppeaks& s, int spec, int& first, int& last) {
  first = spec == 1 ? 1 : s.specpos(spec - 1) + 1;
  last = s.specpos(spec);
}

void get_nrspecpeaks(const allexppeaks& s, int spec, int& n) {
  n = spec == 1 ? s.specpos(1) : s.specpos(spec) - s.specpos(spec - 1);
}

exppeak& get_peak(allexppeaks& s, int i) { return s.peaks(i); }

// Position 0 lies before peak 1, because get_next advances first and reads afterwards. The set
// holds a single position, so two such walks over it can't be nested.
void start_iteration(allexppeaks& s) { s.itpos = 0; }

exppeak* get_next(allexppeaks& s) {
  s.itpos += 1;
  return s.itpos <= s.nrpeaks ? &s.peaks(s.itpos) : nullptr;
}

exppeak* get_next(allexppeaks& s, int& k) {
  exppeak* p = k >= 1 && k <= s.nrpeaks ? &s.peaks(k) : nullptr;
  k += 1;
  return p;
}

namespace {

std::vector<int> cohlist(const exppeak& p) { return std::vector<int>(p.cohs.data(), p.cohs.data() + p.ndim); }

bool equivalent(const exppeak& a, const exppeak& b, const allcohs& cohs) {
  // Two grouped peaks are never joined, so groups don't merge. With peaks 1, 2 and 3 all
  // equivalent, the pairs 1-2 and 1-3 build the group and 2-3 is passed over.
  if (a.equivs && b.equivs) return false;
  if (a.spec != b.spec) return false;
  for (int d = 1; d <= a.ndim; ++d) {
    if (a.diagonal(d) != b.diagonal(d)) return false;
  }
  if (allcohs_class::get_seqrange(cohs, cohlist(a)) != allcohs_class::get_seqrange(cohs, cohlist(b))) return false;
  for (int d = 1; d <= a.ndim; ++d) {
    if (!allcohs_class::test_equivcoh(cohs, a.cohs(d), b.cohs(d))) return false;
  }
  return true;
}

}  // namespace

void make_equiv(allexppeaks& s, const allcohs& cohs) {
  const int n = s.nrpeaks;
  for (int i = 1; i < n; ++i) {
    for (int j = i + 1; j <= n; ++j) {
      if (equivalent(s.peaks(i), s.peaks(j), cohs)) exppeak_class::add_equiv(s.peaks(i), s.peaks(j));
    }
  }
}

void print_equivs(const allexppeaks& s, const DArr<coh>& cohs, const reslib& r) {
  for (int k = 1; k <= s.nrpeaks; ++k) {
    const exppeak& p = s.peaks(k);
    std::cout << ">> Spec " << textio::fmti(p.spec, 2) << "  ";
    exppeak_class::print_peak(p, cohs, r);
    for (int m : exppeak_class::members(p)) {
      std::cout << "    ";
      exppeak_class::print_peak(s.peaks(m), cohs, r);
    }
  }
}

void count_probs(const allexppeaks& s, double& total, DArr<double>& perSpec) {
  // perSpec is cleared here, while total is only added to, so the caller must set its start value.
  perSpec.fill(0.0);
  for (int k = 1; k <= s.nrpeaks; ++k) {
    total += s.peaks(k).existProb;
    perSpec(s.peaks(k).spec) += s.peaks(k).existProb;
  }
}

void get_nrdegen(const allexppeaks& s, const std::vector<int>& list, int k, int& nr) {
  const exppeak& pk = s.peaks(k);
  nr = 0;
  for (int e : list) {
    if (e == k) continue;
    int same = 0;
    for (int d = 1; d <= pk.ndim; ++d) same += s.peaks(e).cohs(d) == pk.cohs(d);
    // Exactly one dimension must differ: in three dimensions same has to be 2, and a peak equal in
    // all three is not counted.
    if (same == pk.ndim - 1) nr += 1;
  }
}

int find_peak(const allexppeaks& s, const int* c, int spec) {
  int first = 0, last = 0;
  get_specpos(s, spec, first, last);
  int found = 0;
  for (int k = first; k <= last; ++k) {
    // The scan goes on after a match, so the last matching peak wins; 0 means none.
    if (exppeak_class::thispeak(s.peaks(k), c)) found = k;
  }
  return found;
}

void save_allexppeaksass(allexppeaks& s, int m) {
  start_iteration(s);
  while (exppeak* p = get_next(s)) {
    exppeak_class::save_exppeakass(*p, m);
    // The peak's id serves as the item number, so ids must lie within 1 to nrpeaks. Saving the
    // same m twice adds both scores to the batch.
    mutinf_class::add_mutinf2(s.popStat, p->peakScore, p->id, m);
  }
}

}  // namespace allexppeaks_class
