// The vector-angle RDC term: the penalty of one orientation-independent
// restraint and the violation list that the term and its gradient share.
#pragma once
#include <vector>

#include "orientation/oridata.h"

namespace ori_viol {

// Angle between a and b: acos of the normalised scalar product, a cosine in
// (1, 1.01) counting as 1.
double vectorangle(const double a[3], const double b[3]);
// Angle between the two vectors of restraint m in the current structure,
// 0 or pi when rounding puts the cosine beyond +-1.
double rdc_oi_angle(const oi_record& m);
// Penalty of angle theta for restraint m with force constants k1 (outside the
// outer bounds) and k2 (in the gap between two ranges), including `wori`:
// kind 1 outer (deviation = theta - crossed bound), 2 gap (deviation = phase),
// 0 none.
void oi_penalty(double theta, const oi_record& m, double k1, double k2, double wori, double& energy,
                double& deviation, int& kind);
// The same with the current k1_oi, k2_oi and wori.
void rdc_oi_error(double theta, const oi_record& m, double& energy, double& deviation, int& kind);
// Builds oi_viol and jori from the restraints in force (generated when none).
void rdc_oi_viol();

}  // namespace ori_viol

namespace ori_grad {
// Vector f of each oi_viol record (3 per record) for force constants k1, k2.
void calcr_oi(std::vector<double>& f, double k1, double k2);
// c = a x b.
void vector_product(const double a[3], const double b[3], double c[3]);
}  // namespace ori_grad
