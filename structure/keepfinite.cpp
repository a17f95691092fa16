// The last guard of the runs that change the current structure: a run that
// ends with a non-finite angle, coordinate or target function keeps the
// structure it started from.
#include "structure/keepfinite.h"

#include <algorithm>
#include <cmath>

#include "mervol/messages.h"
#include "model/quantities.h"
#include "model/telvadata.h"

namespace {

// The current structure's entries of dval (-6..nd) and coo (columns 0..na).
bool held() {
  const auto& d = telvadata;
  return d.dval.allocated() && d.coo.allocated() && d.dval.lbound() == -6 && d.dval.ubound() >= d.nd &&
         d.coo.ubound(2) >= d.na;
}
double* dvalp() { return telvadata.dval.data(); }
double* coop() { return telvadata.coo.data(); }
std::size_t ndval() { return std::size_t(telvadata.nd + 7); }
std::size_t ncoo() { return 3 * std::size_t(telvadata.na + 1); }

}  // namespace

bool current_finite(double f) {
  if (!std::isfinite(f)) return false;
  if (!held()) return true;
  auto finite = [](const double* p, std::size_t n) { return std::all_of(p, p + n, [](double x) { return std::isfinite(x); }); };
  return finite(dvalp(), ndval()) && finite(coop(), ncoo()) && coordinates_writable();
}

bool coordinates_writable() {
  for (int a = 1; a <= telvadata.na; ++a)
    if (!quantity::writablecoordinates(&telvadata.coo(1, a))) return false;
  return true;
}

KeptStructure::KeptStructure() {
  tf_ = telvadata.tf;
  if (!held()) return;
  nd_ = telvadata.nd, na_ = telvadata.na;
  dval_.assign(dvalp(), dvalp() + ndval());
  coo_.assign(coop(), coop() + ncoo());
}

bool KeptStructure::restore_unless_finite(double f, const char* run) const {
  if (current_finite(f)) return false;
  auto& d = telvadata;
  if (held() && d.nd == nd_ && d.na == na_ && !dval_.empty()) {
    std::copy(dval_.begin(), dval_.end(), dvalp());
    std::copy(coo_.begin(), coo_.end(), coop());
  }
  d.tf = tf_;
  if (d.target.allocated() && d.target.lbound() <= 0) d.target(0) = tf_;
  errmsg(std::string(run) + " reached a value that is not finite: the structure it started from is kept.");
  return true;
}
