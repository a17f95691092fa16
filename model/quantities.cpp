// The table of quantity ranges and the one check of a value against them.
#include "model/quantities.h"

#include <cctype>
#include <cmath>
#include <utility>

#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/textutil.h"

namespace quantity {

namespace {

// Where a range is not given elsewhere, the one that keeps a result
// meaningful: a weight, tolerance, cap or cutoff is never negative; a bound
// is above 0, since a bound of 0 marks a further assignment of a restraint
// (and at least what the files write, below);
// a threshold of 0 takes no residue (the local target function is never
// below 0).
// Every range is also bounded in size, so that the results a value feeds
// stay finite: a deviation of at most kBig, squared and times a weight of at
// most kMaxWeight, summed over any number of terms, is far from overflow
// (kBig is the "no cap" default of the caps). Counts are bounded so that a
// run ends and its arrays fit; a temperature or time step so that the first
// step of the dynamics cannot overflow.
constexpr double kBig = 1.0E20;
constexpr double kMaxWeight = 1.0E10;
// The distance-restraint files hold a bound with 2 decimals, and a bound
// written as 0.00 would read back as a further assignment: the smallest
// bound is the smallest they write as a bound (0.01).
constexpr double kMinBound = 0.005;
// The grid search marks a forbidden grid point with 1e20 and prints the
// smallest accepted value with 4 decimals in 20 characters: a cut-off stays
// well below the marks and prints.
constexpr double kMaxTfCut = 1.0E14;
// The RDC and PCS files write a value and a tolerance with 3 decimals as a
// word of at most 20 characters: "-100000000000000.000" is the widest.
constexpr double kMaxOri = 1.0E14;
// An atom's mass and steric radius: below 0 a mass leaves the inertia of a
// rigid unit without a positive definite form, and a radius means nothing;
// above these the atom list cannot write them (radius 6 wide, mass 8 wide,
// both with 2 decimals). Within them the dynamics may still be driven too
// hard (tiny masses, huge radii): it then names them with its failure.
constexpr double kMaxMass = 99999.0;
constexpr double kMaxRadius = 999.0;
// A chemical shift and its tolerance as the shift lists hold them: beyond
// 900 in size a value marks an entry without a shift (the lists write it but
// neither count nor read it as one), and the NMR-STAR list writes a value
// with 3 decimals in 8 columns and a tolerance in 7, each apart from the
// field before it ("-99.999" and "99.999" are the widest).
constexpr double kMaxShift = 900.0;
constexpr double kMinShift = -99.9994;
constexpr double kMaxShiftError = 99.9994;
// What the peak selections reach (their ranges of volume, position and
// quality end at 1e20), so that every peak can be selected and written.
constexpr double kMaxPeakValue = 1.0E20;
constexpr Range kTable[] = {
    {"value", -1.0E100, 1.0E100, true, true, false, false},
    {"distance bound", kMinBound, kBig, true, true, false, false},
    {"weight", 0.0, kMaxWeight, true, true, false, false},
    {"tolerance", 0.0, kBig, true, true, false, false},
    {"RDC or PCS value", -kMaxOri, kMaxOri, true, true, false, false},
    {"RDC or PCS tolerance", 0.0, kMaxOri, true, true, false, false},
    {"confinement cap", 0.0, kBig, true, true, false, false},
    {"quality factor", 0.0, kBig, true, true, false, false},
    {"support", 0.0, kBig, true, true, false, false},
    {"threshold", 0.0, kBig, true, true, true, false},
    {"violation cutoff", 0.0, kBig, true, true, false, false},
    {"X-PLOR distance", 0.0, kBig, true, true, false, false},
    {"half-width", 0.0, 180.0, true, true, true, true},
    {"maximal width", 0.0, 360.0, true, true, true, false},
    {"step count", 0.0, 1.0E7, true, true, false, false},
    {"grid step count", 1.0, 3600.0, true, true, false, false},
    {"target-function cut-off", -kMaxTfCut, kMaxTfCut, true, true, false, false},
    {"temperature", 0.0, 1.0E4, true, true, false, false},
    {"time step", 0.0, 10.0, true, true, true, false},
    {"tensor magnitude", -1.0E6, 1.0E6, true, true, false, false},
    {"rhombicity", -0.67, 0.67, true, true, false, false},
    {"angle bound", -720.0, 720.0, true, true, false, false},
    {"allowed duplicate count", 0.0, 0.0, true, false, false, false},
    {"mass", 0.0, kMaxMass, true, true, false, false},
    {"radius", 0.0, kMaxRadius, true, true, false, false},
    {"chemical shift", kMinShift, kMaxShift, true, true, false, false},
    {"chemical shift tolerance", 0.0, kMaxShiftError, true, true, false, false},
    {"volume", -kMaxPeakValue, kMaxPeakValue, true, true, false, false},
    {"peak position", -kMaxPeakValue, kMaxPeakValue, true, true, false, false},
    {"peak quality", -kMaxPeakValue, kMaxPeakValue, true, true, false, false},
    {"setting", -kBig, kBig, true, true, false, false},
};

static_assert(sizeof kTable / sizeof kTable[0] == kCount, "one row per quantity");

std::string number(double v) { return numstr(v, 6); }

}  // namespace

const Range& range(Id q) { return kTable[q]; }

bool within(Id q, double v) {
  const Range& r = kTable[q];
  if (!std::isfinite(v)) return false;
  if (r.haslo && (r.lostrict ? !(v > r.lo) : !(v >= r.lo))) return false;
  if (r.hashi && (r.histrict ? !(v < r.hi) : !(v <= r.hi))) return false;
  return true;
}

std::string describe(Id q) {
  const Range& r = kTable[q];
  std::string lo = r.haslo ? (r.lostrict ? "above " : "at least ") + number(r.lo) : "";
  std::string hi = r.hashi ? (r.histrict ? "below " : "at most ") + number(r.hi) : "";
  if (!r.haslo) return r.hashi ? hi : "finite";
  return r.hashi ? lo + " and " + hi : lo;
}

bool check(Id q, double v) {
  if (within(q, v)) return true;
  std::string name = kTable[q].name;
  name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
  errmsg(name + " " + strp(number(v)) + " out of range (" + describe(q) + ").");
  return false;
}

std::string optionreal(Id q) {
  const Range& r = kTable[q];
  std::string s;
  if (r.haslo) s += number(r.lo) + (r.lostrict ? "<" : "<=");
  s += "@r";
  if (r.hashi) s += (r.histrict ? "<" : "<=") + number(r.hi);
  return s;
}

bool writablecoordinates(const double* xyz) {
  if (xyz[0] == 1e10) return true;
  for (int c = 0; c < 3; ++c)
    if (!(xyz[c] >= kCoordLo && xyz[c] <= kCoordHi)) return false;
  return true;
}

std::string optionint(Id q) {
  const Range& r = kTable[q];
  auto whole = [](double v) { return std::to_string(static_cast<long long>(std::llround(v))); };
  std::string s;
  if (r.haslo) s += whole(r.lo) + (r.lostrict ? "<" : "<=");
  s += "@i";
  if (r.hashi) s += (r.histrict ? "<" : "<=") + whole(r.hi);
  return s;
}

}  // namespace quantity
