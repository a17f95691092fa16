// The spectrum builder (specbuilder_class): one measured spectrum per loaded
// peak list, with sort orders, range tree, accuracies and degenerate peaks.
#pragma once
#include "assign/spec.h"

namespace specbuilder_class {

// Fills the empty set from the peak lists of the data model; ends the
// program when there is no list, no peak, a list without peaks or a
// dimension of an element other than H, C, N or P.
void build_spectra(allspectra& all);

}  // namespace specbuilder_class
