// Weight schedules of the orientation terms during a dynamics run: the shared
// quadratic ramp, the tensor refits, the percentage of orientation-independent
// restraints in force and the schedules of the RDC and PCS weights.
#pragma once

namespace ori_schedule {
// Weight at step s of n for a ramp from fraction a to fraction b of the run
// up to the full weight w: 0 up to step a n, w from step b n on, quadratic
// between. With b <= a the weight jumps from 0 to w at step b n.
double ramp(int s, int n, double a, double b, double w);
// True when step s of n refits the tensors: opt_tensor 1, s above
// n opt_start and a multiple of the period trunc(opt_start / opt_count n).
// A period below 1 refits never.
bool refit_due(int s, int n);
// At a refit step fits every orientation to the current structure, letting
// a fit better than opt_treshold replace its axial and rhombic components;
// true when it did.
bool refit(int s, int n);
// Percentage of orientation-independent restraints in force at step s of n,
// into p; false when the step leaves the selection as it is (no scaling,
// rdc_vas1_on not 1, or s outside the open span n oip_start .. n oip_end).
bool oi_percentage(int s, int n, double& p);
// Selects the percentage of oi_percentage when the step changes it.
void percentage_ramp(int s, int n);
// Vector-tensor term: rdc_dir_k1 from the switch rdc_vts_on, tensor refits.
void rdc_trad_schedule(int s, int n);
// False, with the error of the first step, when the vector-angle schedule of
// a run would find the axial and rhombic components undefined.
bool angle_schedule_ready();
// Vector-angle term: k1_oi and k2_oi from rdc_vas1_on and rdc_vas2_on, the
// restraints generated at the first step and after each refit.
void rdc_oi_schedule(int s, int n);
// Both RDC terms: as the two above, without the gap penalty (k2_oi 0).
void rdc_combined_schedule(int s, int n);
// Sets pcs_w from the switch pcs_ws_on: -1 off (weight 0, switch reset to
// 0), 0 keep, 1 ramp, 2 constant full weight.
void pcs_schedule(int s, int n);
// RDCs were loaded (read or made): the vector-tensor term takes weight_rdc as
// its force constant, so that a term said to be active acts in minimisation
// and in dynamics alike; a switch -1 left by clearing the data becomes 0.
// The vector-angle term likewise takes oi_k1 and oi_k2 (no gap penalty with
// rdc_potential 3), its switches -1 becoming 0.
void tensor_weight_loaded();
// PCSs were loaded (read or made): the PCS term takes weight_pcs, a switch
// pcs_ws_on -1 left by clearing the data becoming 0.
void pcs_weight_loaded();
// Before a new dynamics run of n steps: a ramp or the constant switch sets
// the force constant (or the PCS weight) of step 0, so that the run starts
// from its schedule.
void dynamics_start_weights(int n);
// Before a minimisation: the switch -1 is consumed (force constant 0) and
// the switch 2 gives the vector-tensor term weight_rdc, the vector-angle
// term oi_k1 and oi_k2, the PCS term weight_pcs; 0 and 1 keep them.
void minimize_weights();
// Warns when the vector-tensor term is active with RDCs loaded but the run
// about to start would evaluate it with force constant 0, naming the switch
// that turns it on; `dynamics` tells whether the run follows the schedules.
void warn_inert_tensor(bool dynamics);
// The same for the vector-angle term (rdc_potential 2 or 3) and the PCS term.
void warn_inert_angles(bool dynamics);
void warn_inert_pcs(bool dynamics);
}  // namespace ori_schedule
