// Orientation-independent RDC restraints: allowed ranges of the angle between
// two RDC vectors of one alignment, their combination over alignments, the
// ranking by width and the kept percentage.
#pragma once
#include <vector>

#include "orientation/oridata.h"

namespace ori_oi {

// Bound of an absent range and of a restraint not yet written.
constexpr double kNoBound = -9999.0;

// All restraints of the last generation, narrowest first.
extern DArr<oi_record> full_dipoles;

// Ranges of the angle between two vectors whose couplings, normalised by
// their dipole types, are v1 and v2 in an alignment of axial component
// `axial` (divided by hn_max) and rhombicity `rhombic`: angles[0..1] range 1,
// angles[2..3] range 2 or kNoBound twice. All four are kNoBound when the pair
// restrains nothing (both vectors in the plane of an axially symmetric tensor).
void calculateoiangles(double v1, double v2, double axial, double rhombic, double angles[4]);
// Merges two overlapping ranges into one; returns the total width.
double mergeranges(double r[4]);
// Intersects restraint m with new ranges (lo2 of kNoBound, or 9998 and more,
// means a single range); marks m dropped when nothing is left.
void combineranges(oi_record& m, double lo1, double lo2, double hi1, double hi2);
void combineoi(int m, double lo1, double lo2, double hi1, double hi2);
// Last restraint among 1..k-1 on the vectors of RDCs i and j, or -1.
int findrestraint(int k, int i, int j);
// Number of restraint slots for all pairs (mode 1) or pairs of one dipole type (0).
int getnooirestraints(int mode);
// RDCs of orientation o with dipole type t.
int nodipoles(int o, int t);
// Indices of the RDCs of orientation o in ascending order: list(1..n).
void selectorientation(int o, DArr<int>& list, int& n);
// The nine (x, y) pairs of value - tolerance, value, value + tolerance of a
// and b (normalised), x outer: out[2m], out[2m+1].
void combinations(const rdc_record& a, const rdc_record& b, double out[18]);
// Writes restraint k from RDCs i and j, or lowers k when the pair adds none.
void generateoirestraint(int i, int j, int& k, double axial, double rhombic);
// Keeps the written, not dropped restraints; sets n_oi_rdc and each noi.
void cleanoirestraints();
// Keeps the narrowest p percent of full_dipoles in force.
void reduceoirestraints(double p);
// oi_dip and full_dipoles as n fresh records.
void initializedipoles(int n);
// Generates, combines, ranks and selects all restraints.
void calculateoirestraints();
// Drops every restraint in force, so that the next evaluation generates anew.
void dropoirestraints();
// Cosines of the bounds of the restraints in force (4 per restraint, range 2
// of a single range as cos 0, that is nothing), made when they were selected;
// null when oi_dip has changed since.
const double* cosbounds();

}  // namespace ori_oi
