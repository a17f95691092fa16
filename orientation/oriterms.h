// Orientation-restraint state the target function reads (`max_oriw`) and the
// energy and gradient terms of the RDC and PCS restraints. The terms stand as
// zero contributions until the RDC and PCS data exist.
#pragma once

struct OriData {
  int max_oriw = 0;  // 1: the terms use their full weights (gradient check)
};
extern OriData ori_data;

namespace ori_viol {
double calcvapviolsum();  // vector-angle RDC term
double calcvtpviolsum();  // vector-tensor RDC term
double calcpcsviolsum();  // pseudocontact-shift term
}  // namespace ori_viol

namespace ori_grad {
// Each adds its term's derivative into g(1..ndfree) (g[0] is angle 1).
void oi_grad(double* g);
void trad_rdc_grad(double* g);
void pcs_grad(double* g);
}  // namespace ori_grad
