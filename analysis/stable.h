// Stereospecific assignment table (`stable`): the diastereotopic pairs whose
// swap state agrees in most selected structures, optionally made assignments.
#pragma once
#include "model/telvadata.h"

// Lists the pairs whose first atom is in mask (made pairwise by the caller)
// that are in the same state in at least `structures` selected structures and
// have a target-function gap of at least `gap`; structures is lowered to the
// number of selected structures. With apply, swaps the pairs swapped by the
// majority throughout the data and marks every listed pair as assigned.
void stable(const LArr& mask, int& structures, double gap, bool apply);
