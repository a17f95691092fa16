// Monte Carlo overlap experiments (montecarloverlap): how often pairs of
// selected peaks overlap when the shifts vary by their statistical spread;
// setting shifts to their expected values and adding uniform noise.
#include <cmath>
#include <optional>
#include <vector>

#include "labelling/cstat.h"
#include "labelling/overlap.h"
#include "labelling/plainline.h"
#include "mervol/messages.h"
#include "mervol/numutil.h"
#include "mervol/outfile.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/sysrand.h"
#include "model/telvadata.h"
#include "model/quantities.h"

using lab_libextend::dreal;

namespace montecarloverlap {

namespace {

// The running sums of the experiment.
struct Sums {
  // Sums over ordered pairs: i, j and j, i are both visited, so a pair enters complete, smooth and
  // capped twice.
  double once = 0, complete = 0, smooth = 0, capped = 0, mc = 0;
};

// Shifts of column 1 with the noise of one cycle: saved + sd * g.
class Noise {
 public:
  // The vectors have na + 1 entries so that atom numbers index them directly; entry 0 is unused.
  // The shifts are copied here, and the experiment leaves telvadata.shift unchanged.
  explicit Noise(bool on) : on_(on) {
    const Telvadata& t = telvadata;
    int na = t.na;
    saved_.resize(size_t(na) + 1);
    sd_.assign(size_t(na) + 1, 0.0);
    g_.assign(size_t(na) + 1, 0.0);
    for (int a = 1; a <= na; ++a) {
      saved_[a] = overlap::listshift(a, 1);
      if (t.cstat.allocated()) sd_[a] = t.cstat(2, a);
    }
  }
  // Draws the deviates of one cycle, one per atom in atom order.
  void draw(int& idum) {
    // With noise off the deviates keep their initial zeros and shift returns the saved value.
    // Without atoms there is nothing to fill.
    if (on_ && g_.size() > 1) gasdev_fill(idum, g_.data() + 1, long(g_.size() - 1));
  }
  double shift(int a) const { return saved_[a] + sd_[a] * g_[a]; }
  double saved(int a) const { return saved_[a]; }

 private:
  bool on_;
  std::vector<double> saved_, sd_, g_;
};

// Peaks that take part: both flags, the selection test.
std::vector<char> takers() {
  const Telvadata& t = telvadata;
  std::vector<char> v(size_t(std::max(t.npeaks, 0)) + 1, 0);
  // Both conditions must hold here, whereas overlap::admitted accepts either the flag or the
  // selection test.
  for (int p = 1; p <= t.npeaks; ++p) v[p] = t.psel(p) && overlap::selected(p);
  return v;
}

}  // namespace

// Not normalised: 1 at x = 0 and about 0.61 at x = s. A spread of 0 would divide by zero, which is
// why the command refuses tolerances of 0.
double normal_distribution(double x, double s) { return std::exp(-0.5 * (x / s) * (x / s)); }

std::optional<double> moncarloverlap(int cycles, double d1, double d2, double d3, bool nonoise) {
  const Telvadata& t = telvadata;
  // Returns before the output file is opened, so the divisions by cycles below never see 0.
  if (cycles < 1) return 0.0;
  // Opened before anything is drawn: a refused experiment leaves the random
  // sequences as they were.
  OutFile file;
  if (!file.open(kOverlapFile, true)) {
    errmsg("Cannot open " + strq(kOverlapFile) + " for appending.");
    return std::nullopt;
  }
  std::ostream& out = file.stream();
  Noise noise(!nonoise);
  // The generator is started with the negated seed in a variable of its own; the draws then run on
  // idum, which starts from the same kSeed for each experiment and makes it repeatable.
  int init = -kSeed;
  gasdev(init);
  int idum = kSeed;
  Delta delta(d1, d2, d3);
  int n = overlap::listdims(t.npkl);
  std::vector<char> take = takers();
  Sums sum;
  double last = 0.0;
  for (int i = 1; i <= t.npeaks; ++i) {
    double most = 0.0;
    for (int j = 1; j <= t.npeaks; ++j) {
      // Pairs that are skipped draw no deviates, so the selection decides which part of the random
      // sequence a later pair sees.
      if (!take[i] || !take[j] || i == j) continue;
      double s = 1.0;
      bool complete = true;
      int lastx = 0;
      for (int d = 1; d <= n; ++d) {
        // Only dimensions in which both peaks have a position, that is at most 990 ppm, are
        // compared.
        bool both = t.ppm(d, i) <= 990.0 && t.ppm(d, j) <= 990.0;
        int x = overlap::dimatom(d, i), y = overlap::dimatom(d, j);
        double tol = delta(d);
        for (int k = 1; k <= cycles; ++k) {
          // Drawn before the test on both, so a dimension without positions uses up as many
          // deviates as any other and the sequence does not shift.
          noise.draw(idum);
          if (!both) continue;
          double diff = std::fabs(noise.shift(x) - noise.shift(y));
          s *= normal_distribution(diff, tol);
          // One cycle in one dimension at or beyond the tolerance is enough to end a complete
          // overlap. With 0.4, a difference of exactly 0.4 already counts as apart.
          if (diff >= tol) complete = false;
        }
        if (both) lastx = x;
      }
      s /= cycles;
      sum.complete += complete;
      // lastx is the atom of peak i in the last compared dimension; its shift without noise is
      // written. It stays 0 when no dimension was compared, and then no row is written.
      if (complete && lastx != 0) out << ' ' << dreal(noise.saved(lastx)) << '\n';
      sum.smooth += s;
      last = 1.0 - s;
      // Keeps the strongest overlap of peak i with any partner, so each peak adds to sum.once a
      // single time.
      most = std::max(most, s);
      sum.capped += std::min(s, 1.0);
    }
    sum.once += most;
    plain::line("ov for this peak " + dreal(last));
    sum.mc += last;
  }
  double nc = cycles;
  std::string v = realp(sum.once / nc, 5);
  putlin(2, "Number of once overlap peaks : " + v);
  v = realp(sum.complete / nc, 5);
  putlin(2, "Number of complete overlaps  : " + v);
  v = realp(sum.smooth / nc, 5);
  putlin(2, "Number of smooth overlaps    : " + v);
  v = realp(sum.capped / nc, 5);
  putlin(2, "Number of capped ovs         : " + v);
  v = realp(t.npeaks * (sum.mc / nc), 5);
  putlin(2, "Number of mc_ov              : " + v);
  // The file counts as written only after commit. A failure gives an empty result, which the
  // caller can tell from a score of 0.
  if (!file.commit()) {
    errmsg("Error writing " + strq(kOverlapFile) + ".");
    return std::nullopt;
  }
  return sum.smooth / nc;
}

}  // namespace montecarloverlap

void expoverlapmontecarlo(Words& par, int& count, int) {
  params(par, count, std::string("cycles=") + quantity::optionint(quantity::kSteps) + "=500 dimto1=" + quantity::optionreal(quantity::kTolerance) + "=0.4 dimto2=" + quantity::optionreal(quantity::kTolerance) + "=0.4 dimto3=" + quantity::optionreal(quantity::kTolerance) + "=0.4 nonoise");
  if (haverr()) return;
  int cycles = iparam("cycles");
  double d1 = rparam("dimto1"), d2 = rparam("dimto2"), d3 = rparam("dimto3");
  bool nonoise = option("nonoise");
  // Both checks come before the experiment starts, so a refused command neither opens the file nor
  // draws random numbers.
  if (cycles < 1) {
    errmsg("Number of cycles " + intp(cycles) + " must be at least 1.");
    return;
  }
  if (d1 <= 0.0 || d2 <= 0.0 || d3 <= 0.0) {
    errmsg("Tolerances must be above 0.");
    return;
  }
  plain::Line().s("Dim1:").s(dreal(d1)).s("Dim2").s(dreal(d2)).s("Dim3").s(dreal(d3)).s("Cycles:").i(cycles).put();
  std::optional<double> score = montecarloverlap::moncarloverlap(cycles, d1, d2, d3, nonoise);
  // An empty result has already been reported as an error, so nothing more is printed.
  if (score) plain::Line().s("score:").s(dreal(*score)).put();
}

void setshiftsexpected(Words&, int&, int) {
  Telvadata& t = telvadata;
  // Limits the loops to atoms that have a column of statistics; without the table na is 0 and no
  // shift changes.
  int na = std::min(t.na, t.cstat.allocated() ? t.cstat.extent(2) : 0);
  for (int a = 1; a <= na && t.ncstat.allocated(); ++a) {
    int type = 0, j = 0;
    // Takes the count from the library entry that libatom finds for the atom; an atom without one
    // keeps its old count.
    if (lab_libextend::libatom(a, type, j)) t.ncstat(a) = t.ncstab(j, type);
  }
  if (t.shift.extent(2) >= 1)
    for (int a = 1; a <= na && a <= t.shift.extent(1); ++a) t.shift(a, 1) = t.cstat(1, a);
  putlin(2, "Set " + intp(t.na) + " atoms");
}

void introducepeaknoise(Words&, int&, int) {
  Telvadata& t = telvadata;
  // Without statistics or a shift list the command ends silently and draws no random number.
  if (!t.cstat.allocated() || t.shift.extent(2) < 1) return;
  int na = std::min({t.na, t.cstat.extent(2), t.shift.extent(1)});
  // The noise is added to the present shift, so repeated calls pile up; setshiftsexpected puts the
  // expected values back. Each atom takes one draw, even with a spread of 0.
  for (int a = 1; a <= na; ++a) t.shift(a, 1) += t.cstat(2, a) * urand2();
}
