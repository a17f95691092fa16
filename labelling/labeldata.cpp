// The labelling data module and its defaults at molecule completion.
#include "labelling/labeldata.h"

// Holds the one shared instance of the labelling data and sets or releases its parts as a molecule
// comes and goes. lab_inilab must run before per-atom entries are indexed, and it also resets
// prices, allowed duplicates, classes and the batch.
LabLabeldata lab_labeldata;

namespace {
struct PriceRow { const char* name; int c13, n15, both; };
// Row order is the type index: row r - 1 fills type r, so rows must not be moved. CYS fills two
// types, 5 and 6, with equal prices.
constexpr PriceRow kPrices[kLabTypes] = {
    {"ALA", 174, 157, 1778},     {"ARG", 1936, 10000, 2288}, {"ASN", 10000, 10000, 10000},
    {"ASP", 448, 149, 726},      {"CYS", 218, 187, 352},     {"CYS", 218, 187, 352},
    {"GLN", 2257, 220, 2244},    {"GLU", 1291, 193, 1180},   {"GLY", 333, 65, 635},
    {"HIS", 731, 324, 10000},    {"ILE", 259, 167, 10000},   {"LEU", 89, 58, 961},
    {"LYS", 1016, 217, 1996},    {"MET", 1463, 211, 1430},   {"PHE", 180, 35, 308},
    {"PRO", 216, 150, 365},      {"SER", 3696, 2125, 2125},  {"THR", 865, 834, 835},
    {"TRP", 226, 154, 798},      {"TYR", 106, 105, 617},     {"VAL", 54, 77, 810},
};
}  // namespace

void lab_inilab(int na) {
  LabLabeldata& d = lab_labeldata;
  d.ainclude.assign(na, 1);
  d.imarker.assign(na, 0);
  d.alaba.assign(na, 1.0);
  d.rc13lab.assign(na, 0.5);
  d.rn15lab.assign(na, 0.5);
  for (int r = 1; r <= kLabTypes; ++r) {
    d.price_asname[r] = kPrices[r - 1].name;
    d.price_catoms[r] = kPrices[r - 1].c13;
    d.price_natoms[r] = kPrices[r - 1].n15;
    d.price_bothatoms[r] = kPrices[r - 1].both;
  }
  d.iallowed_dupes.fill(1);
  d.ibatch_front.fill(0);
  d.ibatch_end.fill(0);
  d.ibatch_cluster.fill(0);
  d.ibatchsize = 0;
  d.isample_class.fill(0);
}

void lab_dstroylab() {
  LabLabeldata& d = lab_labeldata;
  // Clearing also gives the memory back, leaving these arrays at size 0 until the next lab_inilab.
  d.alaba.clear();
  d.imarker.clear();
  d.rc13lab.clear();
  d.rn15lab.clear();
}
