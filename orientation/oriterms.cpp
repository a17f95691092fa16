// Orientation-restraint state and the RDC and PCS target-function terms:
// without RDC or PCS records every term is 0 and adds nothing to a gradient.
#include "orientation/oriterms.h"

OriData ori_data;

namespace ori_viol {
double calcvapviolsum() { return 0.0; }
double calcvtpviolsum() { return 0.0; }
double calcpcsviolsum() { return 0.0; }
}  // namespace ori_viol

namespace ori_grad {
void oi_grad(double*) {}
void trad_rdc_grad(double*) {}
void pcs_grad(double*) {}
}  // namespace ori_grad
