// The command minimize: conjugate-gradient runs on the free torsion angles of
// the current structure, continued with fresh steric pairs while they help,
// and one summary line.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "model/telvadata.h"
#include "orientation/orischedule.h"
#include "structure/keepfinite.h"
#include "structure/closure.h"
#include "structure/minimize.h"
#include "structure/target.h"
#include "model/quantities.h"
#include "structure/rigid.h"

namespace {

const char* const kStopWord[] = {"gradtl", "maxit", "nostep", "linmin", "uphill", "const", "flat", "skip", "stuck"};

double norm(const std::vector<double>& g, int n) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += g[std::size_t(i)] * g[std::size_t(i)];
  return std::sqrt(s);
}

// True when f and the n entries of x and g are finite numbers.
bool finite(double f, const double* x, const double* g, int n) {
  // v * 0 is 0 for every finite v and NaN otherwise.
  double z = f * 0.0;
  for (int i = 0; i < n; ++i) z += x[i] * 0.0 + g[i] * 0.0;
  return z == 0.0;
}

// The evaluation at which the target function, the angles or the gradient
// first were not finite; 0 while they were.
int g_nonfinite = 0;

// The target function as the minimiser's evaluator, ending the run at the
// first evaluation that is not finite.
void finitegrd(int& mode, int n, const double* x, double& f, double* g) {
  fungrd(mode, n, x, f, g);
  if (finite(f, x, g, n)) return;
  g_nonfinite = telvadata.nfcn;
  mode = -1;
}

}  // namespace

std::string minval(double v) {
  if (v == 0.0) return "      0";
  if (v < double(0.1f) || v > double(999.99f)) {
    if (v < 1e-9) return "      <";
    // fmte writes a two-digit exponent ("1.2E+03"); the field has room for one.
    std::string s = textio::fmte(v, 12, 1);
    s.erase(0, s.find_first_not_of(' '));
    if (s.size() != 7 || s[3] != 'E') return s;  // a three-digit exponent
    // A two-digit exponent keeps its digits and fills the field.
    return s[5] == '0' ? " " + s.erase(5, 1) : s;
  }
  return textio::fmtf(v, 7, 2);
}

void minim(Words& par, int& count, int) {
  auto& d = telvadata;
  if (d.i0styp > 1) {
    errmsg("No minimization for rigid structure.");
    tell_rigid_remedy();
    return;
  }
  const int oldlevel = d.level;
  d.minrep = 2;
  params(par, count,
         "steps=" + quantity::optionint(quantity::kSteps) + "=100 level=@i=0 flat=0<@i<=" +
             std::to_string(static_cast<long long>(quantity::range(quantity::kSteps).hi)) +
             "=100 angdev=0.0<@r=10.0 vdwupdate=0<@i=100");
  if (haverr()) return;
  const int steps = iparam("steps");
  if (havpar("level")) d.level = iparam("level");
  const int flat = iparam("flat");
  d.ddev = rparam("angdev") / 57.29577951308232;
  d.nvrep = iparam("vdwupdate");
  // Held rings and links make the steps move whole stretches of the chain
  // by many small angle changes, which angdev does not see: without a
  // vdwupdate of the user's the steric pairs are then rebuilt more often,
  // lest the run end in clashes its stale list did not hold.
  if (d.ncls > 0 && !havpar("vdwupdate")) d.nvrep = std::min(d.nvrep, kClsVdwUpdate);
  const KeptStructure kept;

  const int n = d.ndfree;
  std::vector<double> x(std::size_t(std::max(d.nd, 1)), 0.0), g(x.size(), 0.0);
  for (int k = 1; k <= n; ++k) x[std::size_t(k - 1)] = d.dval(k);
  // Without a steric section no rebuild sets nvfcn; start it at 0 so that
  // the final evaluation below always puts the best point into dval.
  d.nvfcn = 0;
  ori_schedule::minimize_weights();
  ori_schedule::warn_inert_tensor(false);
  ori_schedule::warn_inert_angles(false);
  ori_schedule::warn_inert_pcs(false);
  inifcn(1);
  double f = 0.0;
  fcn(f);
  grad(g.data());
  const double f0 = f;
  double gnorm = norm(g, n);
  int mode = 1;
  // A start that is not finite leaves nothing to minimise: the structure
  // the command started from is kept below.
  g_nonfinite = finite(f, x.data(), g.data(), n) ? 0 : d.nfcn;
  if (steps > 1 && g_nonfinite == 0) {
    double prev = 0.0, expect = 1e10;
    int stuck = 0;
    for (;;) {
      int limit;
      if (d.nfcn == 1) {
        limit = steps - 1;
      } else {
        limit = steps - d.nfcn - 1;
        d.nvfcn = -d.nvrep;  // the run's first steric-list check rebuilds
      }
      expect = std::min(prev > f ? prev - f : expect, double(0.2f) * f);
      bool restart = d.nfcn > 1;
      int before = d.nfcn;
      double fb = f;
      cgmin(n, x.data(), g.data(), f, limit, expect, flat, restart, mode, finitegrd);
      prev = fb;
      if (d.nfcn >= steps - 1 || (mode != 2 && mode != 3 && mode != 4)) break;
      if (f < prev) {
        stuck = 0;
        continue;
      }
      if (before + 1 >= d.nvfcn) break;  // no rebuild within the run: fresh pairs would not help
      if (stuck > 2) {
        mode = 8;
        break;
      }
      ++stuck;
    }
    gnorm = norm(g, n);
    // A run ended by a value that is not finite stops with the word of its
    // own, "skip": the best finite point is taken below.
    if (mode < 0 && g_nonfinite > 0) mode = 7;
    if (mode < 0 || mode > 8) fatmsg("Illegal stop mode");
  }
  const int nonfinite = g_nonfinite;
  if (d.nfcn > d.nvfcn || nonfinite > 0) {
    setdva(x.data());
    updvdw(0);
    fcn(f);
    grad(g.data());
    gnorm = norm(g, n);
  }
  // Counts of large restraint and steric lists fill or outgrow their
  // columns; addcol keeps them apart.
  std::string line(1, ' ');
  for (auto [v, w] : {std::pair{d.level, 3}, {d.nupl, 5}, {d.jupl, 4}, {d.nlol - d.nupl, 5}, {d.jlol - d.jupl, 4},
                      {d.nvdw - d.nlol, 6}, {d.jvdw - d.jlol, 5}, {d.naco, 4}, {d.jaco, 4}})
    textio::addcol(line, textio::fmtiw(v, w));
  for (double v : {f0, f, gnorm}) textio::addcol(line, minval(v));
  textio::addcol(line, textio::fmtiw(d.nlvw, 4));
  textio::addcol(line, textio::fmtiw(d.nfcn, 5));
  line += ' ';
  line += kStopWord[mode];
  putlin(3, line);
  if (std::isfinite(f)) clsreport(true);
  if (!kept.restore_unless_finite(f, "Minimization") && nonfinite > 0)
    errmsg(nonfinite == 1 ? std::string("Minimization reached a value that is not finite: the structure it started "
                                        "from is kept.")
                          : "Minimization reached a value that is not finite after " +
                                plural(nonfinite - 1, "finite step") + ": the best finite structure is kept.");
  d.level = oldlevel;
}
