// The command `md`: torsion-angle dynamics of the current structure with a
// leap-frog integrator of variable step length, weak coupling of the kinetic
// energy, step redo on energy jumps, swap tests and a progress table.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "files/textio.h"
#include "mervol/expr_array.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "model/arraykey.h"
#include "structure/closure.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "model/quantities.h"
#include "model/telvadata.h"
#include "orientation/oridata.h"
#include "orientation/orischedule.h"
#include "structure/keepfinite.h"
#include "mervol/linsolve.h"
#include "structure/mdkern.h"
#include "structure/moldyn.h"
#include "structure/target.h"
#include "structure/rigid.h"

namespace {

constexpr double kDeg = 57.29577951308232;
constexpr double kTiny = double(1e-20f);
constexpr double kRedo = double(0.1f);
constexpr double kMaxGrow = double(1.025f);

// State kept from one `md` command to the next (for `continue`).
struct MdRun {
  bool exists = false;
  int nf = 0;                // ndfree of the arrays
  std::vector<double> dvel;  // 3 columns of -6..ndfree
  std::vector<double> grd;
  int i1 = 1, i2 = 2;
  double dtp = 0.0, tinit = 0.0, ep = 0.0, tau = 0.0;
  int nprint = 0;
  bool exact = false;
  double eref1 = 0.0, sref1 = 0.0;
  std::string str;
  double a[6] = {};
  // Keys of the free torsions and of the target function's inputs at the end
  // of the last command, to tell what changed before a continuation.
  std::uint64_t shape = 0, inputs = 0;
  double* col(int c) { return dvel.data() + std::size_t(c - 1) * std::size_t(nf + 7); }
};
MdRun run;

// Working vectors of one command (sized once, never per step).
struct Work {
  std::vector<double> acc, acc4, dsave, vsave, q;
  std::vector<double> eref, sacc, etot, ekr;
};

int len() { return telvadata.ndfree + 7; }

// Keys over the values that a continuation depends on.
using Key = ArrayKey;

// The mechanical system: the atoms, the tree of free torsions and the masses
// of its units. The velocities, the kinetic energy and the per-unit storage
// of the kernels belong to it; when it changed no continuation is meaningful.
std::uint64_t shapekey() {
  const auto& d = telvadata;
  Key k;
  k.add(d.na), k.add(d.nd), k.add(d.ndfree);
  k.add(d.iael, long(d.iael.size()));
  for (int t = 1; t <= d.ndfree && t <= d.ida.ubound(2); ++t)
    for (int j = 1; j <= 4; ++j) k.add(d.ida(j, t));
  for (int t = 1; t <= d.ndfree && t <= d.iprev.ubound(); ++t) k.add(d.iprev(t));
  // Only what the kernels read of each mass model: cluster masses leave the
  // inertia tensors and mass moments of per-atom masses behind unread.
  k.add(d.masmod);
  if (d.masmod == 1) {
    k.add(d.tinert, long(d.tinert.size())), k.add(d.com, long(d.com.size()));
  } else if (d.tinert.allocated()) {
    for (int u = d.tinert.lbound(2); u <= d.tinert.ubound(2); ++u) k.real(d.tinert(0, u)), k.real(d.tinert(1, u));
  }
  k.real(d.totmas);
  return k.h;
}

// The orientation records as the terms read them (not what they leave).
void orikey(Key& k) {
  const auto& o = ori_data;
  for (int r = 1; o.rdc_in.allocated() && r <= o.rdc_in.ubound(); ++r) {
    const rdc_record& x = o.rdc_in(r);
    k.add(x.iat(1)), k.add(x.iat(2)), k.add(x.iori), k.add(x.itype), k.add(x.selected);
    k.real(x.value), k.real(x.tolerance), k.real(x.weight), k.real(x.norm_value), k.real(x.norm_tol);
  }
  for (int r = 1; o.pcs_in.allocated() && r <= o.pcs_in.ubound(); ++r) {
    const pcs_record& x = o.pcs_in(r);
    k.add(x.iat), k.add(x.imetal), k.add(x.selected);
    k.real(x.value), k.real(x.tolerance), k.real(x.weight);
  }
}

// The settings of the target function: weights, penalty form, level, swap
// and expansion switches. fcn reads most of them at every evaluation, but the
// level lists, the steric section and the swap lists follow them only when
// they are prepared anew.
void settingkey(Key& k) {
  const auto& d = telvadata;
  for (double w : {d.wupl, d.wlol, d.wvdw, d.waco, d.wcco, d.wide, d.wsyd, d.wori, d.pcs_max_k1}) k.real(w);
  for (double v : {d.tfasym, d.tfoffs, d.viocap, d.corr14}) k.real(v);
  for (int v : {d.level, d.irvdw, d.modetf, d.nvpowr, d.iswap, d.iexpnd, d.ipseud, d.rdc_pot}) k.add(v);
}

// The steric atom set and its limits, from which the level list takes its
// special pairs and each rebuild its regular pairs.
void sterickey(Key& k) {
  const auto& d = telvadata;
  k.add(d.navdw), k.add(d.iavdw, d.navdw), k.real(d.vdwcut);
  const std::uint64_t limits = d.vdwlol.key();
  k.bytes(&limits, sizeof limits);
  k.add(d.nsvw), k.add(d.nsvw0), k.add(d.isvwa, 2L * d.nsvw), k.add(d.svw, d.nsvw);
}

// What the target function's working storage is sized and built from, and
// what its value depends on beyond the coordinates: the restraint lists and
// their selection, the orientation data, the settings, the steric atoms, the
// pair lists themselves (which the grid fragment rewrites in its own atom
// numbers) with their limits, and the torsion angles (the regular pairs are
// those close in the structure at hand).
std::uint64_t inputkey() {
  const auto& d = telvadata;
  const auto& o = ori_data;
  Key k;
  const long nd = d.ndco, na = d.naco, nc = d.ncco;
  k.add(d.ndco), k.add(d.indcap);
  k.add(d.idcoa, 2 * nd), k.add(d.dco, nd), k.add(d.indco, nd), k.add(d.weidco, nd), k.add(d.dcocap, nd);
  k.add(d.dcosel, nd);
  k.add(d.naco), k.add(d.nactyp);
  k.add(d.iacod, na), k.add(d.aco, 2 * na), k.add(d.inaco, na), k.add(d.acowid, na), k.add(d.weiaco, na);
  k.add(d.iactyp, na);
  k.add(d.ncco);
  k.add(d.iccoa, 2 * nc), k.add(d.cco, nc), k.add(d.tolcco, nc), k.add(d.weicco, nc), k.add(d.ckar, 3 * nc);
  k.add(d.nide), k.add(d.nsyd);
  k.add(int(o.rdc_in.allocated())), k.add(o.n_rdc), k.add(o.n_orientations), k.add(o.n_dtypes);
  k.add(o.n_oi_rdc), k.add(int(o.pcs_in.allocated())), k.add(o.n_pcs), k.add(o.n_metals);
  k.add(d.nupl), k.add(d.nlol), k.add(d.nvdw), k.add(d.nvdws);
  k.add(d.ia1, d.nvdw), k.add(d.ia2, d.nvdw), k.add(d.idco, d.nlol), k.add(d.bound, d.nvdw);
  k.add(int(d.dviol.size())), k.add(int(d.cviol.size()));
  orikey(k);
  settingkey(k);
  sterickey(k);
  for (int t = 1; t <= d.ndfree; ++t) k.real(d.dval(t));
  return k.h;
}

// Run fraction of step i (1-based); a one-step run has s = 0.
std::vector<double> fractions(int steps) {
  std::vector<double> s(std::size_t(std::max(steps, 0)), 0.0);
  for (int i = 1; i <= steps && steps > 1; ++i) s[i - 1] = double(float(i - 1) / float(steps - 1));
  return s;
}

bool evaluate(const std::string& expr, const char* what, std::vector<double>& v, quantity::Id q) {
  int flag = 0;
  if (!v.empty()) funcr(expr, "s", v.data(), int(v.size()), flag);
  if (flag != 0) {
    errmsg(std::string("Illegal ") + what + " expression " + strq(expr) + ".");
    return false;
  }
  // Every step's value lies within the range of its quantity.
  for (double x : v)
    if (!quantity::check(q, x)) return false;
  return true;
}

// Temperature coupling towards the reference kinetic energy r.
void couple(double r) {
  auto& d = telvadata;
  if (run.tau <= 0.0 || d.ek <= 0.0) return;
  double f = std::sqrt(std::max((r / d.ek - 1.0) / run.tau + 1.0, 0.0));
  double *a = run.col(run.i1), *b = run.col(run.i2);
  for (int k = 0; k < len(); ++k) a[k] *= f, b[k] *= f;
  scavel(f);
  d.ek *= f * f;
}

// Leap-frog update of one step of length dt from the accelerations in acc.
void integrate(int i, Work& w) {
  auto& d = telvadata;
  int n = len();
  double h = (run.dtp + d.dt) / 2.0, f = d.dt / (run.dtp + d.dt);
  double *v1 = run.col(run.i1), *v2 = run.col(run.i2), *a = w.acc.data();
  if (run.exact) {
    double* v3 = run.col(3);
    for (int k = 0; k < n; ++k) v1[k] = v2[k] + h * a[k];
    for (int k = 0; k < n; ++k) v3[k] = (1.0 - f) * v1[k] + f * v2[k];
    veloc(v3);
    accel(run.grd.data(), v3, a);
  }
  for (int k = 0; k < n; ++k) v1[k] = v2[k] + h * a[k];
  double* x = &d.dval(-6);
  double* q = w.q.data();
  for (int k = 0; k < n; ++k) q[k] = x[k], x[k] = q[k] + d.dt / 2.0 * v1[k];
  renorm(-i);
  if (i % 10 == 0) nomom(v1, "DVEL 1");
  for (int k = 0; k < n; ++k) v2[k] = (1.0 + f) * v1[k] - f * v2[k];
  for (int k = 0; k < n; ++k) x[k] = q[k] + d.dt * v1[k];
  renorm(i);
  if (i % 10 == 0) nomom(v2, "DVEL 2");
  std::swap(run.i1, run.i2);
  run.dtp = d.dt;
  updvdw(1);
  fcn(run.ep);
  grad(run.grd.data());
  veloc(run.col(run.i1));
  d.ek = ekin();
}

// The first attempt of step i was rejected: redo it as two half steps.
void redo(int i, Work& w) {
  auto& d = telvadata;
  std::copy(w.dsave.begin(), w.dsave.end(), &d.dval(-6));
  gener();
  std::copy(w.vsave.begin(), w.vsave.end(), run.col(run.i2));
  std::copy(w.acc4.begin(), w.acc4.end(), w.acc.begin());
  double d0 = d.dt;
  d.dt = d0 / 2.0;
  integrate(i, w);
  d.dt = d0 - d.dt;
  couple(w.eref[i - 1]);
  accel(run.grd.data(), run.col(run.i1), w.acc.data());
  integrate(i, w);
  d.dt = d0;
}

bool swapdue(int i, int steps, double ek) {
  return (i % 500 == 0 && ek >= 1000.0) || (i % 400 == 0 && ek >= 200.0 && ek < 1000.0) ||
         (i % 150 == 0 && ek >= 50.0 && ek < 200.0) || (i % 100 == 0 && ek < 50.0) || i == steps;
}

struct Interval {
  double rms = 0.0, max = 0.0;
  int count = 0, nfcn = 0, nlvw = 0;
};

// Step, time and the three energies of a status line. Energies of a random
// start on a large protein fill or outgrow their columns; addcol keeps them
// apart with all their digits.
std::string energies(int i) {
  std::string line = textio::fmtiw(i, 5);
  for (auto [v, w] : {std::pair{run.tinit, 9}, {run.ep, 10}, {telvadata.ek, 10}, {run.ep + telvadata.ek, 10}})
    textio::addcol(line, textio::fmtfw(v, w, 3));
  return line;
}

void printline(int i, const Interval& iv) {
  const auto& d = telvadata;
  double rms = iv.count > 0 ? iv.rms * kDeg / iv.count : 0.0;
  std::string line = energies(i);
  textio::addcol(line, textio::fmtfw(rms, 8, 3));
  textio::addcol(line, textio::fmtfw(iv.max * kDeg, 8, 3));
  textio::addcol(line, textio::fmtiw(d.nlvw - iv.nlvw, 5));
  textio::addcol(line, textio::fmtiw(d.nfcn - iv.nfcn, 6));
  putlin(3, strp(line));
}

// Starts a new run: arrays, energies, random velocities scaled to e0.
void start(double e0) {
  auto& d = telvadata;
  run.nf = d.ndfree;
  run.grd.assign(std::size_t(std::max(d.ndfree, 1)), 0.0);
  run.dvel.assign(3 * std::size_t(len()), 0.0);
  run.dtp = 0.0;
  run.exists = true;
  inifcn(1);
  fcn(run.ep);
  grad(run.grd.data());
  run.i1 = 1, run.i2 = 2;
  double* v1 = run.col(1);
  inivel(v1);
  veloc(v1);
  nomom(v1, "START");
  double e = ekin();
  double f = e > 0.0 ? std::sqrt(std::max(e0 / e, 0.0)) : 1.0;
  for (int k = 0; k < len(); ++k) v1[k] *= f;
  d.ek = e > 0.0 ? e0 : e;
  std::copy(v1, v1 + len(), run.col(2));
  scavel(f);
  moment(run.a);
  putlin(3, " step     time      Epot      Ekin      Etot  rmsdev  maxdev  #up    #f");
  putlin(3, strp(energies(0) + textio::fmti(1, 21) + textio::fmti(1, 6)));
}

void statistics(const Work& w, int steps) {
  auto& d = telvadata;
  int n = std::max(steps, 1);
  d.stprms /= n;
  double se = 0.0, sk = 0.0;
  for (int i = 0; i < steps; ++i) se += w.etot[i], sk += w.ekr[i];
  d.emean = se / n;
  d.ekmean = sk / n;
  double ve = 0.0, vk = 0.0, vd = 0.0;
  for (int i = 0; i < steps; ++i) {
    ve += (w.etot[i] - d.emean) * (w.etot[i] - d.emean);
    vk += (w.ekr[i] - d.ekmean) * (w.ekr[i] - d.ekmean);
    if (i > 0) vd += (w.etot[i] - w.etot[i - 1]) * (w.etot[i] - w.etot[i - 1]);
  }
  d.erms = std::sqrt(ve / n);
  d.ekrms = std::sqrt(vk / n);
  d.derms = std::sqrt(vd / std::max(steps - 1, 1));
}

// The weight schedules of the orientation terms at step i of n.
void orischedules(int i, int n) {
  const OriData& o = ori_data;
  if (o.rdc_in.allocated() && o.n_rdc > 0) {
    switch (telvadata.rdc_pot) {
      case 1: ori_schedule::rdc_trad_schedule(i, n); break;
      case 2: ori_schedule::rdc_oi_schedule(i, n); break;
      case 3: ori_schedule::rdc_combined_schedule(i, n); break;
      default: break;
    }
  }
  if (o.pcs_in.allocated() && o.n_pcs > 0 && telvadata.pcs_max_k1 > 0.0) ori_schedule::pcs_schedule(i, n);
}

// What the target function depends on changed since the last command: it is
// prepared anew, so that its storage fits what is there now, and the lists,
// the energies and the gradient are those of the changed potential and
// structure.
void reprepare() {
  inifcn(1);
  fcn(run.ep);
  grad(run.grd.data());
  veloc(run.col(run.i1));
  // The same velocities carry another kinetic energy in another structure.
  telvadata.ek = ekin();
}

// True when the energies and the angles (dval -6..ndfree) are finite; the
// coordinates follow from the angles.
bool stepfinite() {
  const auto& d = telvadata;
  if (!std::isfinite(run.ep) || !std::isfinite(d.ek)) return false;
  const double* x = &d.dval(-6);
  double z = 0.0;
  // x * 0 is 0 for every finite x and NaN otherwise.
  for (int k = 0; k < len(); ++k) z += x[k] * 0.0;
  return z == 0.0;
}

// True when step values are finite and the step is one a structure can
// come from: no free torsion turned by more than a full turn (the angles of
// the step before in `before`, -6..ndfree), and every coordinate one that
// the coordinate writers can write. A step beyond these is taken as one
// that reached a value that is not finite.
bool stepsound(const std::vector<double>& before) {
  const auto& d = telvadata;
  if (!stepfinite()) return false;
  for (int k = 1; k <= d.ndfree; ++k)
    if (!(std::fabs(d.dval(k) - before[std::size_t(k + 6)]) <= 2.0 * M_PI)) return false;
  return coordinates_writable();
}

// Masses and radii within their ranges may still drive the steps too hard:
// a step goes with the time step over the square root of the masses, the
// steric forces with the radii. A whole molecule of masses 0.01 or radii 5
// still runs at the default time step; a rigid unit lighter, or an atom
// wider (the library's radii are below 2), is named with a failed step as
// its likely cause.
constexpr double kLightUnit = 0.01, kWideRadius = 5.0;

std::string value(double v) { return std::fabs(v) >= 0.1 ? realf(v, 0, 1) : reale(v, 0, 2); }

void tellcauses() {
  const auto& d = telvadata;
  int nlight = 0, light = -1;
  if (d.masmod == 1 && d.tinert.allocated())
    for (int u = 0; u <= d.ndfree; ++u)
      if (d.tinert(0, u) < kLightUnit && ++nlight && (light < 0 || d.tinert(0, u) < d.tinert(0, light))) light = u;
  if (nlight > 0)
    wrnmsg("Rigid units lighter than " + numstr(kLightUnit, 6) + " make the steps of the dynamics too large: " +
           plural(nlight, "unit") + ", the lightest " +
           (light == 0 ? std::string("the base") : "moved by " + strp(ddescr(light))) + " of mass " +
           value(d.tinert(0, light)) + " (atoms set mass= sets the masses).");
  int nwide = 0, wide = 0;
  for (int a = 1; a <= d.na; ++a)
    if (d.arad(a) > kWideRadius && ++nwide && (wide == 0 || d.arad(a) > d.arad(wide))) wide = a;
  if (nwide > 0)
    wrnmsg("Steric radii above " + numstr(kWideRadius, 6) + " make the forces of the dynamics too large: " +
           plural(nwide, "atom") + ", the widest " + strp(adescr(wide)) + " of radius " + value(d.arad(wide)) +
           " (atoms set radius= sets the radii).");
}

// A failed step: the structure of the step before (its angles kept in
// dsave, its kinetic energy ek) is put back. The velocities are lost, so the
// run cannot be continued. False when even that structure gives no finite
// target function (the caller then keeps the structure the command started
// from).
bool restorelast(const Work& w, double ek) {
  auto& d = telvadata;
  std::copy(w.dsave.begin(), w.dsave.end(), &d.dval(-6));
  gener();
  // The steric pairs the failed step may have refreshed are those of its
  // own coordinates: they are made again for the structure kept.
  updvdw(0);
  fcn(run.ep);
  d.ek = ek;
  run.exists = false;
  return current_finite(run.ep) && std::isfinite(ek);
}

// Step `i` reached a number that is not finite: the last finite step is kept.
bool keeplast(int i, const Work& w, double ek) {
  if (!restorelast(w, ek)) return false;
  errmsg("Dynamics reached a value that is not finite after " + plural(i - 1, "finite step") +
         ": the structure of the last finite step is kept.");
  return true;
}

// A torsion of step `i` turned by more than 90 degrees: the step before is
// kept, and what keeps the steps small is said.
void keepbefore(int i, int k, double dv, const Work& w, double ek) {
  const bool kept = restorelast(w, ek);
  const std::string which = i > 1 ? "The structure of step " + intp(i - 1) + " is kept"
                                  : std::string("The structure the run started from is kept");
  errmsg(strp(ddescr(k)) + " changed by " + realf(dv * kDeg, 0, 1) + " degrees in step " + intp(i) + "." +
         (kept ? "@/" + which + "; smaller steps help: a smaller time step (dt=), step-length control (accuracy= "
                                "with tau=), or minimize before md."
               : std::string()));
}

// The steps of one command; false when a torsion jumped by more than 90
// degrees or a step reached a number that is not finite. With `refresh` the
// target function is prepared anew after the schedules of step 1, which may
// generate restraints or stop the program.
bool steps(int nstep, Work& w, bool refresh) {
  auto& d = telvadata;
  int n = len(), nf = d.ndfree;
  Interval iv;
  iv.nfcn = d.nfcn, iv.nlvw = d.nlvw;
  d.stpmax = d.stprms = 0.0;
  int nprint = run.nprint == 0 ? nstep : run.nprint;
  for (int i = 1; i <= nstep; ++i) {
    orischedules(i, nstep);
    if (i == 1 && refresh) {
      reprepare();
      iv.nfcn = d.nfcn, iv.nlvw = d.nlvw;
    }
    const double ekprev = d.ek;
    couple(w.eref[i - 1]);
    double eold = d.ek + run.ep, div = std::max(eold, kTiny);
    std::copy(&d.dval(-6), &d.dval(-6) + n, w.dsave.begin());
    std::copy(run.col(run.i2), run.col(run.i2) + n, w.vsave.begin());
    double dtp = run.dtp, rel = kTiny;
    try {
      accel(run.grd.data(), run.col(run.i1), w.acc.data());
      std::copy(w.acc.begin(), w.acc.end(), w.acc4.begin());
      integrate(i, w);
      double enew = d.ek + run.ep;
      w.etot[i - 1] = enew, w.ekr[i - 1] = d.ek;
      rel = std::max(std::fabs(enew - eold) / div, kTiny);
      if (d.nfcn > d.nvfcn && rel > kRedo) {
        run.dtp = dtp;
        redo(i, w);
      }
    } catch (const SingularSystem&) {
      // Equations without a solution in a step that went non-finite are
      // that step's fault; with finite values they are the masses'.
      if (stepsound(w.dsave)) throw;
    }
    if (!stepsound(w.dsave)) {
      keeplast(i, w, ekprev);
      tellcauses();
      return false;
    }
    double sum = 0.0;
    for (int k = 1; k <= nf; ++k) {
      double dv = std::fabs(d.dval(k) - w.dsave[k + 6]);
      iv.max = std::max(iv.max, dv);
      d.stpmax = std::max(d.stpmax, dv);
      sum += dv * dv;
      if (dv * kDeg > 90.0) {
        keepbefore(i, k, dv, w, ekprev);
        tellcauses();
        return false;
      }
    }
    double rms = nf > 0 ? std::sqrt(sum / nf) : 0.0;
    iv.rms += rms;
    d.stprms += rms;
    run.tinit += d.dt;
    ++iv.count;
    if (i % nprint == 0 || i == nstep) {
      printline(i, iv);
      iv = Interval{};
      iv.nfcn = d.nfcn, iv.nlvw = d.nlvw;
    }
    double c = w.sacc[i - 1];
    if (c > 0.0) d.dt *= std::min(kMaxGrow, std::sqrt(std::max((c / rel - 1.0) / run.tau + 1.0, 0.0)));
    if (swapdue(i, nstep, d.ek)) setswa(1);
  }
  return true;
}

std::string options() {
  return "steps=" + quantity::optionint(quantity::kSteps) + " dt=" + quantity::optionreal(quantity::kTimeStep) +
         "=0.05 level=@i=0 temperature=*=0.1 accuracy=*=0.0 tau=0.0<=@r=0.0 "
         "nprint=0<=@i=0 ** angdev=0.0<@r=10.0 "
         "vdwupdate=0<@i=100 exact continue";
}

// The command proper, once the level is saved; the caller restores it.
void md(Words& par, int& count) {
  auto& d = telvadata;
  params(par, count, options());
  if (haverr()) return;
  int nstep = iparam("steps");
  Work w;
  std::size_t ns = std::size_t(std::max(nstep, 0));
  if (havpar("level")) d.level = iparam("level");
  bool cont = option("continue");
  if (cont && (!run.exists || run.nf != d.ndfree || run.shape != shapekey())) {
    errmsg("No molecular dynamics run to continue.");
    return;
  }
  auto given = [&](const char* name) { return !cont || havpar(name); };
  double dt = given("dt") ? rparam("dt") : d.dt;
  int nprint = given("nprint") ? iparam("nprint") : run.nprint;
  double tau = given("tau") ? rparam("tau") : run.tau;
  double ddev = given("angdev") ? rparam("angdev") / kDeg : d.ddev;
  int nvrep = given("vdwupdate") ? iparam("vdwupdate") : d.nvrep;
  bool exact = cont ? (option("exact") || run.exact) : option("exact");
  std::vector<double> s = fractions(nstep);
  w.eref.assign(ns, run.eref1);
  w.sacc.assign(ns, run.sref1);
  std::string texpr, aexpr;
  if (given("temperature")) {
    getpar("temperature", texpr);
    w.eref = s;
    if (!evaluate(texpr, "temperature", w.eref, quantity::kTemperature)) return;
    for (double& e : w.eref) e *= d.ndfree;
  }
  if (given("accuracy")) {
    getpar("accuracy", aexpr);
    w.sacc = s;
    if (!evaluate(aexpr, "accuracy", w.sacc, quantity::kSetting)) return;
  }
  if (tau <= 0.0 && std::any_of(w.sacc.begin(), w.sacc.end(), [](double c) { return c > 0.0; })) {
    errmsg("Step-length control by accuracy needs tau above 0.");
    return;
  }
  params(par, count, cont ? std::string(" ") : "tinit=@r=0.0 estart=" + quantity::optionreal(quantity::kTemperature) + "=0.01");
  if (haverr()) return;
  double tinit = cont ? run.tinit : rparam("tinit");
  double e0 = 0.0;
  if (!cont) {
    bool est = havpar("estart") || ns == 0;
    e0 = est ? d.ndfree * rparam("estart") : w.eref[0];
  }
  // The vector-tensor term of a run reads its tensors from the frames of the
  // tensor molecules, located once after the RDC data were read; without a
  // tensor molecule it fits them by SVD, as in minimize.
  if ((d.rdc_pot == 1 || d.rdc_pot == 3) && ori_data.first_rdc_round == 1 && ori_data.rdc_in.allocated() &&
      ori_readrdc::framed()) {
    if (!ori_readrdc::setoricenters()) return;
    d.use_svd = 0;
  }
  if (!ori_schedule::angle_schedule_ready()) return;
  if (!cont) ori_schedule::dynamics_start_weights(nstep);
  ori_schedule::warn_inert_tensor(true);
  ori_schedule::warn_inert_angles(true);
  ori_schedule::warn_inert_pcs(true);
  // Options accepted: the run's settings change from here on.
  d.dt = dt, run.nprint = nprint, run.tau = tau, d.ddev = ddev, d.nvrep = nvrep, run.exact = exact;
  if (!texpr.empty()) run.str = texpr;
  if (!aexpr.empty()) run.str = aexpr;
  if (ns > 0) run.eref1 = w.eref.back(), run.sref1 = w.sacc.back();
  w.etot.assign(ns, 0.0);
  w.ekr.assign(ns, 0.0);
  if (!cont) {
    run.tinit = tinit;
    start(e0);
  }
  const bool refresh = cont && run.inputs != inputkey();
  for (auto* v : {&w.acc, &w.acc4, &w.dsave, &w.vsave, &w.q}) v->assign(std::size_t(len()), 0.0);
  if (refresh && nstep < 1) reprepare();
  if (steps(nstep, w, refresh)) statistics(w, nstep);
  run.shape = shapekey();
  run.inputs = inputkey();
}

// After a refused run the session is the one before it, whose target
// function may never have been computed (a fresh random structure): tf is
// made that of the structure kept, as a later command would find it.
void kept_value() {
  auto& d = telvadata;
  if (d.nr <= 0) return;
  double f = 0.0;
  const double before = d.tf;
  inifcn(1);
  fcn(f);
  // The evaluation may leave its own value behind: a value that is not
  // finite (weights past every range) keeps the one held before.
  d.tf = std::isfinite(f) ? f : before;
}

}  // namespace

void moldyn(Words& par, int& count, int) {
  auto& d = telvadata;
  if (d.i0styp > 1) {
    errmsg("No molecular dynamics for rigid structure.");
    tell_rigid_remedy();
    return;
  }
  int level = d.level;
  // Masses that leave the equations of motion without a solution (all zero,
  // some below zero) are found only when they are solved, at the start or
  // in any step: the command is then refused with the session as it was.
  const Telvadata saved = d;
  const OriData savedori = ori_data;
  const MdData savedmd = mddata;
  const MdRun savedrun = run;
  try {
    d.minrep = 1;
    md(par, count);
    // A run that ended with a non-finite angle, coordinate or energy keeps
    // the session it started from.
    if (!current_finite(d.tf) || !std::isfinite(d.ek)) {
      d = saved;
      ori_data = savedori;
      mddata = savedmd;
      run = savedrun;
      kept_value();
      errmsg("Dynamics reached a value that is not finite: the structure it started from is kept.");
    } else if (!haverr()) {
      clsreport(true);
    }
  } catch (const SingularSystem& e) {
    // Equations made unsolvable by a number that is not finite are said
    // as such.
    const bool finite = current_finite(d.tf);
    d = saved;
    ori_data = savedori;
    mddata = savedmd;
    run = savedrun;
    kept_value();
    if (finite) {
      // With finite values the equations have no solution through the
      // masses of the atoms (the steps that go wild are stopped before).
      errmsg(e.message);
      errmsg("The atom masses leave the equations of motion without a solution: the structure the run started from is kept.");
    } else {
      errmsg("Dynamics reached a value that is not finite: the structure it started from is kept.");
    }
  }
  d.level = level;
}
