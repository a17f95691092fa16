// Alignment-tensor components from the RDC histogram: the score of a trial
// (Da, R) sums the log of the Gaussian-broadened rhombic powder pattern at
// the observed normalised couplings; grid search and simplex maximise it.
#include "orientation/orihist.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "mervol/messages.h"
#include "orientation/oridata.h"
#include "orientation/orinum.h"

namespace ori_histogram {

DArr<int> ori_indexes;
double dx = 0.0, rx = 0.0, sigma = 0.0, fac = 0.0, d_val = 0.0;
double dxsav = 1e20, rxsav = 1e20, aa = 0.0;
long ntrials = 0, nchanged = 0, nintegrals = 0, npatterns = 0;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Single-precision constants of the simplex, widened exactly.
constexpr double kRhMax = static_cast<double>(0.666666f);
constexpr double kRhTop = static_cast<double>(0.6666665f);
constexpr double kFourThirds = static_cast<double>(1.3333334f);
constexpr double kLow = static_cast<double>(0.6f), kHigh = static_cast<double>(1.4f);
// Width (Hz on the N-H scale) of the broadening when the couplings carry no
// tolerance: far below the precision of a measured coupling and of the file's
// tolerance column, so the pattern is practically unbroadened, yet the
// broadening integrals keep a width to integrate over.
constexpr double kNoToleranceWidth = 0.001;
// Axial steps of one sign in the grid search: 0.1 Hz steps over 0.6 to 1.4
// times the largest coupling's Da, as many as the spread of the other
// couplings needs (twice the steps the second largest would take) but at
// least kMinGridSteps, and never more than kGridSteps; beyond them the step
// widens. So a single wrong coupling of thousands of Hz, which would make
// tens of thousands of steps, costs at most about twice the grid of the
// list without it, and the grid's work stays bounded however large the
// couplings.
constexpr int kMinGridSteps = 40, kGridSteps = 100;
// Absolute accuracy of one log density of the score: the broadened density
// and the pattern's integral each settle to about 1.2e-7 of themselves.
constexpr double kLogAccuracy = 2.4e-7;
// Size of the simplex that restarts a search at its best vertex: a tenth of
// the start simplex's extent in R and in Da (0.8 D0).
constexpr double kRestartR = 0.0666666, kRestartDa = 0.08;
// Restarts of one search at most: on a score with steps (where a coupling
// enters or leaves the pattern) each restart may climb one more step.
constexpr int kRestarts = 2;

std::string g_method(20, ' ');

// An integral of the pattern that does not settle: the search is refused.
struct NoConvergence {};
// A search that met no tensor scoring better than its start value: there is
// no fit to store.
struct NoFit {};

void integrate(ori_math::RealFn f, double a, double b, double& s) {
  if (!ori_math::qromo_converged(f, a, b, s, ori_math::midpnt)) throw NoConvergence{};
}

// The support of the pattern of (Da, R): its two outer principal values.
void support(double da, double r, double& lo, double& hi) {
  const double e = -da * (1.0 + 1.5 * r);
  lo = da > 0.0 ? e : 2.0 * da;
  hi = da > 0.0 ? 2.0 * da : e;
}

// Integrals of the pattern, alone or times the Gaussian of the broadening,
// over a piece (a, b) whose ends may hold the logarithmic peak or a kink:
// the midpoint rule in t over (-kDeEnd, kDeEnd) after the double-exponential
// substitution x = (a + b)/2 + (b - a)/2 tanh(pi/2 sinh t). Its weight
// vanishes so fast towards both ends that the sums converge exponentially,
// each stage (three times the points) roughly cubing the error, where the
// Romberg extrapolation on (a, b) itself settles only after many stages on
// a peak at an end, or stops at a poor estimate. A sum is taken when it
// differs from the stage before by at most kDeEps of itself, or, from the
// fifth stage (81 points) on, where the error cubes from stage to stage, by
// at most kDeCubed: its own error is then far below 1e-7 of it. The tails beyond
// kDeEnd weigh less than 1e-12 of the piece.
constexpr double kDeEnd = 3.0, kDeEps = 1e-7, kDeCubed = 1e-3;
constexpr int kDeCubing = 5, kDeStages = 10;

// The pieces of the support between its ends, held ends and peak, with the
// points of the substitution in the order the midpoint stages take them,
// and there the pattern times the weight of the substitution: the pattern
// is evaluated once per point and trial tensor, however many couplings are
// broadened over the same piece.
struct Piece {
  double a = 0.0, b = 0.0;
  std::vector<double> x, pw;
};
struct Pieces {
  double da = 1e20, r = 1e20, s = 1e20;
  std::vector<double> cut;  // ascending, lo to hi
  std::vector<Piece> piece;  // piece k between cut k and k + 1
} g_pieces;

// The cuts of the current (dx, rx, sigma); the points are computed anew
// when the tensor or the width changes.
Pieces& current_pieces() {
  Pieces& c = g_pieces;
  if (c.da == dx && c.r == rx && c.s == sigma) return c;
  c.da = dx, c.r = rx, c.s = sigma;
  double lo, hi;
  support(dx, rx, lo, hi);
  c.cut = {lo, hi};
  for (const double f : {-dx * (1.0 - 1.5 * rx), lo + sigma, hi - sigma})
    if (f > lo && f < hi) c.cut.push_back(f);
  std::sort(c.cut.begin(), c.cut.end());
  c.cut.erase(std::unique(c.cut.begin(), c.cut.end()), c.cut.end());
  c.piece.assign(c.cut.size() - 1, Piece{});
  for (std::size_t k = 0; k + 1 < c.cut.size(); ++k) c.piece[k].a = c.cut[k], c.piece[k].b = c.cut[k + 1];
  return c;
}

// The point of the substitution on (a, b) at t, as abscissa and weight; the
// weight is 0 where the abscissa rounds to an end.
void depoint(double a, double b, double t, double& x, double& w) {
  const double u = 0.5 * kPi * std::sinh(t);
  const double q = std::exp(-2.0 * std::fabs(u)), e = q / (1.0 + q);
  // The offset from the nearer end keeps its precision there.
  x = t < 0.0 ? a + (b - a) * e : b - (b - a) * e;
  w = x > a && x < b ? (b - a) * kPi * std::cosh(t) * e * (1.0 - e) : 0.0;
}

// Integral over the piece p, or over (a, b) when p is null, of the pattern
// times the Gaussian at d_val (gauss) or alone.
double deintegral(Piece* p, double a, double b, bool gauss) {
  std::size_t k = 0;
  const auto g = [&](double t) {
    double x, pw;
    if (p && k < p->x.size()) {
      x = p->x[k], pw = p->pw[k];
    } else {
      double w;
      depoint(a, b, t, x, w);
      pw = w > 0.0 ? w * powpat(x) : 0.0;
      if (p) p->x.push_back(x), p->pw.push_back(pw);
    }
    ++k;
    if (!gauss) return pw;
    const double z = (d_val - x) / sigma;
    return fac * std::exp(-0.5 * z * z) * pw;
  };
  double s = 0.0, last = 0.0;
  for (int n = 1; n <= kDeStages; ++n) {
    ori_math::midpnt(g, -kDeEnd, kDeEnd, s, n);
    const double diff = std::fabs(s - last);
    if (n >= 3 && (diff <= kDeEps * std::fabs(s) || (n >= kDeCubing && diff <= kDeCubed * std::fabs(s)))) return s;
    last = s;
  }
  throw NoConvergence{};
}

// Integral over (a, b), inside the support, of the pattern times the Gaussian
// at d_val (gauss) or alone, in pieces between the cuts, so that no piece
// holds a peak or kink inside; whole pieces share their points.
double patint(double a, double b, bool gauss) {
  Pieces& c = current_pieces();
  double s = 0.0;
  for (std::size_t k = 0; k + 1 < c.cut.size(); ++k) {
    double l = std::max(a, c.cut[k]), h = std::min(b, c.cut[k + 1]);
    if (!(h > l)) continue;
    // A broadening range (5 widths either side) that covers at least half of
    // a piece takes the whole piece, whose pattern values every coupling
    // shares: beyond the range the Gaussian is below 4e-6 of its peak, and
    // the piece is at most twice the part of it in the range, so the score
    // changes by far less than its accuracy, while the pattern (an elliptic
    // integral per point) is not evaluated anew for each coupling, which
    // made a fit at wide tolerances several times slower than at narrow.
    if (gauss && 2.0 * (h - l) >= c.cut[k + 1] - c.cut[k]) l = c.cut[k], h = c.cut[k + 1];
    const bool whole = l == c.cut[k] && h == c.cut[k + 1];
    s += deintegral(whole ? &c.piece[k] : nullptr, l, h, gauss);
  }
  return s;
}

// Whether the broadening integrand is smooth over (a, b): no end of the
// support, no held end and not the peak of the pattern inside.
bool smooth(double a, double b) {
  const Pieces& c = current_pieces();
  if (a < c.cut.front() || b > c.cut.back()) return false;
  for (const double f : c.cut)
    if (f > a && f < b) return false;
  return true;
}

// Whether (a, b) covers at least half of a piece it meets: patint then
// takes the whole piece, with the pattern values it shares.
bool wide(double a, double b) {
  const Pieces& c = current_pieces();
  for (std::size_t k = 0; k + 1 < c.cut.size(); ++k) {
    const double l = std::max(a, c.cut[k]), h = std::min(b, c.cut[k + 1]);
    if (h > l && 2.0 * (h - l) >= c.cut[k + 1] - c.cut[k]) return true;
  }
  return false;
}

// The pattern's integral for the current (dx, rx), computed once per trial.
void normalise() {
  if (dx == dxsav && rx == rxsav) return;
  dxsav = dx, rxsav = rx;
  double lo, hi;
  support(dx, rx, lo, hi);
  ++nintegrals;
  aa = patint(lo, hi, false);
}

// Score of the trial (da, r) over the RDCs in ori_indexes: the sum of the
// log densities of the couplings it can explain.
double score(double da, double r) {
  const auto& o = ori_data;
  static double lastda = 1e20, lastr = 1e20;
  if (da != lastda || r != lastr) ++nchanged;
  lastda = da, lastr = r;
  dx = da, rx = r;
  ++ntrials;
  double s = 0.0;
  for (int k = 1; k <= ori_indexes.extent(); ++k) {
    const double d = o.rdc_in(ori_indexes(k)).norm_value;
    if (std::fabs(d) > 2.0 * std::fabs(da) + sigma) continue;
    if (da > 0.0 ? d < -(da * (1.0 + 1.5 * r) + sigma) : d > sigma - da * (1.0 + 1.5 * r)) continue;
    s += std::log(powcon(d));
  }
  return s;
}

// ori_indexes := the RDCs of orientation io in record order; false when none.
bool select(int io) {
  const auto& o = ori_data;
  int n = 0;
  for (int i = 1; i <= o.n_rdc; ++i) n += o.rdc_in(i).iori == io;
  try {
    ori_indexes.alloc(n);
  } catch (const std::bad_alloc&) {
    aloerr("ori_histogram", __LINE__);
  }
  for (int i = 1, k = 0; i <= o.n_rdc; ++i)
    if (o.rdc_in(i).iori == io) ori_indexes(++k) = i;
  return n > 0;
}

// Width and Gaussian normalisation of the selected RDCs; a mean tolerance
// that is not positive gives no width of its own.
void broadening() {
  sigma = getsigma();
  if (!(sigma > 0.0)) sigma = kNoToleranceWidth / ori_data.hn_max;
  fac = 1.0 / std::sqrt(2.0 * kPi * sigma * sigma);
  // A width whose square overflows gives every coupling the density 0:
  // every trial scores minus infinity, and no tensor explains the list.
  if (!(fac > 0.0) || !std::isfinite(fac)) throw NoFit{};
}

// The fitted (Da, R) of one orientation.
struct Fitted {
  double axial, rhombic;
};

// Most axial steps of the grid over the RDCs in ori_indexes for the 0.1 Hz
// step (normalised): twice the steps of the second largest coupling's Da,
// between kMinGridSteps and kGridSteps.
int grid_steps(double step) {
  double first = 0.0, second = 0.0;
  for (int k = 1; k <= ori_indexes.extent(); ++k) {
    const double v = std::fabs(ori_data.rdc_in(ori_indexes(k)).norm_value);
    if (v > first)
      second = first, first = v;
    else if (v > second)
      second = v;
  }
  const double spread = 2.0 * (1.4 - 0.6) * 0.5 * second / step + 1.0;
  return static_cast<int>(std::clamp(spread, double(kMinGridSteps), double(kGridSteps)));
}

Fitted grid_orientation(int io) {
  const auto& o = ori_data;
  double da, rh;
  getmindxrx(da, rh);
  const double sg = da < 0.0 ? -1.0 : 1.0;
  double step = 0.1 / o.hn_max;
  const double steps = (1.4 - 0.6) * da / step * sg;
  const int most = grid_steps(step);
  int n = steps > 0.0 ? static_cast<int>(std::min(steps, double(most))) : 0;
  if (steps > most) {
    step = (1.4 - 0.6) * std::fabs(da) / most;
    wrnmsg("Grid search of orientation " + intp(io) + ": axial step widened to " + realp(step * o.hn_max, 4) +
           " Hz, " + intp(most) + " steps.");
  }
  broadening();
  double best = -9999999.0, bestda = -1.0, bestrh = -1.0;
  for (int i = 0; i <= 66; ++i) {
    const double r = 0.01 * i;
    for (int k = 0; k <= n; ++k) {
      const double m = 0.6 * std::fabs(da) + k * step;
      for (const double trial : {m, -m}) {
        const double s = score(trial, r);
        if (s > best) best = s, bestda = trial, bestrh = r;
      }
    }
  }
  if (!(best > -9999999.0)) throw NoFit{};
  return {bestda, bestrh};
}

// Absolute accuracy of a value y = 1/S of the simplex's objective: the
// score S is good to kLogAccuracy per coupling.
double objective_accuracy(double y) { return kLogAccuracy * ori_indexes.extent() * y * y; }

// The values of the simplex p (vertices (R, Da) as rows of a 3 x 2 matrix
// held by columns) in y.
void simplex_values(const double* p, double* y) {
  for (int v = 0; v < 3; ++v) {
    const double q[2] = {p[v], p[v + 3]};
    y[v] = getsum(q);
  }
}

// Simplex search from the start simplex p for the start value d0. Vertices
// whose values agree within the objective's accuracy may still straddle a
// ridge, so the search starts again from a small simplex at its best vertex
// while that gains more than the accuracy, kRestarts times at most.
// Evaluations are counted in evals (from 0); false when they reached the
// simplex's limit (no restart follows then).
bool simplex_search(double* p, double* y, double d0, long& evals) {
  simplex_values(p, y);
  double endp[6], endy[3];  // the simplex the search ended on before a restart
  for (int round = 0;; ++round) {
    const double before = y[0];
    int iter = 0;
    ori_math::amoeba(p, y, 3, 2, 2, 1e-15, getsum, iter, objective_accuracy);
    evals += iter;
    if (evals >= ori_math::kAmoebaLimit) return false;
    if (round > 0 && !(before - y[0] > 2.0 * objective_accuracy(y[0]))) {
      // A restart that gains nothing leaves the search where it ended.
      std::copy(endp, endp + 6, p), std::copy(endy, endy + 3, y);
      return true;
    }
    if (round == kRestarts) return true;
    std::copy(p, p + 6, endp), std::copy(y, y + 3, endy);
    // The score is flat beyond the ends of R, where it is evaluated at the
    // end: the new simplex starts there, reaching inwards.
    p[0] = std::clamp(p[0], 0.0, kRhTop);
    p[1] = p[0] + (p[0] < 0.5 * kRhTop ? kRestartR : -kRestartR), p[2] = p[0];
    p[4] = p[3], p[5] = p[3] + kRestartDa * d0;
    simplex_values(p, y);
  }
}

Fitted simplex_orientation(int io) {
  double da, rh;
  getmindxrx(da, rh);
  broadening();
  double best = 9999999.0, bestda = -1.0, bestrh = -1.0;
  bool limited = false;
  long evals = 0;
  for (const double d0 : {da, -da}) {
    double p[6] = {0.0, rh, kRhTop, kLow * d0, d0, kHigh * d0};
    double y[3];
    long e = 0;
    limited = !simplex_search(p, y, d0, e) || limited;
    evals += e;
    // A search whose vertices all score minus infinity (1/S = 0: some
    // coupling the tensor cannot explain at all, at every vertex) found no
    // tensor; it is no candidate, as such a point is none in the grid.
    if (y[0] == 0.0 && y[1] == 0.0 && y[2] == 0.0) continue;
    const double ym = (y[0] + y[1] + y[2]) / 3.0;
    if (ym < best) {
      best = ym;
      bestda = (p[3] + p[4] + p[5]) / 3.0;
      bestrh = (p[0] + p[1] + p[2]) / 3.0;
    }
  }
  if (!(best < 9999999.0) || !std::isfinite(bestda) || !std::isfinite(bestrh)) throw NoFit{};
  if (limited)
    wrnmsg("Downhill simplex of orientation " + intp(io) + " stopped at its limit of " +
           intp(ori_math::kAmoebaLimit) + " evaluations.");
  putlin(4, "Downhill simplex of orientation " + intp(io) + ": " + intp(int(evals)) + " evaluations.");
  double r = std::max(0.0, bestrh);
  if (r > kRhMax) r = 0.666666;
  return {bestda, r};
}

// Runs one search over every orientation that has RDCs; an orientation
// without any keeps its components. The results are stored when every
// orientation is fitted; an integral that does not settle, or a search that
// finds no tensor, refuses the fit (false, error given) with every tensor
// unchanged.
template <class F>
bool each_orientation(F fit, const std::string& method) {
  auto& o = ori_data;
  std::vector<std::pair<int, Fitted>> fitted;
  for (int io = 1; io <= o.rdc_ori.extent(); ++io) {
    try {
      if (select(io)) fitted.emplace_back(io, fit(io));
    } catch (const NoConvergence&) {
      ori_indexes.release();
      // The cache may hold an estimate that did not settle.
      dxsav = rxsav = 1e20;
      errmsg(method + " refused: an integral of the powder pattern of orientation " + intp(io) +
             " does not converge.");
      return false;
    } catch (const NoFit&) {
      ori_indexes.release();
      errmsg(method + " refused: no tensor explains the couplings of orientation " + intp(io) + ".");
      return false;
    }
    ori_indexes.release();
  }
  for (const auto& [io, f] : fitted) o.rdc_ori(io).axial = f.axial, o.rdc_ori(io).rhombic = f.rhombic;
  return true;
}

// Whether every orientation can be fitted, checked before anything changes:
// the widths and estimates are in units of a positive hn_max, and couplings
// that are all zero give no axial estimate, hence a pattern of no extent.
bool fittable(const std::string& method) {
  const auto& o = ori_data;
  if (o.hn_max <= 0.0) {
    errmsg(method + " needs a positive maximal N-H coupling.");
    return false;
  }
  // Couplings and tolerances beyond the reals give no pattern to integrate.
  for (int i = 1; i <= o.n_rdc; ++i) {
    const rdc_record& r = o.rdc_in(i);
    if (r.iori >= 1 && r.iori <= o.rdc_ori.extent() && (!std::isfinite(r.norm_value) || !std::isfinite(r.tolerance))) {
      errmsg("The coupling or tolerance of RDC no " + intp(i) + " is not finite.");
      return false;
    }
    // No alignment gives a coupling beyond the maximal coupling of its
    // dipole type (the whole dipolar coupling): such a value is a wrong
    // entry, and it would set the scale of the whole search.
    if (r.iori >= 1 && r.iori <= o.rdc_ori.extent() && std::fabs(r.norm_value) > 1.0) {
      errmsg("The coupling of RDC no " + intp(i) + ", " + reale(r.value, 0, 4) +
             " Hz, exceeds the largest coupling of its type, " + realp(std::fabs(r.value / r.norm_value), 1) +
             " Hz.");
      return false;
    }
  }
  for (int io = 1; io <= o.rdc_ori.extent(); ++io) {
    double da = 0.0, rh;
    const bool some = select(io);
    if (some) getmindxrx(da, rh);
    ori_indexes.release();
    if (some && da == 0.0) {
      errmsg("All dipolar couplings of orientation " + intp(io) + " are zero.");
      return false;
    }
  }
  return true;
}

}  // namespace

double getsigma() {
  const auto& o = ori_data;
  double sum = 0.0;
  for (int k = 1; k <= ori_indexes.extent(); ++k) sum += o.rdc_in(ori_indexes(k)).tolerance;
  return sum / static_cast<double>(static_cast<float>(ori_indexes.extent())) / o.hn_max;
}

void getmindxrx(double& da, double& rh) {
  const auto& o = ori_data;
  double dmax = -99999.99, dmin = 99999.99;
  for (int k = 1; k <= ori_indexes.extent(); ++k) {
    const double v = o.rdc_in(ori_indexes(k)).norm_value * o.hn_max;
    dmax = std::max(dmax, v), dmin = std::min(dmin, v);
  }
  if (std::fabs(dmax) > std::fabs(dmin)) {
    da = 0.5 * dmax;
    rh = (dmin / -dmax - 0.5) * kFourThirds;
  } else {
    da = 0.5 * dmin;
    rh = (dmax / -dmin - 0.5) * kFourThirds;
  }
  da /= o.hn_max;
}

double powpat(double d) {
  ++npatterns;
  const double da = dx, r = rx, s = sigma;
  const double edge = 2.0 * std::fabs(da) - s;
  if (std::fabs(d) > edge) d = std::copysign(edge, d);
  if (da >= 0.0)
    d = std::max(d, s - da * (1.0 + 1.5 * r));
  else
    d = std::min(d, -da * (1.0 + 1.5 * r) - s);
  const double x = d / da, p = 3.0 * r / (3.0 + 1.5 * r), t = (1.0 + 1.5 * r + x) / (3.0 + 1.5 * r);
  const double a = (1.0 - t) * p, b = (1.0 - p) * t;
  double num = a, den = b;
  if (p > t) num = b, den = a;
  if (den == 0.0) den = 1e-10;
  return 4.0 / std::sqrt(den) * ori_math::ellf(kPi / 2.0, num / den);
}

double powgas(double d) {
  double lo, hi;
  support(dx, rx, lo, hi);
  if (d < lo || d > hi) return 0.0;
  const double z = (d_val - d) / sigma;
  return fac * std::exp(-0.5 * z * z) * powpat(d);
}

double powcon(double d) {
  d_val = d;
  double lo, hi;
  support(dx, rx, lo, hi);
  // A tensor of no extent: the pattern is a point at 0, broadened to the
  // Gaussian itself.
  const double gauss = fac * std::exp(-0.5 * (d / sigma) * (d / sigma));
  if (!(hi > lo)) return gauss;
  normalise();
  // The broadening integrand vanishes outside the support and has a
  // logarithmic peak and two kinks inside it: a range that holds none of
  // them is integrated whole; any other range only where it meets the
  // support, in pieces between them. (A pattern narrower than the range
  // would otherwise be a narrow box in a wide range, which the open Romberg
  // rule resolves only after very many stages, or never.)
  const double a = d - 5.0 * sigma, b = d + 5.0 * sigma;
  double s = 0.0;
  if (smooth(a, b) && !wide(a, b)) {
    integrate(powgas, a, b, s);
  } else {
    s = patint(a, b, true);
  }
  // A pattern so narrow that its integrals underflow is the point of a
  // tensor of no extent for the broadening.
  if (!(aa > 0.0) || !std::isfinite(s / aa)) return gauss;
  return s / aa;
}

double getsum(const double* p) {
  // A vertex driven beyond the reals scores worst.
  if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return std::numeric_limits<double>::infinity();
  rx = std::max(0.0, p[0]);
  if (rx > kRhMax) rx = kRhTop;
  dx = p[1];
  if (ori_indexes.extent() == 0) return std::numeric_limits<double>::infinity();
  return 1.0 / score(dx, rx);
}

void fit_dxrx_grid() {
  if (!fittable("Grid search") || !each_orientation(grid_orientation, "Grid search")) return;
  printfit(2);
}

void fit_dxrx_ameba() {
  if (!fittable("Downhill simplex") || !each_orientation(simplex_orientation, "Downhill simplex")) return;
  printfit(1);
}

void printfit(int method) {
  const auto& o = ori_data;
  if (method == 1) g_method = "downhill simplex";
  if (method == 2) g_method = "grid search";
  if (method == 1 || method == 2) g_method.resize(20, ' ');
  putlin(2, "Fitted axial and rhombic components for RDCs from method " + strq(g_method));
  for (int i = 1; i <= o.rdc_ori.extent(); ++i) {
    putlin(2, "Axial component of orientation no " + intp(i) + ":  " + realf(o.rdc_ori(i).axial * o.hn_max, 12, 4));
    putlin(2, "Rhombic component of orientation no " + intp(i) + ":" + realf(o.rdc_ori(i).rhombic, 12, 4));
  }
}

}  // namespace ori_histogram
