// The target function: preparation of a series of evaluations (inifcn), the
// weighted sum of penalties (fcn) and its gradient over the torsion tree (grad).
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "analysis/sysfun.h"
#include "analysis/sysvars.h"
#include "mervol/messages.h"
#include "model/hooks.h"
#include "model/molecule.h"
#include "orientation/oriterms.h"
#include "structure/closure.h"
#include "structure/griddata.h"
#include "structure/target.h"

namespace {

// Prepares and evaluates the weighted penalty sum. inifcn sets up the pair lists, sizes the
// violation arrays and settles the swaps; after that fcn can be called repeatedly, generating
// coordinates where needed, letting violat fill the violation lists in telvadata and adding up
// their penalties. setswa, called from inifcn, itself calls fcn, so everything fcn reads must be
// ready before it.
constexpr double kNoKarplus = double(0.0001f);
TargetHook g_targethook = nullptr;

template <class T>
void resize(DArr<T>& a, int n) {
  a.release();
  try {
    a.alloc(std::max(n, 1));
  } catch (const std::bad_alloc&) {
    telvadata.im = 1;
    aloerr("setlev", __LINE__);
  }
}

void karplus() {
  const auto& d = telvadata;
  int n = 0;
  // With all three coefficients near 0 the computed coupling hardly depends on the angle, so the
  // restraint adds a nearly constant penalty.
  for (int i = 1; i <= d.ncco; ++i)
    if (std::fabs(d.ckar(1, i)) < kNoKarplus && std::fabs(d.ckar(2, i)) < kNoKarplus &&
        std::fabs(d.ckar(3, i)) < kNoKarplus)
      ++n;
  if (n > 0) wrnmsg("No Karplus curve defined for " + plural(n, "coupling") + ".");
}

// Penalty of one violated distance-type item under the penalty form `mode`.
inline double term(int mode, bool steric, double v, double s, double q, double t, double b, double w,
                   double a, int p) {
  // s, q and t come from items in violat, which fills only what the mode needs. Mode 3 with a = 2,
  // v = 1.5, w = 1 has s = 1.25 and gives 0.5.
  switch (mode) {
    case 1:
    case 2:
      return steric ? powi(v, p) : w * v * v;
    case 3:
      return steric ? a * a / 2.0 * (s - 1.0) : a * a / 2.0 * w * (s - 1.0);
    case 4:
      return steric ? 2.0 * a * a * b * b * (s - 1.0) : 2.0 * a * a * w * b * b * (s - 1.0);
    default:
      // For small v this is close to w*v*v; for large v it grows only linearly, towards w*(a*|v| +
      // tfoffs).
      return steric ? powi(v, p) : w * v * v / (q * q) * (a * q + v * v * t / 2.0);
  }
}

}  // namespace

void inifcn(int mode) {
  auto& d = telvadata;
  d.nswa = d.nlvw = d.nfcn = 0;
  setlev();
  if (mode == 1) {
    if (d.nvdw > d.nlol) {
      saverefang();
      // setlvw picks pairs by their distance in the current structure, so the coordinates must be
      // generated first.
      gener();
      setlvw();
    }
  } else if (mode == 2) {
    alllvw();
  }
  // setswa returns at once when iswap is 0, so the identity map has to be set here.
  if (d.iswap == 0)
    for (int i = 1; i <= d.na; ++i) d.ias(i) = i;
  for (RArr* r : {&d.dviol, &d.dviopr, &d.faco, &d.gaco}) resize(*r, d.naco);
  resize(d.idviol, d.naco);
  for (RArr* r : {&d.cviol, &d.coscco, &d.sincco}) resize(*r, d.ncco);
  resize(d.icviol, d.ncco);
  karplus();
  // Modes 1 and 2 rebuild the swap lists; other modes reuse the existing ones. Both start from the
  // identity map and make at most 5 sweeps.
  setswa(mode >= 1 ? 5 : -5);
}

void fcn(double& f) {
  auto& d = telvadata;
  ++d.nfcn;
  // A swap test (jaswap above 0) changes only the atom map, so the coordinates stay as they are.
  if (!reusecoords(d.jaswap <= 0) && d.jaswap <= 0) gener();
  violat();
  const int* iv = d.iviol.data();
  const double *v = d.viol.data(), *s = d.sviol.data(), *q = d.qviol.data(), *t = d.tviol.data();
  const double *B = d.bound.data(), *W = d.weight.data();
  double a = d.tfasym;
  int p = d.nvpowr, m = d.modetf;
  double U = 0.0, L = 0.0, V = 0.0;
  for (int i = 0; i < d.jupl; ++i) {
    int k = iv[i] - 1;
    U += term(m, false, v[i], s[i], q[i], t[i], B[k], W[k], a, p);
  }
  for (int i = d.jupl; i < d.jlol; ++i) {
    int k = iv[i] - 1;
    L += term(m, false, v[i], s[i], q[i], t[i], B[k], W[k], a, p);
  }
  // The weight passed is 0 because the steric branches of term ignore it; wvdw scales the whole
  // sum below.
  for (int i = d.jlol; i < d.jvdw; ++i) V += term(m, true, v[i], s[i], q[i], t[i], B[iv[i] - 1], 0.0, a, p);
  double A = 0.0, C = 0.0, I = 0.0, S = 0.0;
  for (int g = 1; g <= d.jaco; ++g) A += d.faco(g);
  for (int i = 1; i <= d.jcco; ++i) C += d.cviol(i) * d.cviol(i) * d.weicco(d.icviol(i));
  double R1 = ori_viol::calcvapviolsum();
  double R2 = ori_viol::calcvtpviolsum();
  double P = ori_viol::calcpcsviolsum();
  if (d.nide > 0)
    for (int i = 1; i <= d.jide; ++i) I += d.diviol(i) * d.diviol(i);
  if (d.nsyd > 0)
    for (int i = 1; i <= d.jsyd; ++i) S += d.syviol(i) * d.syviol(i);
  // The ring closures and links of a structure the program builds from its
  // torsion angles; a rigid structure keeps the rings its file gave, and a
  // swap test sums only the restraints of one pair, which hold none of them.
  double H = d.jaswap <= 0 && d.i0styp <= 1 ? clsfcn() : 0.0;
  f = d.wupl * U + d.wlol * L + d.wvdw * V + d.waco * A + R1 + d.wcco * C + R2 + P + d.wide * I + d.wsyd * S + H;
  if (g_targethook) g_targethook(f);
  d.tf = f;
}

TargetHook set_target_hook(TargetHook hook) {
  TargetHook old = g_targethook;
  g_targethook = hook;
  return old;
}

namespace {

bool tfcalc(double& value) {
  if (telvadata.nr <= 0) return false;
  inifcn(1);
  fcn(value);
  return true;
}

}  // namespace

void regtarget() {
  modelhooks().setsvw = setsvw;
  modelhooks().griini = griini;
  register_setlev(setlev);
  register_tfcalc(tfcalc);
  reganahooks();
}
