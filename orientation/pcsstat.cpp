// PCS statistics: correlation of calculated with observed pseudocontact
// shifts per metal over the selected structures, and the printed block.
#include "orientation/pcsstat.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "mervol/messages.h"
#include "model/needs.h"
#include "model/telvadata.h"
#include "orientation/orinum.h"
#include "orientation/oriterms.h"

namespace ori_statpcs {

namespace {

std::vector<double> g_obs, g_calc;

// The number of PCS records of the metal.
int metal_shifts(int imetal) {
  int n = 0;
  for (int i = 1; i <= ori_data.n_pcs; ++i) n += ori_data.pcs_in(i).imetal == imetal;
  return n;
}

}  // namespace

void init_pcs_stat() {
  auto& o = ori_data;
  o.pcs_stat.release();
  try {
    o.pcs_stat.alloc(o.metal_mol.extent());
  } catch (const std::bad_alloc&) {
    aloerr("ori_statpcs", __LINE__);
  }
}

void calc_pcs_stat(int imetal, int istr) {
  const auto& o = ori_data;
  g_obs.clear(), g_calc.clear();
  for (int i = 1; i <= o.n_pcs; ++i) {
    const pcs_record& p = o.pcs_in(i);
    if (p.imetal != imetal || !ori_present::pcs(i)) continue;
    g_obs.push_back(p.value);
    g_calc.push_back(p.calc);
  }
  // Fewer than three shifts or a constant list: r = 0.
  double r, prob, z;
  ori_math::pearsn(g_obs.data(), g_calc.data(), static_cast<int>(g_obs.size()), r, prob, z);
  pcs_stat_record& s = ori_data.pcs_stat(imetal);
  s.corr_min = std::min(r, s.corr_min);
  if (r > s.corr_max) {
    s.corr_max = r;
    s.best_conformer = istr;
  }
  s.corr_mean += r;
  s.corr_sq += r * r;
}

void print_pcs_stat() {
  auto& o = ori_data;
  auto& t = telvadata;
  init_pcs_stat();
  // Each structure is evaluated in slot 0: the current one is given back.
  const KeepCurrent keep;
  const int nmetal = o.metal_mol.extent();
  for (int s = 1; s <= t.nsstr; ++s) {
    const int k = t.isstr(s);  // the s-th selected structure
    copstr(k, 0);
    ori_viol::pseudo_viol();
    for (int m = 1; m <= nmetal; ++m) calc_pcs_stat(m, k);
  }
  putlin(2, "@/Pseudocontact shift statistics:");
  if (nmetal == 0) {
    putlin(2, "@/");
  } else if (t.nsstr <= 0) {
    // Over no structure there is no correlation: said so, no figures.
    putlin(2, nostructures());
    putlin(2, "@/");
  } else {
    for (int m = 1; m <= nmetal; ++m) {
      pcs_stat_record& st = o.pcs_stat(m);
      st.corr_mean /= t.nsstr, st.corr_sq /= t.nsstr;
      st.corr_sd = std::sqrt(std::max(0.0, st.corr_sq - st.corr_mean * st.corr_mean));
      if (nmetal > 1) putlin(2, "Paramagnetic center " + intp(m) + ":");
      // Fewer than three shifts give no correlation coefficient.
      const int shifts = metal_shifts(m);
      if (shifts < 3) {
        putlin(2, "No correlation: " + plural(shifts, "PCS") + " of paramagnetic center " + intp(m) + ".");
        continue;
      }
      putlin(2, "Correlation coefficient      :" + realf(st.corr_mean, 9, 3) + " +/-" + realf(st.corr_sd, 7, 3) +
                    "    (" + realf(st.corr_min, 0, 3) + ".." + realf(st.corr_max, 0, 3) +
                    ", best in conformer " + intp(st.best_conformer) + ")");
    }
    putlin(2, "@/");
  }
}

}  // namespace ori_statpcs
