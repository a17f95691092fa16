// System variables: the table of settings they mirror, their definition at
// start-up and the copy-back of assigned values.
#include "analysis/sysvars.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "analysis/dssp.h"
#include "analysis/sysfun.h"
#include "files/pdbheader.h"
#include "mervol/expr.h"
#include "mervol/mervoldata.h"
#include "mervol/messages.h"
#include "mervol/sysos.h"
#include "mervol/vardata.h"
#include "model/molecule.h"
#include "model/quantities.h"
#include "model/selection.h"
#include "model/telvadata.h"

Gridset gridset;

namespace {

void (*g_setlev)() = nullptr;

enum class Kind { Int, Real, List };

// One system variable: its name, kind, number of values, default values and
// the setting it mirrors (an integer or real array of `count` entries; the
// list kind is the resizable calibration-class list).
struct Row {
  const char* name;
  Kind kind;
  int count;
  int* ip;
  double* rp;
  std::vector<double> def;
  bool single = false;  // the default is kept in single precision
  int imin = INT_MIN;   // the lowest value an integer setting takes
  int imax = INT_MAX;   // the highest
  int range = -1;       // the quantity a real setting is (quantity::Id), -1 for none
};

Row irow(const char* n, int* p, int d) { return {n, Kind::Int, 1, p, nullptr, {double(d)}}; }
// The random seed: ran1 negates it, so INT_MIN, which has no negative, is
// refused.
Row seedrow(const char* n, int* p, int d) {
  Row r = irow(n, p, d);
  r.imin = -INT_MAX;
  return r;
}
// The penalty form of the target function: a form it does not know would
// stop the program at the next evaluation, so it is refused when assigned.
Row formrow(const char* n, int* p, int d) {
  Row r = irow(n, p, d);
  r.imin = 1, r.imax = 5;
  return r;
}
// The power of the steric penalty: every evaluation takes it by repeated
// multiplication for each violated pair, and a violation is at most the
// size of its bound, so a power of 1 to 20 keeps the term finite and the
// evaluation short; 0 or a negative power would give no gradient or divide
// by a violation near 0.
Row powerrow(const char* n, int* p, int d) {
  Row r = irow(n, p, d);
  r.imin = 1, r.imax = 20;
  return r;
}
// An integer setting that is a count of the quantity table.
Row countrow(const char* n, int* p, int d, quantity::Id q) {
  Row r = irow(n, p, d);
  r.imin = int(quantity::range(q).lo), r.imax = int(quantity::range(q).hi);
  return r;
}
// A real setting that is no quantity of its own still takes only a finite
// number of bounded size.
Row rrow(const char* n, double* p, double d) { return {n, Kind::Real, 1, nullptr, p, {d}, false, INT_MIN, INT_MAX, quantity::kSetting}; }
// A real setting that is one of the quantities with a range of their own.
Row qrow(Row r, quantity::Id q) {
  r.range = q;
  return r;
}
// The orientation settings start from single-precision defaults; the
// variable still shows the decimal text.
Row srow(const char* n, double* p, float d) {
  return {n, Kind::Real, 1, nullptr, p, {double(d)}, true, INT_MIN, INT_MAX, quantity::kSetting};
}

// The variables in the order of their definition.
const std::vector<Row>& table() {
  static const std::vector<Row> rows = [] {
    Telvadata& t = telvadata;
    Gridset& g = gridset;
    return std::vector<Row>{
        qrow(rrow("weight_upl", &t.wupl, 1.0), quantity::kWeight),
        qrow(rrow("weight_lol", &t.wlol, 1.0), quantity::kWeight),
        qrow(rrow("weight_vdw", &t.wvdw, 2.0), quantity::kWeight),
        qrow(rrow("weight_aco", &t.waco, 5.0), quantity::kWeight),
        qrow(rrow("weight_cco", &t.wcco, 0.05), quantity::kWeight),
        qrow(srow("weight_rdc", &t.wori, 0.001f), quantity::kWeight),
        srow("oi_k1", &t.oim_k1, 400.0f),
        srow("ois_k1", &t.ois_k1, 0.0f),
        srow("oie_k1", &t.oie_k1, 1.0f),
        srow("oi_k2", &t.oim_k2, 100.0f),
        srow("ois_k2", &t.ois_k2, 0.0f),
        srow("oie_k2", &t.oie_k2, 1.0f),
        srow("oip_max", &t.oip_max, 40.0f),
        srow("oip_start", &t.oip_start, 0.8f),
        srow("oip_end", &t.oip_end, 0.9f),
        srow("oip_min", &t.oip_min, 5.0f),
        irow("oip_scaling", &t.oip_scaling, 0),
        irow("combine_oi", &t.combine_oi, 0),
        irow("cross_oi_rdc", &t.cross_dip, 0),
        irow("rdc_potential", &t.rdc_pot, 1),
        irow("opt_tensor", &t.opt_tensor, 0),
        irow("opt_tensor_count", &t.opt_count, 10),
        srow("opt_tensor_start", &t.opt_start, 0.7f),
        srow("opt_tensor_treshold", &t.opt_treshold, 0.95f),
        irow("use_svd", &t.use_svd, 0),
        irow("positive_gyros", &t.pos_gyros, 1),
        srow("trad_start_k1", &t.sk1_dir_rdc, 0.3f),
        srow("trad_end_k1", &t.ek1_dir_rdc, 1.0f),
        srow("pcs_start_k1", &t.pcs_start_k1, 0.0f),
        srow("pcs_end_k1", &t.pcs_end_k1, 0.9f),
        qrow(srow("weight_pcs", &t.pcs_max_k1, 0.1f), quantity::kWeight),
        irow("rdc_vts_on", &t.rdc_vts_on, 0),
        irow("rdc_vas1_on", &t.rdc_vas1_on, 0),
        irow("rdc_vas2_on", &t.rdc_vas2_on, 0),
        irow("pcs_ws_on", &t.pcs_ws_on, 0),
        qrow(rrow("weight_ide", &t.wide, 0.1), quantity::kWeight),
        qrow(rrow("weight_sym", &t.wsyd, 0.0025), quantity::kWeight),
        irow("aco_type", &t.nactyp, 1),
        rrow("corr14", &t.corr14, 0.1),
        irow("level", &t.level, 0),
        formrow("tf_type", &t.modetf, 2),
        powerrow("vdw_power", &t.nvpowr, 2),
        rrow("tf_asymptote", &t.tfasym, 1.0),
        rrow("tf_offset", &t.tfoffs, 5.0),
        qrow(rrow("viocap", &t.viocap, 1.0E+20), quantity::kCap),
        qrow(rrow("cut_upl", &t.cut[0], 0.2), quantity::kCutoff),
        qrow(rrow("cut_lol", &t.cut[1], 0.2), quantity::kCutoff),
        qrow(rrow("cut_vdw", &t.cut[2], 0.2), quantity::kCutoff),
        qrow(rrow("cut_aco", &t.cut[3], 5.0), quantity::kCutoff),
        qrow(rrow("cut_cco", &t.cut[4], 0.5), quantity::kCutoff),
        qrow(srow("cut_rdc", &t.cut[5], 5.0f), quantity::kCutoff),
        qrow(srow("cut_pcs", &t.cut[6], 0.5f), quantity::kCutoff),
        qrow(rrow("cut_ide", &t.cut[7], 30.0), quantity::kCutoff),
        qrow(rrow("cut_sym", &t.cut[8], 0.5), quantity::kCutoff),
        qrow(rrow("cut_tflocal", &t.cutloc, 0.2), quantity::kThreshold),
        seedrow("seed", &t.iseed, 3771),
        Row{"upl_values", Kind::List, 0, nullptr, nullptr, {2.4, 5.5}},
        irow("swap", &t.iswap, 0),
        irow("expand", &t.iexpnd, 1),
        irow("pseudo", &t.ipseud, 0),
        qrow(Row{"tolerance", Kind::Real, 4, nullptr, t.tolppm, {0.02, 0.02, 0.4, 0.4}}, quantity::kTolerance),
        qrow(Row{"tolpeak", Kind::Real, 4, nullptr, t.tolpik, {0.02, 0.02, 0.4, 0.4}}, quantity::kTolerance),
        rrow("obsdis", &t.obsdis, 5.0),
        countrow("nstep", &g.ngstep, 36, quantity::kGridSteps),
        rrow("soft_upl", &g.soft[0], 0.1),
        rrow("soft_lol", &g.soft[1], 0.1),
        rrow("soft_vdw", &g.soft[2], 0.1),
        rrow("soft_aco", &g.soft[3], 5.0),
        rrow("soft_cco", &g.soft[4], 0.5),
        rrow("gridtime", &g.gritim, 60.0),
        rrow("gridpoints", &g.gripts, 1.0E+20),
    };
  }();
  return rows;
}

const Row* findrow(const std::string& name) {
  for (const Row& r : table())
    if (name == r.name) return &r;
  return nullptr;
}

// Runs one conversion with a clear error flag and tells whether it failed;
// an error set before the assignment stays set.
template <class F>
bool failed(F conv) {
  int before = mervoldata.erflag;
  mervoldata.erflag = 0;
  conv();
  bool bad = mervoldata.erflag != 0;
  mervoldata.erflag = bad ? -1 : before;
  return bad;
}

void setuplval(const std::vector<double>& v, int n) {
  Telvadata& t = telvadata;
  t.nuv = n;
  if (n <= 0) {
    t.uplval.release();
    return;
  }
  t.uplval.alloc(n);
  for (int i = 1; i <= n; ++i) t.uplval(i) = v[i - 1];
}

// Copies the value text into the setting of the row; true on success. The
// text is rewritten from the setting only when the conversion succeeded.
bool convert(const Row& r, std::string& value) {
  std::string text = value;
  if (r.kind == Kind::Int) {
    std::vector<int> v(r.ip, r.ip + r.count);
    int n = r.count;
    if (failed([&] { expi(text, v, n); })) return false;
    if (std::any_of(v.begin(), v.end(), [&](int x) { return x < r.imin || x > r.imax; })) return false;
    for (int i = 0; i < r.count; ++i) r.ip[i] = v[i];
  } else if (r.kind == Kind::Real) {
    std::vector<double> v(r.rp, r.rp + r.count);
    int n = r.count;
    if (failed([&] { expr(text, v, n); })) return false;
    if (r.range >= 0)
      for (double x : v)
        if (!quantity::check(quantity::Id(r.range), x)) return false;
    for (int i = 0; i < r.count; ++i) r.rp[i] = v[i];
  } else {
    std::vector<double> v;
    int n = 0;
    if (failed([&] { expr(text, v, n); })) return false;
    for (int i = 0; i < n && i < int(v.size()); ++i)
      if (!quantity::check(quantity::kBound, v[std::size_t(i)])) return false;
    setuplval(v, n);
  }
  value = text;
  return true;
}

}  // namespace

void register_setlev(void (*fn)()) { g_setlev = fn; }

std::vector<std::pair<std::string, int>> ranged_variables() {
  std::vector<std::pair<std::string, int>> out;
  for (const Row& r : table())
    if (r.range >= 0) out.emplace_back(r.name, r.range);
  return out;
}

std::vector<std::string> numeric_variables() {
  std::vector<std::string> out;
  for (const Row& r : table()) out.push_back(r.name);
  return out;
}

void expvar(const std::string& name, std::string& value) {
  const Row* r = findrow(name);
  if (!r) return;
  bool ok = convert(*r, value);
  if (ok && name == "corr14" && telvadata.nr > 0) {
    vdwatm();
    if (g_setlev) g_setlev();
  }
  if (!ok) errmsg("Illegal value " + strq(value) + " for the variable " + strq(name) + ".");
}

void inivar() {
  register_expvar(expvar);
  Telvadata& t = telvadata;
  for (const Row& r : table()) {
    if (r.kind == Kind::Int) {
      r.ip[0] = int(r.def[0]);
      impi(r.name, {r.ip[0]}, 1);
    } else if (r.kind == Kind::Real) {
      std::copy(r.def.begin(), r.def.end(), r.rp);
      impr(r.name, std::vector<double>(r.rp, r.rp + r.count), r.count);
      // The definition read the decimal text back; restore the single value.
      if (r.single) std::copy(r.def.begin(), r.def.end(), r.rp);
    } else {
      setuplval(r.def, int(r.def.size()));
      impr(r.name, r.def, t.nuv);
    }
    if (std::string(r.name) == "obsdis") t.nr = 0, t.nsstr = 0, t.cutfra = 100.0;
  }
  gridset.nfd = 0;
}

void register_program_hooks() {
  register_expvar(expvar);
  register_sysfun(sysfun);
  register_select(select);
  regss(dssp_ss);
}
