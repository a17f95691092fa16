// The assignment problem record: construction, population data, expected
// peaks per spectrum, choice of parents, saved assignments and printouts.
#include "assign/datastruct.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numeric>
#include <vector>

#include "assign/freeline.h"
#include "files/textio.h"
#include "mervol/sysrand.h"
#include "model/telvadata.h"

namespace datastruct_class {

void init_datastruct(datastruct& d) { d = datastruct{}; }

void init_populationdata(datastruct& d, int n) {
  // A negative n gives empty arrays, yet popSize keeps the number as passed.
  d.popSize = n;
  d.popScore.alloc(std::max(n, 0));
  d.popScoreSig.alloc(std::max(n, 0));
}

void calc_degfactor(datastruct& d) {
  // Spectra without a last expected peak (none were built) get nothing.
  const int m = std::min(d.spectra.nSpecs, d.exppeaks.specpos.extent());
  for (int k = 1; k <= m; ++k) {
    // specpos holds the last expected peak of each spectrum, counted through all spectra: 40 and
    // 100 give 40 peaks for the first and 60 for the second.
    int n = d.exppeaks.specpos(k) - (k > 1 ? d.exppeaks.specpos(k - 1) : 0);
    spec_class::set_exppeaknr(d.spectra.specs(k), n);
  }
}

int select_rank(double u, double f, int n) {
  int r = 1;
  // u = 0 is kept out because its logarithm is not finite. With n = 20 and u = 0.25, f = 2 gives
  // 0.0625 * 20 = 1.25 and rank 2, while f = 0.5 gives rank 11; a larger f favours low ranks.
  if (u > 0.0) r = static_cast<int>(std::floor(std::exp(f * std::log(u)) * n)) + 1;
  // u^f below 1 keeps the rank within n; a factor f <= 0 would not.
  return std::clamp(r, 1, std::max(n, 1));
}

// An empty member range (hi < lo) chooses nothing: activeAss has no entries.
void select_ass(datastruct& d, int nact, int lo, int hi, double f) {
  const int n = hi - lo + 1;
  d.activeAss.release();
  d.activeAss.alloc(n >= 1 ? std::max(nact, 0) : 0);
  freeline::Line line;
  line.s("Scoreactive");
  if (n >= 1) {
    std::vector<int> pos(n);
    std::iota(pos.begin(), pos.end(), 1);
    spec_class::quicksort2(&d.popScoreSig(lo), pos.data(), 1, n);
    std::vector<double> random(std::max(nact, 0));
    for (double& u : random) u = urand2();
    for (int k = 1; k <= nact; ++k) {
      // Turns the rank round, so rank 1 takes the last place of the sorted order. With n = 20,
      // rank 2 takes place 19; if that holds position 5 and lo is 21, the member is 25. Draws are
      // independent, so a member can be chosen more than once.
      int sel = n - select_rank(random[k - 1], f, n) + 1;
      d.activeAss(k) = lo - 1 + pos[sel - 1];
    }
    for (int k = 1; k <= nact; ++k) line.r(d.popScoreSig(d.activeAss(k)));
  }
  line.put();
}

void save_assall(datastruct& d, int i) {
  d.popScore(i) = d.score;
  d.popScoreSig(i) = d.scoreSig;
  allcohs_class::save_allcohsass(d.cohs, i);
  allexppeaks_class::save_allexppeaksass(d.exppeaks, i);
  double sum = 0.0;
  for (int k = 1; k <= d.popScore.extent(); ++k) sum += d.popScore(k);
  // The sum runs over every slot, so the average covers the whole population and not just the
  // members saved so far.
  d.avgScore = sum / d.popSize;
}

void save(datastruct& d) {
  const int n = d.exppeaks.nrpeaks;
  d.ass.release();
  d.ass.alloc(std::max(n, 0), 2);
  for (int k = 1; k <= n; ++k) {
    d.ass(k, 1) = k;
    d.ass(k, 2) = d.exppeaks.peaks(k).measPeak;
  }
}

int get_randtemp(const datastruct&) { return 1; }

void print_result(const datastruct& d) {
  // Without a table from save there is nothing to print.
  if (!d.ass.allocated()) return;
  using textio::fmti;
  for (int k = 1; k <= d.ass.extent(1); ++k) {
    std::cout << "Spec " << fmti(d.exppeaks.peaks(k).spec, 2) << " Exp Peak " << fmti(d.ass(k, 1), 6)
              << " assigned to " << fmti(d.ass(k, 2), 4) << '\n';
  }
}

void print_atoms(const datastruct& d) {
  const Telvadata& t = telvadata;
  using textio::fmta;
  using textio::fmti;
  for (int a = 1; a <= t.na; ++a) {
    char status = '-';
    for (int c = 1; c <= d.cohs.nCohs; ++c) {
      // The first coherence of the atom decides: 'a' if active, 'c' if not, and '-' for an atom
      // without one.
      if (d.cohs.cohs(c).atomNr == a) {
        status = d.cohs.cohs(c).active ? 'a' : 'c';
        break;
      }
    }
    int q = t.iaq.allocated() ? t.iaq(a) : 0;
    std::cout << fmti(a, 4) << ' ' << fmta(t.anam(a), 5) << ' ' << fmti(t.iar(a), 3) << ' ' << fmti(q, 4)
              << ' ' << status << '\n';
  }
}

}  // namespace datastruct_class
