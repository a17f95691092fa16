// Labelling commands and routines without a slot in the command table: GA runs,
// one sample's atoms, the peak list and the merge of several runs.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "mervol/words.h"

void pairlabelschedule(Words& par, int& count, int len);
void paramsearchga(Words& par, int& count, int len);
void selectsample(Words& par, int& count, int len);
void showmethepeaks(Words& par, int& count, int len);
void putthreadstogether(Words& par, int& count, int len);

// True when an atom of the residue with the given library atom type is selected.
bool istypeselected(int atomtype, int residue);

namespace uniquepairs {

// Selects the atoms labelled in one sample of a stored labelling: 13C side
// (atom types 2, 3, 7, 8) of the front types, 15N side (2, 3, 11) of the end
// types of the entries whose code holds the sample. False (with an error,
// selection unchanged) when the sample or the labelling number is illegal.
bool select_sample_from_memory(int sample, int rank);

// The parameter grid of the genetic-algorithm search: population sizes and
// evolution steps as first..last by step, mutation rates k/10 for k = 1..rates.
struct GaGrid {
  int popfirst = 250, poplast = 350, popstep = 20;
  int evofirst = 1000, evolast = 2000, evostep = 100;
  int rates = 10;
  int mask = 524287;
  double elite = 5.0;
};
struct GaPoint {
  int popsize = 0, evotime = 0;
  double mutation = 0.0;
};
// The runs of a grid in their order (population outer, steps, rate inner).
std::vector<GaPoint> gridpoints(const GaGrid& grid);
// Runs employga at every point of the grid, each with a seed from `seed`;
// a refused run (no pairs, a run log that cannot be written) ends the search.
void paramsearch(const GaGrid& grid, const std::function<int()>& seed);

// Merges labelling files base1..baseN: scores every labelling found and keeps
// the ten best distinct ones as stored labellings 1 to 10.
void collectresults(const std::string& base, int count);

}  // namespace uniquepairs
