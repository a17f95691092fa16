// The vector-angle RDC term and its gradient; without orientation-independent
// restraints it is 0 and adds nothing to a gradient.
#include "orientation/oriterms.h"

namespace ori_viol {
double calcvapviolsum() { return 0.0; }
}  // namespace ori_viol

namespace ori_grad {
void oi_grad(double*) {}
}  // namespace ori_grad
