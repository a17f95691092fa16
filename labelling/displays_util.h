// Small look-ups shared by the displays: the code of a pair, the marker and
// the label fraction of an atom, with safe values outside the tables.
#pragma once
#include "labelling/labeldata.h"
#include "labelling/uniquepairs.h"

namespace uniquepairs::display {

// Code of the pair (f, e) in the schedule, 0 outside the code matrix.
inline int codeat(const schedule& sch, int f, int e) {
  return (f >= 1 && f <= kCodeDim && e >= 1 && e <= kCodeDim) ? sch.code(f, e) : 0;
}
// Marker of an atom, 0 when it has none.
inline int markerat(int atom) {
  const auto& m = lab_labeldata.imarker;
  return (atom >= 1 && atom <= m.size()) ? m[atom] : 0;
}
// Label fraction of an atom, 1 when none is set.
inline double labelat(int atom) {
  const auto& a = lab_labeldata.alaba;
  return (atom >= 1 && atom <= a.size()) ? a[atom] : 1.0;
}

}  // namespace uniquepairs::display
