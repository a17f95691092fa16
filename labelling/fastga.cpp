// The flag genetic algorithm of the fastsched command with cheap generations:
// the same random draws, population and output as uniquepairs::low_level_ga.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "labelling/gaparts.h"
#include "labelling/labutil.h"
#include "labelling/perm.h"
#include "labelling/plainline.h"
#include "mervol/numutil.h"
#include "mervol/sysos.h"

namespace uniquepairs {

namespace {

using lab_ga::kGenes;
using Genome = lab::Arr1<int, kGenes>;

// The genes already in a child; genes outside 0..kGenes (never made by the
// algorithm) are looked up in a list.
class GeneMarks {
 public:
  void reset() {
    if (++now_ == 0) {
      stamp_.fill(0);
      now_ = 1;
    }
    other_.clear();
  }
  void add(int g) {
    if (g >= 0 && g <= kGenes) stamp_[g] = now_;
    else other_.push_back(g);
  }
  bool has(int g) const {
    if (g >= 0 && g <= kGenes) return stamp_[g] == now_;
    return std::find(other_.begin(), other_.end(), g) != other_.end();
  }

 private:
  std::array<unsigned, kGenes + 1> stamp_{};
  unsigned now_ = 0;
  std::vector<int> other_;
};

// The draw of a crossover: ran1 restarted from the seed. The generator's
// state after it depends on the seed alone, so when nothing has drawn since
// a restart from the same seed the draw is repeated without restarting.
class CrossDraw {
 public:
  double draw(int seed) {
    if (!valid_ || seed != seed_) {
      int scratch = -seed;
      r_ = ran1(scratch);
      seed_ = seed;
      valid_ = true;
    }
    return r_;
  }
  void forget() { valid_ = false; }  // the generator has drawn since

 private:
  bool valid_ = false;
  int seed_ = 0;
  double r_ = 0.0;
};

// lab_ga::crossover on genomes of length l, writing the child in place.
void crossover(const Genome& a, const Genome& b, int l, Genome& child, double r, GeneMarks& marks) {
  int c = (int)(std::fabs(r) * (l - 1)) + 1;
  if (c < 1 || c > l) {
    plain::Line().s("Labga::crossover:: random number out of range").i(c).r(r).put();
    stopit(0);
  }
  child.fill(0);
  marks.reset();
  marks.add(0);
  int pos = 0;
  for (int i = 1; i <= c && i <= kGenes; ++i) {
    child[++pos] = a[i];
    marks.add(a[i]);
  }
  for (int i = 1; i <= l && i <= kGenes; ++i)
    if (pos < kGenes && !marks.has(b[i])) {
      child[++pos] = b[i];
      marks.add(b[i]);
    }
}

// Population of n genomes seen through slot: member m (1-based) is
// genomes[slot[m-1]], so reordering moves indices, not genes.
struct Population {
  std::vector<Genome> genomes;
  std::vector<int> slot, moved, idx;
  explicit Population(int n) : genomes(n), slot(n), moved(n), idx(n) {
    for (int m = 0; m < n; ++m) slot[m] = m;
  }
  Genome& member(int m) { return genomes[slot[m - 1]]; }
  // Sorts by ascending fitness (sorted alongside) as the straightforward form
  // does; the same fitness values as last time give the same order.
  void sortby(std::vector<int>& fitness) {
    int n = (int)slot.size();
    if (fitness != lastkeys) {
      lastkeys = fitness;
      for (int m = 0; m < n; ++m) idx[m] = m + 1;
      lab_utils::sortthispls(idx.data(), fitness.data(), n, true);
      sortedkeys = fitness;
    } else {
      fitness = sortedkeys;
    }
    for (int m = 0; m < n; ++m) moved[m] = slot[idx[m] - 1];
    slot.swap(moved);
  }
  std::vector<int> lastkeys, sortedkeys;
};

// lab_ga::reproduction: two rank-chosen parents, their children replace the
// last two members and are marked for evaluation.
void reproduce(Population& pop, int n, int length, std::vector<char>& eval, int& seed,
               double mutation, GeneMarks& marks, CrossDraw& cross) {
  double r;
  int p1 = std::min(lab_ga::rankchoice(n, seed, r), n);
  int p2 = std::min(lab_ga::rankchoice(n, seed, r), n);
  cross.forget();
  std::fill(eval.begin(), eval.end(), 0);
  lab_ga::member a, b;
  a.genes = pop.member(p1);
  b.genes = pop.member(p2);
  a.length = b.length = length;
  crossover(a.genes, b.genes, length, pop.member(n), cross.draw(seed), marks);
  if (urand2() < mutation) lab_ga::mutate(a);
  eval[n - 1] = 1;
  if (urand2() < mutation) lab_ga::mutate(b);
  crossover(b.genes, a.genes, length, pop.member(n - 1), cross.draw(seed), marks);
  eval[n - 2] = 1;
}

}  // namespace

// The flag records never change during a run, and after the first generation
// the same two members are evaluated every time: their fitness is taken from
// the previous evaluation. The population is reordered through an index and
// crossed over with a marker table instead of list searches.
bool low_level_ga_fast(int seed, int printed, int popsize, int evosteps, double elite,
                       double mutation) {
  FreshRandom fresh;  // the run depends on its seed alone and leaves the caller's sequence
  // No room for two children: only the straightforward form applies.
  if (popsize < 2) return low_level_ga(seed, printed, popsize, evosteps, elite, mutation);
  selection pairs;
  occmat uniqs(21);
  OutFile log;
  if (!garun::startrun(pairs, uniqs, printed, seed, popsize, evosteps, elite, mutation, log)) return false;
  dupesmat allowed;
  garun::loadallowed(allowed);
  std::vector<flagrecord> members(popsize);
  std::vector<char> eval(popsize, 1), lasteval;
  std::vector<int> fitness(popsize, 0), memo(popsize, 0);
  int best = 999999;
  static schedule sch;
  initschedule(sch);
  garun::initflagmembers(pairs, uniqs, allowed, members, sch);
  plain::Line().s("th.min").i(100).s("log(#)").i(7).put();
  Population pop(popsize);
  for (auto& g : pop.genomes) {
    g.fill(0);
    for (int i = 1; i <= 100; ++i) g[i] = i;
  }
  GeneMarks marks;
  CrossDraw cross;
  for (int step = 1; step <= evosteps; ++step) {
    // Evaluating the same members in the same order again leaves the schedule
    // and the best value as they are and gives the same fitness.
    bool again = eval == lasteval;
    for (int m = 0; m < popsize; ++m) {
      if (!eval[m]) continue;
      if (!again) memo[m] = garun::evaluateflags(members[m], sch, uniqs, allowed, best);
      fitness[m] = memo[m];
    }
    lasteval = eval;
    pop.sortby(fitness);
    reproduce(pop, popsize, 100, eval, seed, mutation, marks, cross);
  }
  if (garun::lastpopulation) {
    garun::lastpopulation->resize(popsize);
    for (int m = 1; m <= popsize; ++m) (*garun::lastpopulation)[m - 1] = pop.member(m);
  }
  return garun::endrun(log, 100, best, mutation, popsize, evosteps, sch, uniqs);
}

}  // namespace uniquepairs
