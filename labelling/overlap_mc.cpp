// Monte Carlo peak-overlap score (scoreoverlapmc): shifts drawn from the
// atoms' statistics, pair overlaps by a Gaussian or hard-cut kernel, and the
// command scorepeaksmc.
#include <vector>

#include "labelling/overlap.h"
#include "mervol/messages.h"
#include "mervol/numutil.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "model/quantities.h"

using util_assertions::assertion_fail;

namespace {

inline double kernel(double x, double tol, int modus) {
  double r;
  if (modus == 0) {
    if (tol < overlap::kMinTol) assertion_fail(273);
    double t = x / tol;
    r = std::exp(-0.5 * (t * t));
    if (r > 1.0) assertion_fail(274, r);
    if (r < 0.0) assertion_fail(275, r);
  } else if (modus == 1) {
    r = x >= tol ? 0.0 : 1.0;
  } else {
    r = -1.0;
  }
  if (r > 1.0) assertion_fail(262);
  if (r < 0.0) assertion_fail(263);
  return r;
}

// One dimension of a pair in which the two peaks stand for different atoms.
struct Term {
  int a, b;
  double tol;
};

// The pairs of one peak with a set of other peaks, compiled once for the
// many cycles that evaluate them on changing shift tables.
struct PairSet {
  std::vector<int> first;  // terms of pair k: terms[first[k] .. first[k+1])
  std::vector<Term> terms;
  std::vector<char> none;  // pair k cannot overlap (same peak, peak without atom)
  std::vector<int> atoms;  // atoms whose shifts the terms read

  PairSet(int i, const std::vector<int>& others, const Delta& delta, int l) {
    int n = overlap::listdims(l);
    std::vector<char> used(telvadata.na + 1, 0);
    first.push_back(0);
    for (int j : others) {
      bool skip = i == j;
      for (int d = 1; d <= n && !skip; ++d) {
        int a = overlap::dimatom(d, i), b = overlap::dimatom(d, j);
        if (a == 0 || b == 0) skip = true;
        else if (a != b) terms.push_back({a, b, delta(d)}), used[a] = used[b] = 1;
      }
      if (skip) terms.resize(first.back());
      none.push_back(skip);
      first.push_back(int(terms.size()));
    }
    for (int a = 1; a <= telvadata.na; ++a)
      if (used[a]) atoms.push_back(a);
  }

  // Kernel overlap of pair k on the shift table w (w[a] for atom a).
  double overlap(int k, const double* w, int modus) const {
    if (none[k]) return 0.0;
    double p = 1.0;
    for (int t = first[k]; t < first[k + 1]; ++t)
      p *= kernel(std::fabs(w[terms[t].a] - w[terms[t].b]), terms[t].tol, modus);
    if (p < 0.0 || p > 1.0) assertion_fail(234);
    return p;
  }
};

// Draws the deviates of the cycles, na per cycle in atom order, from the
// shared generator re-initialised with -seed; the draws use a seed variable
// that starts at seed. Deviates come in blocks of cycles; exactly
// cycles * na are drawn in all.
class Sampler {
 public:
  Sampler(int seed, int cycles) : idum_(seed), left_(cycles), na_(telvadata.na) {
    int init = -seed;
    gasdev(init);
    block_ = std::max(1, 65536 / std::max(na_, 1));
    buf_.resize(std::size_t(block_) * std::max(na_, 1));
    const RArr& c = telvadata.cstat;
    mean_.assign(na_ + 1, 0.0), sd_.assign(na_ + 1, 0.0);
    for (int a = 1; a <= na_ && c.allocated(); ++a) mean_[a] = c(1, a), sd_[a] = c(2, a);
  }
  // Sets the drawn shifts cstat(1,a) + g * cstat(2,a) of the atoms in w.
  void cycle(const std::vector<int>& atoms, double* w) {
    if (na_ == 0) return;
    if (pos_ == filled_) {
      filled_ = std::min(block_, left_);
      left_ -= filled_;
      gasdev_fill(idum_, buf_.data(), long(filled_) * na_);
      pos_ = 0;
    }
    const double* g = buf_.data() + std::size_t(pos_++) * na_ - 1;
    for (int a : atoms) w[a] = mean_[a] + g[a] * sd_[a];
  }

 private:
  int idum_, left_, na_, block_ = 1, pos_ = 0, filled_ = 0;
  std::vector<double> buf_, mean_, sd_;
};

std::vector<int> all_peaks() {
  std::vector<int> v(std::max(telvadata.npeaks, 0));
  for (int j = 1; j <= telvadata.npeaks; ++j) v[j - 1] = j;
  return v;
}

}  // namespace

namespace scoreoverlapmc {

double ovonedim(double x, double tol, int modus) { return kernel(x, tol, modus); }

double distinguish(double x, double tol) {
  if (tol < overlap::kMinTol) assertion_fail(273);
  double t = x / tol;
  double r = std::exp(-0.5 * (t * t));
  if (r > 1.0) assertion_fail(274, r);
  if (r < 0.0) assertion_fail(275, r);
  return r;
}

bool checkatomselection(int p) { return overlap::selected(p); }

double ovperdim(int i, int j, const Delta& delta, int l, int modus, const RArr& table) {
  PairSet pairs(i, {j}, delta, l);
  std::vector<double> w(telvadata.na + 1, kNoShift);
  for (int a : pairs.atoms) w[a] = table(a, l);
  return pairs.overlap(0, w.data(), modus);
}

double mc_peak_overlap(int i, int j, const Delta& delta, int l, int cycles, int modus) {
  Sampler draw(kPairSeed, cycles);
  PairSet pairs(i, {j}, delta, l);
  std::vector<double> w(telvadata.na + 1, 0.0);
  double s = 0.0;
  for (int c = 1; c <= cycles; ++c) {
    draw.cycle(pairs.atoms, w.data());
    s += pairs.overlap(0, w.data(), modus);
  }
  double r = s / cycles;
  if (r < 0.0) assertion_fail(197);
  if (r > 1.0) assertion_fail(198);
  return r;
}

double calcpeakresolvedmc(int i, double d1, double d2, double d3, int cycles, int modus, bool random) {
  Delta delta(d1, d2, d3);
  if (!overlap::admitted(i)) return 0.0;
  Sampler draw(kPeakSeed, random ? cycles : 0);
  int na = telvadata.na, np = telvadata.npeaks;
  std::vector<double> w(na + 1);
  for (int a = 1; a <= na; ++a) w[a] = overlap::listshift(a, 1);
  PairSet pairs(i, all_peaks(), delta, 1);
  std::vector<double> sum(np, 0.0);
  for (int c = 1; c <= cycles; ++c) {
    if (random) draw.cycle(pairs.atoms, w.data());
    for (int k = 0; k < np; ++k) sum[k] += pairs.overlap(k, w.data(), modus);
  }
  double none = 1.0;
  for (int k = 0; k < np; ++k) none *= 1.0 - sum[k] / cycles;
  double pr = 1.0 - none;
  std::string line = "Peak " + intp(i) + " with";
  for (int k = 0; k < std::min(np, 3); ++k) line += " Mcpro_ov 1: " + realf(sum[k] / cycles, 5, 5);
  putlin(2, line);
  std::string head = "Outcome for " + intp(i);
  putlin(2, head + ": MC: " + realf(pr, 5, 5));
  return pr;
}

double mcscoreoverlap(double d1, double d2, double d3, int cycles, int modus, bool perpeak) {
  putlin(2, "computing MonteCarlo Overlap with parameters: ");
  std::string a = realf(d1, 5, 5), b = realf(d2, 5, 5), c = realf(d3, 5, 5);
  std::string m = intp(modus), n = intp(cycles);
  putlin(2, "Delta:" + a + " " + b + " " + c + " Modus:" + m + " Cycles:" + n);
  double total = 0.0, prev = 1.0;
  for (int i = 1; i <= telvadata.npeaks; ++i) {
    if (prev < 0.0 || prev > 1.0) assertion_fail(65);
    double pr = calcpeakresolvedmc(i, d1, d2, d3, cycles, modus, true);
    if (perpeak) {
      std::string k = intp(i), x = realp(pr, 5), y = realp(total, 5);
      putlin(2, "Peak " + k + "  with " + x + " " + y);
    }
    total += pr;
    prev = pr;
  }
  return telvadata.npeaks - total;
}

}  // namespace scoreoverlapmc

namespace overlap {

bool tolerances_ok(const Delta& delta, bool gaussian) {
  static const char* names[3] = {"dimto1", "dimto2", "dimto3"};
  for (int d = 1; d <= 3; ++d) {
    double t = delta(d);
    if (t < 0.0 || (gaussian && t < kMinTol)) {
      errmsg("Tolerance " + strq(names[d - 1]) + " must be at least " +
             std::string(gaussian ? "1e-7" : "0") + ".");
      return false;
    }
  }
  return true;
}

Delta option_tolerances() {
  return Delta(single(rparam("dimto1")), single(rparam("dimto2")), single(rparam("dimto3")));
}

}  // namespace overlap

void scorepeakspgmc(Words& par, int& count, int) {
  params(par, count, std::string("cycles=") + quantity::optionint(quantity::kSteps) + "=1 dimto1=" + quantity::optionreal(quantity::kTolerance) + "=0.4 dimto2=" + quantity::optionreal(quantity::kTolerance) + "=0.4 dimto3=" + quantity::optionreal(quantity::kTolerance) + "=0.4 modus=@i=0 norandom perpeak");
  if (haverr()) return;
  int cycles = iparam("cycles"), modus = iparam("modus");
  Delta delta = overlap::option_tolerances();
  if (modus != 0 && modus != 1) {
    errmsg("Illegal kernel mode " + intp(modus) + ": 0 Gaussian or 1 hard cut.");
    return;
  }
  if (cycles < 1) {
    errmsg("Number of cycles " + intp(cycles) + " must be at least 1.");
    return;
  }
  if (!overlap::tolerances_ok(delta, modus == 0)) return;
  double score = scoreoverlapmc::mcscoreoverlap(delta(1), delta(2), delta(3), cycles, modus,
                                                option("perpeak"));
  putlin(2, "Overlapscore: " + realp(score, 5));
}
