// The per-residue target function (`gettfr`, expression function `tfres`) and
// the angle statistics command `angstat` (handler `acostt`).
#include "restraints/acostt.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "analysis/sysfun.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "mervol/vardata.h"
#include "model/quantities.h"
#include "model/telvadata.h"
#include "structure/target.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
constexpr double kBinsPerRad = 5.729577951308232;  // 18/pi: 10-degree bins

const char* kNotInit = "Angle statistics not initialized.";

struct Entry {
  int key1, key2;
  int index;  // distance entry k, or angle entry j
  int kind;   // 1 upper, 2 lower, 3 steric, 4 angle
};

// The violated entries in the order of accumulation: categories in the order
// upper, lower, steric, angle, within each by atom (or angle) indices.
std::vector<Entry> entries() {
  const Telvadata& d = telvadata;
  std::vector<Entry> e;
  e.reserve(size_t(std::max(d.jvdw, 0) + std::max(d.jaco, 0)));
  // Lists rebuilt since the last evaluation may no longer hold an entry.
  auto in = [](const auto& a, int i) { return a.allocated() && i >= 1 && i <= a.ubound(); };
  for (int k = 1; k <= d.jvdw; ++k) {
    if (!in(d.iviol, k) || !in(d.ia1, d.iviol(k))) continue;
    int p = d.iviol(k);
    int a = std::min(d.ia1(p), d.ia2(p)), b = std::max(d.ia1(p), d.ia2(p));
    int kind = k <= d.jupl ? 1 : k <= d.jlol ? 2 : 3;
    e.push_back({(kind - 1) * (d.na + 1) + a, b, k, kind});
  }
  for (int j = 1; j <= d.jaco; ++j)
    if (in(d.idviol, j) && in(d.iacod, d.idviol(j)))
      e.push_back({3 * d.na + 3 + d.iacod(d.idviol(j)), 0, j, 4});
  std::stable_sort(e.begin(), e.end(), [](const Entry& x, const Entry& y) {
    return x.key1 != y.key1 ? x.key1 < y.key1 : x.key2 < y.key2;
  });
  return e;
}

// Weighted penalty of violated distance entry k under target-function type t.
double distterm(int t, int kind, int k, double c) {
  const Telvadata& d = telvadata;
  int p = d.iviol(k);
  double w = kind == 1 ? d.weight(p) * d.wupl : kind == 2 ? d.weight(p) * d.wlol : d.wvdw;
  if (t <= 2) {
    double v = d.viol(k);
    return kind == 3 ? powi(v, d.nvpowr) * d.wvdw : v * v * w;
  }
  double s = (d.sviol(k) - 1.0) * c;
  if (t == 4) s *= d.bound2(p);
  return s * w;
}

bool hasstats() { return telvadata.iallow.allocated(); }

void clear() {
  Telvadata& d = telvadata;
  d.iallow.release();
  try {
    d.iallow.alloc(36, std::max(d.ndfree, 0));
  } catch (const std::bad_alloc&) {
    aloerr("acostt", 27);
  }
  d.iallow.fill(0);
  putlin(2, "Angle statistics cleared.");
}

void make() {
  Telvadata& d = telvadata;
  // Type 5 is valid for the target function but has no per-residue form.
  if (!tfmodeok(d.modetf)) {
    errmsg("Illegal target function mode " + intp(d.modetf) + ".");
    return;
  }
  // A refused command changes nothing: the threshold is stored only when
  // the statistics are there to take the structure.
  if (!hasstats()) {
    errmsg(kNotInit);
    return;
  }
  if (havpar("threshold")) {
    d.cutloc = rparam("threshold");
    impr("cut_tflocal", {d.cutloc}, 1);
  }
  std::vector<double> tres(size_t(std::max(d.nr, 0)) + 1, 0.0);
  gettfr(tres.data() + 1);
  if (inflev() >= 5) {
    double sum = 0.0;
    for (int r = 1; r <= d.nr; ++r) sum += tres[r];
    putlin(5, "Sum(tres)=" + realf(sum, 8, 3) + " Tf=" + realf(d.tf, 8, 3));
  }
  const double cut = d.cutloc;
  int taken = 0;
  for (int i = 1; i <= d.ndfree; ++i) {
    int r = d.idr(i);
    if (!(tres[r] < cut && (r < 2 || tres[r - 1] < cut) && (r >= d.nr || tres[r + 1] < cut)))
      continue;
    // An angle without coordinates (a structure read from a file) has no value.
    if (!torsiondefined(i)) continue;
    d.iallow(anglebin(d.dval(i)), i) += 1;
    ++taken;
  }
  putlin(2, intp(taken) + " out of " + intp(d.ndfree) + " angles taken into the statistics.");
  const int left = unevaluated().count();
  if (left > 0) putlin(2, unevalmsg(left));
}

void list() {
  const Telvadata& d = telvadata;
  if (!hasstats()) {
    wrnmsg(kNotInit);
    return;
  }
  putlin(2, "                -180      -90        0       90     170");
  putlin(2, "                   |        |        |        |       |");
  const int nbin = d.iallow.extent(1);
  for (int i = 1; i <= std::min(d.ndfree, d.iallow.extent(2)); ++i) {
    std::string h(size_t(nbin), '.');
    for (int b = 1; b <= nbin; ++b) {
      int c = d.iallow(b, i);
      if (c >= 10) h[size_t(b - 1)] = '*';
      else if (c > 0) h[size_t(b - 1)] = char('0' + c);
    }
    int r = d.idr(i);
    std::string num = std::to_string(d.ir(r));
    if (num.size() < 3) num.insert(0, 3 - num.size(), ' ');
    std::string rn = textutil::rtrim(d.rnam(r)), an = textutil::rtrim(d.dnam(i));
    rn.resize(std::max<size_t>(rn.size(), 5), ' ');
    an.resize(std::max<size_t>(an.size(), 5), ' ');
    putlin(2, strp(num + "  " + rn + "  " + an + "  " + h));
  }
}

// `tfres`(i): claimed for a residue index with a supported target-function type.
bool tfres(int i, double& value) {
  const Telvadata& d = telvadata;
  if (d.nr <= 0 || i < 1 || i > d.nr || !tfmodeok(d.modetf)) return false;
  std::vector<double> tres(size_t(d.nr), 0.0);
  gettfr(tres.data());
  value = tres[size_t(i - 1)];
  return true;
}

}  // namespace

bool tfmodeok(int t) { return t >= 1 && t <= 4; }

int anglebin(double v) {
  double a = std::fmod(std::fmod(v, kTwoPi) + 3.0 * kPi, kTwoPi);
  int b = 1 + int(a * kBinsPerRad);
  return std::clamp(b, 1, 36);
}

void gettfr(double* tres) {
  const Telvadata& d = telvadata;
  const int t = d.modetf;
  if (!tfmodeok(t)) fatmsg("Illegal target function mode " + intp(t) + ".");
  std::fill(tres, tres + std::max(d.nr, 0), 0.0);
  const double c = (t == 3 ? 0.5 : 2.0) * d.tfasym * d.tfasym;
  for (const Entry& e : entries()) {
    if (e.kind == 4) {
      int n = d.idviol(e.index);
      double v = d.dviol(n);
      tres[d.idr(d.iacod(n)) - 1] += d.weiaco(n) * d.waco * (1.0 - 0.5 * d.dviopr(n)) * v * v;
      continue;
    }
    int p = d.iviol(e.index);
    double half = 0.5 * distterm(t, e.kind, e.index, c);
    tres[d.iar(d.ia1(p)) - 1] += half;
    tres[d.iar(d.ia2(p)) - 1] += half;
  }
}

void acostt(Words& par, int& count, int) {
  params(par, count, "action=clear|make|list=list **");
  if (haverr()) return;
  const std::string action = textutil::rtrim(getpar("action")).substr(0, 20);
  setcmd("angstat " + action);
  if (action == "clear") {
    params(par, count, " ");
    if (!haverr()) clear();
  } else if (action == "make") {
    params(par, count, "threshold=" + quantity::optionreal(quantity::kThreshold) + "=0.2");
    if (!haverr()) make();
  } else {
    params(par, count, " ");
    if (!haverr()) list();
  }
}

void regacostt() { register_tfres(tfres); }
