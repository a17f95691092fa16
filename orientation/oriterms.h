// The energy and gradient terms of the RDC and PCS restraints, read by the
// target function and its gradient; the data they work on is in oridata.h.
#pragma once
#include "orientation/oridata.h"

namespace ori_viol {
double calcvapviolsum();  // vector-angle RDC term
double calcvtpviolsum();  // vector-tensor RDC term
double calcpcsviolsum();  // pseudocontact-shift term
// Calculated shifts, differences and violations of the PCS records for the
// current structure at the current weight, without the sum.
void pseudo_viol();
}  // namespace ori_viol

namespace ori_grad {
// Each adds its term's derivative into g(1..ndfree) (g[0] is angle 1).
void oi_grad(double* g);
void trad_rdc_grad(double* g);
void pcs_grad(double* g);
}  // namespace ori_grad
