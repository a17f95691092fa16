// Expected peaks of the problem from the data model's expected-peak table
// (exppeakbuilder_class).
#pragma once
#include "assign/atom.h"
#include "assign/coh.h"
#include "assign/exppeak.h"
#include "assign/spec.h"
#include "model/spectradata.h"

namespace exppeakbuilder_class {

// Builds the expected-peak set for a problem of nspec spectra; an empty
// table ends the program with "No expected peaks", as does a row whose
// spectrum lies outside 1..nspec or out of order, or whose atom has no
// coherence.
void build_peaks(allexppeaks& set, allatoms& atoms, allcohs& cohs, int nspec);
// Expected spectrum k is scored against measured spectrum k, dimension by
// dimension: ends the program naming both when an expected peak has another
// number of dimensions than its spectrum, or observes another element in a
// dimension (the element of the coherence against the spectrum's).
void check_spectra(const allexppeaks& set, const allcohs& cohs, const allspectra& spectra);
// One table row: "Read peaks for: " with its spectrum, then its atoms.
void print_spec(const expeak& row);

}  // namespace exppeakbuilder_class
