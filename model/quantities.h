// The ranges of the quantities that enter from files, commands and variables
// (weights, tolerances, bounds, caps, thresholds, widths): one table and one
// check, so that a value refused on one path is refused on every other.
#pragma once
#include <string>

namespace quantity {

enum Id {
  kValue,       // value of a coupling restraint or a Karplus coefficient: any finite number
  kBound,       // distance bound, upper or lower limit (Angstrom)
  kWeight,      // weight of a restraint or of a target-function term
  kTolerance,   // tolerance of a coupling restraint
  kOriValue,    // value of an RDC or PCS restraint
  kOriTolerance, // tolerance of an RDC or PCS restraint
  kCap,         // confinement cap of a distance restraint, violation cap
  kQuality,     // quality factor of a distance restraint
  kSupport,     // support of a distance-restraint assignment
  kThreshold,   // local target-function threshold of the angle statistics
  kCutoff,      // violation cutoff of the violation lists
  kXplorNumber, // d, d-minus and d-plus of an XPLOR distance restraint
  kHalfWidth,   // half-width of an XPLOR dihedral restraint (degrees)
  kMaxWidth,    // largest width of a derived angle restraint (degrees)
  kSteps,       // number of minimisation or dynamics steps
  kGridSteps,   // grid points per full turn of a torsion in the grid search
  kTfCut,       // target-function cut-off of the grid search
  kTemperature, // reference or start temperature of the dynamics
  kTimeStep,    // time step of the dynamics
  kTensor,      // magnitude of an alignment or susceptibility tensor
  kRhombicity,  // rhombicity of an alignment tensor
  kAngleBound,  // bound of an angle restraint (degrees)
  kDuplicates,  // pairs of one type pair that may share a code (labelling design)
  kMass,        // mass of an atom (the dynamics' mass model of atom masses)
  kRadius,      // steric radius of an atom (Angstrom; 0 makes no steric atom)
  kShift,       // chemical shift of an atom (ppm)
  kShiftError,  // tolerance (error) of an atom's chemical shift (ppm)
  kVolume,      // volume of a peak
  kPosition,    // position of a peak in one dimension (ppm)
  kPeakQuality, // quality of a peak
  kSetting,     // any other real setting: a finite number of bounded size
  kCount
};

struct Range {
  const char* name;  // as the messages name the quantity
  double lo, hi;
  bool haslo, hashi;
  bool lostrict, histrict;  // ends excluded
};

const Range& range(Id q);

// True when v is a finite number within the range of q.
bool within(Id q, double v);
// The check every path calls: false, with the error "<Name> <value> out of
// range (<range>).", when v is not within the range of q.
bool check(Id q, double v);
// The range in words ("at least 0", "above 0 and below 180").
std::string describe(Id q);
// The bound of an option spec that takes a real of the range: "0.0<=@r" for
// "at least 0"; the caller appends "=default".
std::string optionreal(Id q);
// The same for an option that takes a whole number of a counted quantity:
// "0<=@i<=10000000".
std::string optionint(Id q);

// The coordinates that every coordinate writer can write: those of the
// narrowest, the PDB file (8 columns with 3 decimals: what rounds to
// -999.999 to 9999.999, given here to the 4 decimals of the own format,
// whose 11 columns hold more). A
// coordinate beyond them is refused where it enters (read cor), and a
// structure with one is no structure to keep (dynamics, minimisation), so
// that every structure the program keeps can be written in either format.
constexpr double kCoordLo = -999.9994, kCoordHi = 9999.9994;
// True when the atom's coordinates x, y, z are within them, or when the atom
// has none (its first coordinate the mark 1e10).
bool writablecoordinates(const double* xyz);

}  // namespace quantity
