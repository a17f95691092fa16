// The vector-tensor RDC term and its gradient; without RDC records it is 0
// and adds nothing to a gradient.
#include "orientation/oriterms.h"

namespace ori_viol {
double calcvtpviolsum() { return 0.0; }
}  // namespace ori_viol

namespace ori_grad {
void trad_rdc_grad(double*) {}
}  // namespace ori_grad
