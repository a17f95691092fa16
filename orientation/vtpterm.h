// The vector-tensor RDC term: couplings back-calculated from a tensor fixed
// to a tensor molecule or fitted to the structure, its violation list and
// the per-violation vectors of its gradient.
#pragma once
#include <vector>

namespace ori_viol {
// Builds trad_viol for the current structure with the current k1.
void rdc_trad_viol();
// True when the last trad_viol came from the fitted-tensor (SVD) variant.
bool trad_viol_fitted();
}  // namespace ori_viol

namespace ori_grad {
// Vector f of each trad_viol record (3 per record) with force constant k1,
// and the unit of its RDC vector in iunit.
void calcr_trad(std::vector<double>& f, double k1);
}  // namespace ori_grad
