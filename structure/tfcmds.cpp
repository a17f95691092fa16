// The commands `gradient` (analytic gradient against forward differences of
// the target function) and `randomize` (random start structure).
#include <algorithm>
#include <cmath>
#include <vector>

#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/numutil.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/vardata.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "orientation/oriterms.h"
#include "structure/target.h"
#include "structure/rigid.h"

namespace {

double dv(int k) { return telvadata.dval(k); }

}  // namespace

void chkgrd(Words& par, int& count, int) {
  auto& d = telvadata;
  if (d.i0styp > 1) {
    errmsg("No gradient check for rigid structure.");
    tell_rigid_remedy();
    return;
  }
  params(par, count, "step=@r=0.000001 cutoff=@r=-1.0");
  if (haverr()) return;
  double step = rparam("step"), cutoff = rparam("cutoff");
  // A check only: the current structure (coordinates as held, not as the
  // evaluations generate them, atom map, target value) is given back whole.
  const KeepCurrent keep;
  ori_data.max_oriw = 1;
  std::vector<double> saved(std::size_t(std::max(d.nd, 0)));
  for (int k = 1; k <= d.nd; ++k) saved[k - 1] = dv(k);
  auto restore = [&] {
    for (int k = 1; k <= d.nd; ++k) d.dval(k) = saved[k - 1];
  };
  double f0 = 0.0, f1 = 0.0;
  inifcn(1);
  fcn(f0);
  std::vector<double> g(std::size_t(std::max(d.nd, 1)), 0.0);
  grad(g.data());
  const double hs[3] = {double(0.1f) * step, step, 10.0 * step};
  int nfree = d.ndfree;
  for (int i = 1; i <= nfree; ++i) {
    double q[3], dev = 0.0;
    for (int j = 0; j < 3; ++j) {
      restore();
      d.dval(i) += hs[j];
      fcn(f1);
      q[j] = (f1 - f0) / hs[j];
      dev = std::max(dev, std::fabs(g[i - 1] - q[j]));
    }
    if (!(dev >= cutoff)) continue;
    // Gradients of a target function in the billions keep their digits.
    std::string line = textio::fmta(ddescr(i), 14);
    textio::addcol(line, textio::fmtfw(g[i - 1], 12, 4));
    for (int j = 0; j < 3; ++j) {
      textio::addcol(line, textio::fmtfw(q[j], 12, 4));
      textio::addcol(line, textio::fmtfw(g[i - 1] - q[j], 12, 4));
    }
    putlin(2, strp(line));
  }
  // Leave the current structure as it was: coordinates and violation lists
  // of the undisplaced angles, not of the last difference quotient.
  restore();
  fcn(f0);
  ori_data.max_oriw = 0;
}

void ranstr(Words& par, int& count, int) {
  auto& d = telvadata;
  params(par, count, "seed=@i=3771");
  if (haverr()) return;
  int s = seedabs(havpar("seed") ? iparam("seed") : d.iseed);
  d.iseed = -s;
  d.dval(0) = 1.0;
  for (int k = -6; k <= -1; ++k) d.dval(k) = 0.0;
  for (int k = 1; k <= d.ndfree; ++k) d.dval(k) = 6.283185307179586 * ran1(d.iseed) - 3.141592653589793;
  // Rings closed within a residue start closed.
  closerings();
  d.i0styp = 1;
  gener();
  d.tf = 0.0;
  marktfunknown();
  impi("seed", {d.iseed}, 1);
  putlin(2, "Random structure generated with seed " + intp(s) + ".");
}
