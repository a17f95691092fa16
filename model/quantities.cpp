// The table of quantity ranges and the one check of a value against them.
#include "model/quantities.h"

#include <cctype>
#include <cmath>

#include "mervol/messages.h"
#include "mervol/textutil.h"

namespace quantity {

namespace {

// Where a range is not given elsewhere, the one that keeps a result
// meaningful: a weight, tolerance, cap or cutoff is never negative; a bound
// is above 0, since a bound of 0 marks a further assignment of a restraint;
// a threshold of 0 takes no residue (the local target function is never
// below 0).
constexpr Range kTable[] = {
    {"value", 0.0, 0.0, false, false, false, false},
    {"distance bound", 0.0, 0.0, true, false, true, false},
    {"weight", 0.0, 0.0, true, false, false, false},
    {"tolerance", 0.0, 0.0, true, false, false, false},
    {"confinement cap", 0.0, 0.0, true, false, false, false},
    {"quality factor", 0.0, 0.0, true, false, false, false},
    {"support", 0.0, 0.0, true, false, false, false},
    {"threshold", 0.0, 0.0, true, false, true, false},
    {"violation cutoff", 0.0, 0.0, true, false, false, false},
    {"X-PLOR distance", 0.0, 0.0, true, false, false, false},
    {"half-width", 0.0, 180.0, true, true, true, true},
    {"maximal width", 0.0, 360.0, true, true, true, false},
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

}  // namespace quantity
