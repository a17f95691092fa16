// Genetic algorithms over schedules (pair insertion orders and flag records)
// and their operators: rank-weighted selection, order-keeping crossover,
// swap mutation and the reproduction step.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

#include "labelling/gaparts.h"
#include "labelling/labeldata.h"
#include "labelling/labutil.h"
#include "labelling/perm.h"
#include "labelling/plainline.h"
#include "labelling/uniquepairs_search.h"
#include "mervol/messages.h"
#include "mervol/numutil.h"
#include "mervol/outfile.h"
#include "mervol/sysos.h"

namespace lab_ga {

// The weight total n(n+1)/2 is counted in 64 bits: its product passes
// INT_MAX from n = 46341 on.
int rankchoice(int n, int& seed, double& r) {
  const long long t = static_cast<long long>(n) * (n + 1) / 2;
  r = ran1(seed) * static_cast<double>(t);
  const long long ir = static_cast<long long>(r);
  long long s = 0;
  for (int k = 1; k <= n; ++k) {
    s += n - k + 1;
    if (ir <= s) return k;
  }
  return n + 1;
}

namespace {

bool insetlist(const std::vector<int>& s, int x) { return std::find(s.begin(), s.end(), x) != s.end(); }

}  // namespace

void generate_crosspos_linear(int& pos, int n, int& seed) {
  double r = 0.0;
  if (n < 1) {
    pos = 0;
    plain::Line().s("crosspos:").i(0).s("max:").i(n).s("rand").r(r).put();
    return;
  }
  pos = rankchoice(n, seed, r);
  if (pos > n) plain::Line().s("crosspos:").i(pos).s("max:").i(n).s("rand").r(r).put();
}

void generate_crosspos_gauss(int& pos, int n, int& seed) {
  double g;
  do g = gasdev(seed); while (g < 0.0 || g > 1.0);
  double unused;
  do unused = gasdev(seed); while (unused < 0.0 || unused > 1.0);
  pos = (int)(g * (n - 1)) + 1;
  if (pos < 1 || pos > n) {
    plain::Line().s("Crossing Position out of range").i(pos).s("max").r(g).put();
    stopit(0);
  }
}

template <int G>
void crossover(const basic_member<G>& a, const basic_member<G>& b, basic_member<G>& child, int& seed) {
  int scratch = -seed;
  double r = ran1(scratch);
  int l = a.length;
  int c = (int)(std::fabs(r) * (l - 1)) + 1;
  if (c < 1 || c > l) {
    plain::Line().s("Labga::crossover:: random number out of range").i(c).r(r).put();
    stopit(0);
  }
  initmember(child);
  child.length = l;
  std::vector<int> seen{0};
  int pos = 0;
  for (int i = 1; i <= c && i <= G; ++i) {
    child.genes[++pos] = a.genes[i];
    seen.push_back(a.genes[i]);
  }
  for (int i = 1; i <= l && i <= G; ++i)
    if (!insetlist(seen, b.genes[i]) && pos < G) {
      child.genes[++pos] = b.genes[i];
      seen.push_back(b.genes[i]);
    }
}

template <int G>
void mutate(basic_member<G>& m) {
  float u1 = (float)urand2(), u2 = (float)urand2();
  int l = m.length;
  int p1 = (int)(std::fabs(u1) * (float)l - 1.0f) + 1;
  int p2 = (int)(std::fabs(u2) * (float)l - 1.0f) + 1;
  if (p1 < 1 || p1 > l || p2 < 1 || p2 > l) {
    plain::Line().s("random number out of range").i(p1).put();
    stopit(0);
  }
  std::swap(m.genes[p1], m.genes[p2]);
}

int computelength(const int* tour, int n) {
  int s = 0;
  for (int i = 1; i <= n; ++i) s += std::abs(tour[i - 1] - i);
  return s;
}

template <int G>
void initmember(basic_member<G>& m) {
  m.genes.fill(0);
  m.length = 0;
}

template <int G>
void reproduction(basic_population<G>& pop, int n, int length, std::vector<char>& evaluate, int& seed,
                  int /*unused*/, double mutation) {
  double r;
  int p1 = std::min(rankchoice(n, seed, r), n);
  int p2 = std::min(rankchoice(n, seed, r), n);
  std::fill(evaluate.begin(), evaluate.end(), 0);
  basic_member<G> a, b, child;
  a.genes = pop[p1 - 1];
  b.genes = pop[p2 - 1];
  a.length = b.length = length;
  crossover(a, b, child, seed);
  if (urand2() < mutation) mutate(a);
  pop[n - 1] = child.genes;
  evaluate[n - 1] = 1;
  if (urand2() < mutation) mutate(b);
  crossover(b, a, child, seed);
  pop[n - 2] = child.genes;
  evaluate[n - 2] = 1;
}

template void crossover(const basic_member<kGenes>&, const basic_member<kGenes>&, basic_member<kGenes>&, int&);
template void mutate(basic_member<kGenes>&);
template void initmember(basic_member<kGenes>&);
template void reproduction(basic_population<kGenes>&, int, int, std::vector<char>&, int&, int, double);

void solve_tsp(int& seed, int popsize, int generations, int unused, double mutation, int n) {
  n = std::clamp(n, 0, kGenes);
  population pop(popsize);
  for (auto& m : pop) {
    m.fill(0);
    for (int i = 1; i <= n; ++i) m[i] = i;
    rperm(m.data(), kGenes);
  }
  std::vector<char> eval(popsize, 1);
  for (int g = 0; g < generations; ++g) {
    std::vector<int> idx(popsize), len(popsize);
    for (int m = 0; m < popsize; ++m) idx[m] = m + 1, len[m] = computelength(pop[m].data(), n);
    lab_utils::sortthispls(idx.data(), len.data(), popsize, true);
    population sorted(popsize);
    for (int m = 0; m < popsize; ++m) sorted[m] = pop[idx[m] - 1];
    pop = sorted;
    reproduction(pop, popsize, n, eval, seed, unused, mutation);
  }
  for (int m : {1, 2, 3, 4, 5, 6, 7, 9, 10}) {
    if (m > popsize) continue;
    plain::Line l;
    for (int i = 1; i <= kGenes; ++i) l.i(pop[m - 1][i]);
    l.put();
  }
}

void testga() {
  member a, b, child;
  a.length = b.length = 100;
  for (int i = 1; i <= 100; ++i) a.genes[i] = i + 1, b.genes[i] = 102 - i;
  auto show = [](const char* label, const member& m) {
    plain::Line l;
    if (label) l.s(label);
    for (int i = 1; i <= kGenes; ++i) l.i(m.genes[i]);
    l.put();
  };
  show(nullptr, a);
  show(nullptr, b);
  for (int k = 0; k < 1000; ++k) {
    int seed = -13258;
    crossover(a, b, child, seed);
    show("after crossover 1st time: ", child);
    seed = -13258;
    crossover(b, a, child, seed);
    show("after crossover 2nd time: ", child);
    a = child;
    mutate(child);
    b = child;
  }
  show(nullptr, child);
}

}  // namespace lab_ga

namespace uniquepairs {

namespace {

int ceillog2(long long n) {
  int k = 0;
  while ((1LL << k) < n) ++k;
  return k;
}

}  // namespace

namespace garun {

namespace {

std::string fitfield(const std::string& s, int w) {
  return (int)s.size() > w ? std::string(w, '*') : std::string(w - s.size(), ' ') + s;
}
std::string rstrip(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

// Start of a run: the run log opened first (a run whose log cannot be
// written is refused before it prints or computes anything), pair list, the
// printed argument, the display text, the log header.
bool startrun(selection& pairs, occmat& uniqs, int printed, int seed, int popsize, int steps,
              double elite, double mutation, OutFile& log, bool needpairs) {
  if (!log.open(kRunLog, true)) {
    errmsg("Cannot open the run log " + strq(kRunLog) + ".");
    return false;
  }
  std::string ban;
  initdata(pairs, uniqs, ban, 1);
  if (needpairs && pairs.count < 1) {
    errmsg("The pair list holds no pair: the genetic algorithm does not run.");
    return false;
  }
  plain::Line().i(printed).put();
  char rate[16];
  std::snprintf(rate, sizeof rate, "%.2f", mutation);
  std::string r = rate;
  if (r.size() > 1 && r[0] == '0') r = r.substr(1);
  std::string text = rstrip(fitfield(std::to_string(popsize), 3));
  plain::Line().s("file:").s(text).put();
  text = rstrip(text + "_" + fitfield(std::to_string(steps), 3));
  plain::Line().s("file:").s(text).put();
  text = rstrip(text + "_" + fitfield(r, 3));
  plain::Line().s("file:").s(text).put();
  plain::Line().s("Filestr : ").s(text).put();
  log.stream() << " population size: " << popsize << " seed: " << seed << " evolution steps: " << steps
      << " elitefactor: " << elite << " Mutationrate: " << mutation << "\n";
  return true;
}

bool endrun(OutFile& log, int n, int best, double mutation, int popsize, int steps,
            schedule& sch, const occmat& uniqs) {
  log.stream() << " OPT  Best sc: # " << n << " log(best) " << ceillog2(best) << " best: " << best
      << " log(min) " << ceillog2(n) << " mut: " << mutation << " pop " << popsize << " evo "
      << steps << "\n";
  outputschedule(sch, uniqs);
  outputpairs(sch, uniqs);
  if (log.commit()) return true;
  errmsg("Error writing the run log " + strq(kRunLog) + ".");
  return false;
}

// The allowed-duplicates table of the types 1..21.
void loadallowed(dupesmat& allowed) {
  for (int f = 1; f <= 21; ++f)
    for (int e = 1; e <= 21; ++e) allowed(f, e) = lab_labeldata.iallowed_dupes(f, e);
}

lab_ga::population* lastpopulation = nullptr;

void initflagmembers(const selection& pairs, const occmat& uniqs, const dupesmat& allowed,
                     std::vector<flagrecord>& members, schedule& sch) {
  for (auto& m : members) {
    for (int i = 1; i <= kSelMax && i <= kFlagLen; ++i) {
      m.front[i] = pairs.front[i];
      m.end[i] = pairs.end[i];
    }
    m.count = 100;
    for (int i = 1; i <= 100; ++i) {
      m.front[i] = urand2() > 0.5 ? 1 : 0;
      m.end[i] = urand2() > 0.5 ? 1 : 0;
    }
    convert_logical_to_labeling(m, sch, uniqs, 5);
    fillschednrs(sch, uniqs);
    int clashes = 0;
    checkschedule(sch, clashes, allowed, uniqs);
  }
}

int evaluateflags(const flagrecord& member, schedule& sch, const occmat& uniqs,
                  const dupesmat& allowed, int& best) {
  convert_logical_to_labeling(member, sch, uniqs, 5);
  fillschednrs(sch, uniqs);
  int clashes = 0;
  checkschedule(sch, clashes, allowed, uniqs);
  double sc = scoreschedule(sch, 1.0, 1.0, 1.0, uniqs);
  best = std::min(best, sch.maxcode);
  return clashes > 0 ? (int)(sc / clashes) : INT_MIN;
}

}  // namespace garun

namespace {

using garun::endrun;
using garun::loadallowed;
using garun::startrun;

// Orders the population by ascending fitness (fitness sorted alongside) and
// breeds the next generation over genomes of the given length.
template <int G>
void nextgeneration(lab_ga::basic_population<G>& pop, int popsize, std::vector<int>& fitness,
                    std::vector<char>& eval, int length, int& seed, double mutation) {
  std::vector<int> idx(popsize);
  for (int m = 0; m < popsize; ++m) idx[m] = m + 1;
  lab_utils::sortthispls(idx.data(), fitness.data(), popsize, true);
  lab_ga::basic_population<G> sorted(popsize);
  for (int m = 0; m < popsize; ++m) sorted[m] = pop[idx[m] - 1];
  pop = sorted;
  lab_ga::reproduction(pop, popsize, length, eval, seed, 0, mutation);
}

}  // namespace

void convert_logical_to_labeling(const flagrecord& flags, schedule& sch, const occmat& uniqs,
                                 int nsamples) {
  for (int s = 1; s <= nsamples && s <= kSamples; ++s) {
    selection& smp = sch.sample[s];
    smp.count = 0;
    smp.maxfront = smp.maxend = 0;
    for (int t = 1; t <= 21; ++t) {
      int pt = s * 21 + t - 1;
      if (pt > kFlagLen || flags.front[pt] <= 0) continue;
      for (int e = 1; e <= 21; ++e) {
        int pe = s * 21 + e - 1;
        if (pe > kFlagLen || flags.end[pe] <= 0 || uniqs.at(t, e) < 1) continue;
        if (smp.count >= kSelMax) continue;
        ++smp.count;
        smp.front[smp.count] = t;
        smp.end[smp.count] = e;
        smp.maxfront = std::max(smp.maxfront, t);
        smp.maxend = std::max(smp.maxend, e);
      }
    }
  }
  sch.nsample = nsamples;
  sch.maxfront = sch.maxend = 21;
}

bool low_level_ga(int seed, int printed, int popsize, int evosteps, double elite,
                  double mutation) {
  FreshRandom fresh;  // the run depends on its seed alone and leaves the caller's sequence
  selection pairs;
  occmat uniqs(21);
  OutFile log;
  if (!startrun(pairs, uniqs, printed, seed, popsize, evosteps, elite, mutation, log)) return false;
  dupesmat allowed;
  loadallowed(allowed);
  std::vector<flagrecord> members(popsize);
  std::vector<char> eval(popsize, 1);
  std::vector<int> fitness(popsize, 0);
  int best = 999999;
  static schedule sch;
  initschedule(sch);
  garun::initflagmembers(pairs, uniqs, allowed, members, sch);
  plain::Line().s("th.min").i(100).s("log(#)").i(7).put();
  lab_ga::population pop(popsize);
  for (auto& g : pop) {
    g.fill(0);
    for (int i = 1; i <= 100; ++i) g[i] = i;
  }
  for (int step = 1; step <= evosteps; ++step) {
    for (int m = 0; m < popsize; ++m)
      if (eval[m]) fitness[m] = garun::evaluateflags(members[m], sch, uniqs, allowed, best);
    nextgeneration(pop, popsize, fitness, eval, 100, seed, mutation);
  }
  if (garun::lastpopulation) *garun::lastpopulation = pop;
  return endrun(log, 100, best, mutation, popsize, evosteps, sch, uniqs);
}

namespace {

// The build of the member evaluated last (its order and its code ceiling)
// and the work of all builds of the run.
struct LastBuild {
  order_t order;
  int mask = 0;
  bool made = false;
  BuildBudget work;
};

// The order algorithm over genomes of G positions (G at least the pair count):
// leaves the schedule evaluated last in sch, its build in last and the
// smallest largest code in best.
template <int G>
void employga_run(const selection& pairs, const occmat& uniqs, const dupesmat& allowed, int seed,
                  int mask, int popsize, int evotime, double mutation, schedule& sch, int& best,
                  LastBuild& last) {
  int n = std::min(pairs.count, G);
  std::vector<char> eval(popsize, 1);
  std::vector<int> fitness(popsize, 0);
  best = 999999;
  lab_ga::basic_population<G> pop(popsize);
  for (auto& g : pop) {
    g.fill(0);
    for (int i = 1; i <= n; ++i) g[i] = i;
    rperm(g.data(), n);
  }
  typearr conflicts;
  getconflictsperaminoacid(uniqs, kTypes, conflicts);
  if (popsize >= 1) {
    order_t o;
    o.assign(std::max(n, 1), 0);
    for (int i = 1; i <= n; ++i) o[i] = pop[0][i];
    sortpairsbyconflicts(pairs, o, conflicts, true);
    for (int i = 1; i <= n; ++i) pop[0][i] = o[i];
  }
  if (popsize >= 2) {
    int types[kTypes], keys[kTypes];
    for (int t = 0; t < kTypes; ++t) types[t] = t + 1, keys[t] = conflicts[t + 1];
    lab_utils::sortthispls(types, keys, kTypes, true);
    order_t o;
    o.assign(std::max(n, 1), 0);
    shuffleaminoacids(pairs, types, kTypes, o);
    for (int i = 1; i <= n; ++i) pop[1][i] = o[i];
  }
  plain::Line().s("th.min").i(n).s("log(#)").i(ceillog2(n)).put();
  initschedule(sch);
  int ceiling = mask;
  bool converged = false;
  order_t order;
  order.assign(G, 0);
  for (int gen = 1; gen <= evotime && !converged; ++gen) {
    for (int m = 0; m < popsize && !converged; ++m) {
      if (!eval[m]) continue;
      for (int i = 1; i <= G; ++i) order[i] = pop[m][i];
      generate_anotherlabeling(pairs, uniqs, order, sch, ceiling, allowed, 99, false, false,
                               &last.work);
      last.mask = ceiling;
      last.made = true;
      fitness[m] = sch.maxcode;
      best = std::min(best, fitness[m]);
      ceiling = 2 * best;
      long long sum = 0;
      for (int k = 0; k < popsize / 2; ++k) sum += fitness[k];
      int mean = popsize / 2 > 0 ? (int)(sum / (popsize / 2)) : 0;
      if (mean == fitness[0]) {
        converged = true;
        outputpairs(sch, uniqs);
        plain::Line().s("th. min").i(n).i(ceillog2(n)).put();
      }
    }
    nextgeneration(pop, popsize, fitness, eval, n, seed, mutation);
  }
  last.order = order;
}

// The pairs past the genome join the schedule evaluated last: its order with
// the other pairs appended is built again under the same code ceiling (the
// pairs of the genome are placed as before, the others where a code is
// free) and under the run's cutoff, and a result replaces it when it gives
// more unique pairs a code of their own. The two builds together may do as
// much work as all builds of the algorithm did (pairs visited and codes
// tried), so that the whole list costs at most about twice the run on the
// genome's pairs.
void growschedule(const selection& pairs, const occmat& uniqs, const dupesmat& allowed,
                  const LastBuild& last, int cutoffmask, schedule& sch) {
  plain::Line().s("th.min").i(pairs.count).s("log(#)").i(ceillog2(pairs.count)).put();
  if (!last.made) return;
  BuildBudget budget;
  budget.limit = last.work.used;
  order_t order;
  order.assign(pairs.count, 0);
  int head = std::min(last.order.size(), pairs.count);
  for (int i = 1; i <= head; ++i) order[i] = last.order[i];
  for (int i = head + 1; i <= pairs.count; ++i) order[i] = i;
  static schedule grown;
  int have = chkuniqsdup(sch, uniqs);
  for (int m : {last.mask, cutoffmask}) {
    generate_anotherlabeling(pairs, uniqs, order, grown, m, allowed, 99, false, false, &budget);
    int got = chkuniqsdup(grown, uniqs);
    if (got > have) copyschedule(grown, sch), have = got;
  }
}

}  // namespace

// The algorithm evolves orders of the first kGenes pairs of the list: a
// longer list would make every evaluation place pairs that the code ceiling
// has no room for, at the cost of a scan of every code each. The pairs after
// them are added to the result at the end.
bool employga(int seed, int mask, int popsize, int evotime, double elite, double mutation) {
  FreshRandom fresh;  // the run depends on its seed alone and leaves the caller's sequence
  selection pairs;
  occmat uniqs(21);
  OutFile log;
  // Genomes without genes cannot be crossed: refuse instead of reaching the
  // operators' range stop, which would end the session.
  if (!startrun(pairs, uniqs, mask, seed, popsize, evotime, elite, mutation, log, true)) return false;
  dupesmat allowed;
  loadallowed(allowed);
  static schedule sch;
  int best = 999999;
  LastBuild last;
  selection head = pairs;
  head.count = std::min(pairs.count, lab_ga::kGenes);
  employga_run<lab_ga::kGenes>(head, uniqs, allowed, seed, mask, popsize, evotime, mutation, sch,
                               best, last);
  if (pairs.count > head.count) growschedule(pairs, uniqs, allowed, last, mask, sch);
  return endrun(log, pairs.count, best, mutation, popsize, evotime, sch, uniqs);
}

}  // namespace uniquepairs
