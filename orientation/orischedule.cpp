// Weight schedules of the orientation terms during a dynamics run: the shared
// quadratic ramp, the tensor refits, the percentage of orientation-independent
// restraints in force and the schedules of the RDC and PCS weights.
#include "orientation/orischedule.h"

#include <cmath>

#include "mervol/messages.h"
#include "model/telvadata.h"
#include "orientation/oridata.h"
#include "orientation/oirestr.h"
#include "orientation/orisvd.h"

namespace ori_schedule {

namespace {

// The weight of switch sw (1 ramp, 2 constant) into w; 0 and others keep it.
void switched(int sw, int s, int n, double a, double b, double full, double& w) {
  if (sw == 1) w = ramp(s, n, a, b, full);
  if (sw == 2) w = full;
}

bool components_undefined() {
  const OriData& o = ori_data;
  return o.n_orientations < 1 || o.rdc_ori(1).rhombic == -1.0;
}

// Restraints from the current tensors; an error and false when orientation 1
// has none (a run checks this before its first step, `angle_schedule_ready`).
bool generate(const char* undefined) {
  if (components_undefined()) {
    errmsg(undefined);
    return false;
  }
  ori_oi::calculateoirestraints();
  return true;
}

// Both vector-angle switches off: both constants 0, both switches consumed.
bool angle_terms_off() {
  Telvadata& t = telvadata;
  if (t.rdc_vas1_on != -1 || t.rdc_vas2_on != -1) return false;
  t.rdc_vas1_on = t.rdc_vas2_on = 0;
  ori_data.k1_oi = ori_data.k2_oi = 0.0;
  ori_data.oi_k1_weight = ori_data.oi_k2_weight = false;
  return true;
}

// The vector-angle constants of step s of n; a ramp or the constant switch
// sets its constant itself. With both RDC terms there is no gap penalty.
void angle_switches(int s, int n, bool combined) {
  const Telvadata& t = telvadata;
  OriData& o = ori_data;
  if (t.rdc_vas1_on == 1 || t.rdc_vas1_on == 2) o.oi_k1_weight = false;
  switched(t.rdc_vas1_on, s, n, t.ois_k1, t.oie_k1, t.oim_k1, o.k1_oi);
  if (combined) {
    o.k2_oi = 0.0, o.oi_k2_weight = false;
    return;
  }
  if (t.rdc_vas2_on == 1 || t.rdc_vas2_on == 2) o.oi_k2_weight = false;
  switched(t.rdc_vas2_on, s, n, t.ois_k2, t.oie_k2, t.oim_k2, o.k2_oi);
}

void tensor_switch(int s, int n) {
  Telvadata& t = telvadata;
  if (t.rdc_vts_on == -1) {
    t.rdc_vts_on = 0;
    ori_data.rdc_dir_k1 = 0.0;
    ori_data.rdc_k1_weight = false;
  }
  // A ramp or the constant switch sets the force constant itself.
  if (t.rdc_vts_on == 1 || t.rdc_vts_on == 2) ori_data.rdc_k1_weight = false;
  switched(t.rdc_vts_on, s, n, t.sk1_dir_rdc, t.ek1_dir_rdc, t.wori, ori_data.rdc_dir_k1);
}

}  // namespace

double ramp(int s, int n, double a, double b, double w) {
  // Written as (s - a n) / (b n - a n): exactly 1 at step b n.
  const double lo = a * n, hi = b * n;
  if (hi <= lo) return s >= hi ? w : 0.0;
  const double f = (s - lo) / (hi - lo);
  if (f < 0.0) return 0.0;
  if (f > 1.0) return w;
  return f * f * w;
}

bool refit_due(int s, int n) {
  const Telvadata& t = telvadata;
  if (t.opt_tensor != 1) return false;
  // The period in double first: a count of 0 or a period beyond the run
  // must not reach the integer conversion.
  const double period = t.opt_start / t.opt_count * n;
  if (!(period >= 1.0) || period > double(n)) return false;
  const int p = int(std::trunc(period));
  return s % p == 0 && double(s) > n * t.opt_start;
}

bool refit(int s, int n) {
  if (!refit_due(s, n)) return false;
  for (int o = 1; o <= ori_data.n_orientations; ++o) ori_svd::dipolesvd(o, 0, 1);
  return true;
}

bool oi_percentage(int s, int n, double& p) {
  const Telvadata& t = telvadata;
  if (t.oip_scaling != 1 || t.rdc_vas1_on != 1) return false;
  const double lo = n * t.oip_start, hi = n * t.oip_end;
  if (!(lo < s && s < hi)) return false;
  const double m = std::round(hi - lo);
  // A span shorter than half a step holds at most one step: the full value.
  p = m >= 1.0 ? t.oip_min + (s - lo) / m * (t.oip_max - t.oip_min) : t.oip_max;
  return true;
}

void percentage_ramp(int s, int n) {
  double p = 0.0;
  if (oi_percentage(s, n, p)) ori_oi::reduceoirestraints(p);
}

bool angle_schedule_ready() {
  const Telvadata& t = telvadata;
  const OriData& o = ori_data;
  if (t.rdc_pot != 2 && t.rdc_pot != 3) return true;
  if (!o.rdc_in.allocated() || o.n_rdc < 1 || o.first_rdc_round != 1) return true;
  if (t.rdc_vas1_on == -1 && t.rdc_vas2_on == -1) return true;
  if (!components_undefined()) return true;
  errmsg(t.rdc_pot == 2 ? "Axial and rhombic components undefined" : "Axial and rhombic components undefined.");
  return false;
}

void rdc_trad_schedule(int s, int n) {
  const Telvadata& t = telvadata;
  if (ori_data.first_rdc_round == 1 && ori_readrdc::framed()) ori_readrdc::setoricenters();
  tensor_switch(s, n);
  if (t.rdc_pot != 3 && t.rdc_vts_on >= 1) refit(s, n);
}

void rdc_oi_schedule(int s, int n) {
  const Telvadata& t = telvadata;
  OriData& o = ori_data;
  if (angle_terms_off()) return;
  if (o.first_rdc_round == 1 && !generate("Axial and rhombic components undefined")) return;
  angle_switches(s, n, false);
  percentage_ramp(s, n);
  if (t.rdc_vas1_on >= 1 && refit(s, n)) ori_oi::calculateoirestraints();
}

void rdc_combined_schedule(int s, int n) {
  const Telvadata& t = telvadata;
  OriData& o = ori_data;
  if (angle_terms_off()) return;
  if (o.first_rdc_round == 1 && !generate("Axial and rhombic components undefined.")) return;
  tensor_switch(s, n);
  // With both RDC terms in force there is no gap penalty.
  angle_switches(s, n, true);
  percentage_ramp(s, n);
  if (t.rdc_vts_on >= 1 && refit(s, n)) ori_oi::calculateoirestraints();
}

void pcs_schedule(int s, int n) {
  Telvadata& t = telvadata;
  OriData& o = ori_data;
  if (t.pcs_ws_on == -1) {
    t.pcs_ws_on = 0;
    o.pcs_w = 0.0;
    o.pcs_full_weight = false;
  }
  // A ramp or the constant switch sets the weight itself.
  if (t.pcs_ws_on == 1 || t.pcs_ws_on == 2) o.pcs_full_weight = false;
  switched(t.pcs_ws_on, s, n, t.pcs_start_k1, t.pcs_end_k1, t.pcs_max_k1, o.pcs_w);
}

void tensor_weight_loaded() {
  Telvadata& t = telvadata;
  OriData& o = ori_data;
  if (t.rdc_vts_on == -1) t.rdc_vts_on = 0;
  o.rdc_dir_k1 = t.wori;
  o.rdc_k1_weight = true;
  // The vector-angle term alike: oi_k1 and oi_k2 (no gap penalty with both
  // terms, rdc_potential 3).
  if (t.rdc_vas1_on == -1) t.rdc_vas1_on = 0;
  if (t.rdc_vas2_on == -1) t.rdc_vas2_on = 0;
  o.k1_oi = t.oim_k1, o.k2_oi = t.rdc_pot == 3 ? 0.0 : t.oim_k2;
  o.oi_k1_weight = o.oi_k2_weight = true;
}

void pcs_weight_loaded() {
  Telvadata& t = telvadata;
  if (t.pcs_ws_on == -1) t.pcs_ws_on = 0;
  ori_data.pcs_w = t.pcs_max_k1;
  ori_data.pcs_full_weight = true;
}

void dynamics_start_weights(int n) {
  const Telvadata& t = telvadata;
  const OriData& o = ori_data;
  if (o.rdc_in.allocated() && o.n_rdc > 0) {
    if ((t.rdc_pot == 1 || t.rdc_pot == 3) && (t.rdc_vts_on == 1 || t.rdc_vts_on == 2)) tensor_switch(0, n);
    if ((t.rdc_pot == 2 || t.rdc_pot == 3) && !(t.rdc_vas1_on == -1 && t.rdc_vas2_on == -1))
      angle_switches(0, n, t.rdc_pot == 3);
  }
  if (o.pcs_in.allocated() && o.n_pcs > 0 && t.pcs_max_k1 > 0.0 && (t.pcs_ws_on == 1 || t.pcs_ws_on == 2))
    pcs_schedule(0, n);
}

void minimize_weights() {
  Telvadata& t = telvadata;
  OriData& o = ori_data;
  if (t.rdc_vts_on == -1) {
    t.rdc_vts_on = 0;
    o.rdc_dir_k1 = 0.0;
    o.rdc_k1_weight = false;
  }
  if (t.rdc_vts_on == 2) o.rdc_dir_k1 = t.wori, o.rdc_k1_weight = false;
  if (!angle_terms_off()) {
    if (t.rdc_vas1_on == 2) o.k1_oi = t.oim_k1, o.oi_k1_weight = false;
    if (t.rdc_vas2_on == 2) o.k2_oi = t.oim_k2, o.oi_k2_weight = false;
  }
  if (t.pcs_ws_on == -1) {
    t.pcs_ws_on = 0;
    o.pcs_w = 0.0;
    o.pcs_full_weight = false;
  }
  if (t.pcs_ws_on == 2) o.pcs_w = t.pcs_max_k1, o.pcs_full_weight = false;
}

void warn_inert_tensor(bool dynamics) {
  const Telvadata& t = telvadata;
  const OriData& o = ori_data;
  if ((t.rdc_pot != 1 && t.rdc_pot != 3) || !o.rdc_in.allocated() || o.n_rdc < 1) return;
  if (t.wori <= 0.0) {
    wrnmsg("Vector-tensor RDC term has force constant 0: weight_rdc is 0.");
    return;
  }
  // In dynamics a ramp or the constant switch sets the force constant.
  if (dynamics && (t.rdc_vts_on == 1 || t.rdc_vts_on == 2)) return;
  if ((o.rdc_k1_weight || o.rdc_dir_k1 > 0.0) && t.rdc_vts_on != -1) return;
  wrnmsg("Vector-tensor RDC term has force constant 0: rdc_vts_on := 2 gives it weight_rdc.");
}

void warn_inert_angles(bool dynamics) {
  const Telvadata& t = telvadata;
  const OriData& o = ori_data;
  if ((t.rdc_pot != 2 && t.rdc_pot != 3) || !o.rdc_in.allocated() || o.n_rdc < 1) return;
  if (t.wori <= 0.0) {
    // With both terms the vector-tensor warning has said it.
    if (t.rdc_pot == 2) wrnmsg("Vector-angle RDC term has force constant 0: weight_rdc is 0.");
    return;
  }
  const bool off = t.rdc_vas1_on == -1 && t.rdc_vas2_on == -1;
  // One switch -1 alone turns nothing off: said, with the way that does.
  if (!off && (t.rdc_vas1_on == -1 || t.rdc_vas2_on == -1))
    wrnmsg(std::string(t.rdc_vas1_on == -1 ? "rdc_vas1_on -1 alone leaves the force constant oi_k1"
                                           : "rdc_vas2_on -1 alone leaves the force constant oi_k2") +
           " of the vector-angle RDC term as it is: rdc_vas1_on and rdc_vas2_on both -1 turn the term off.");
  if (!off && dynamics && (t.rdc_vas1_on == 1 || t.rdc_vas1_on == 2 || t.rdc_vas2_on == 1 || t.rdc_vas2_on == 2))
    return;
  const double k1 = o.oi_k1_weight ? t.oim_k1 : o.k1_oi;
  const double k2 = o.oi_k2_weight && t.rdc_pot != 3 ? t.oim_k2 : o.k2_oi;
  if (!off && (k1 > 0.0 || (t.rdc_pot == 2 && k2 > 0.0))) return;
  wrnmsg("Vector-angle RDC term has force constant 0: rdc_vas1_on := 2 gives it oi_k1.");
}

void warn_inert_pcs(bool dynamics) {
  const Telvadata& t = telvadata;
  const OriData& o = ori_data;
  if (!o.pcs_in.allocated() || o.n_pcs < 1) return;
  if (t.pcs_max_k1 <= 0.0) {
    wrnmsg("PCS term has weight 0: weight_pcs is 0.");
    return;
  }
  if (dynamics && (t.pcs_ws_on == 1 || t.pcs_ws_on == 2)) return;
  if ((o.pcs_full_weight || o.pcs_w > 0.0) && t.pcs_ws_on != -1) return;
  wrnmsg("PCS term has weight 0: pcs_ws_on := 2 gives it weight_pcs.");
}

}  // namespace ori_schedule
