// Expected peaks of the problem from the data model's expected-peak table
// (exppeakbuilder_class).
#pragma once
#include "assign/atom.h"
#include "assign/coh.h"
#include "assign/exppeak.h"

namespace exppeakbuilder_class {

// Builds the expected-peak set; an empty table ends the program with
// "No expected peaks".
void build_peaks(allexppeaks& set, allatoms& atoms, allcohs& cohs);

}  // namespace exppeakbuilder_class
