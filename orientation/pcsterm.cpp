// The pseudocontact-shift term and its gradient.
#include "orientation/oriterms.h"

namespace ori_viol {
double calcpcsviolsum() { return 0.0; }
}  // namespace ori_viol

namespace ori_grad {
void pcs_grad(double*) {}
}  // namespace ori_grad
