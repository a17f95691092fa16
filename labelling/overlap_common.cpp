// What the overlap scores share: the peak dimension atoms, the selection
// test and admission of a peak, and the report of a failed consistency check.
#include <charconv>
#include <iostream>

#include "labelling/overlap.h"
#include "labelling/plainline.h"
#include "mervol/messages.h"
#include "mervol/sysos.h"

namespace util_assertions {

// While this is false the assertion_fail functions return and the caller carries on, so code after
// a call must cope with that.
bool assertions = true;

void assertion_fail() {
  if (!assertions) return;
  putlin(2, "Assertion failed. Stopping.");
  stopit(1);
}

void assertion_fail(int line) {
  if (!assertions) return;
  putlin(2, "Assertion failed at line: " + intp(line) + " Stopping.");
  stopit(1);
}

void assertion_fail(int line, double value) {
  if (!assertions) return;
  putlin(2, "Assertion failed at line: " + intp(line) + " Stopping.");
  plain::Line().s("Var:").s(overlap::fullreal(value)).put();
  // The value line is flushed before stopit ends the program.
  std::cout.flush();
  stopit(1);
}

}  // namespace util_assertions

namespace overlap {

int listdims(int l) {
  const Telvadata& t = telvadata;
  if (l < 1 || l > t.npkl || l > t.ndim.extent()) return 0;
  // No more than 4 dimensions are used, the highest number dimatom knows.
  return std::min(t.ndim(l), 4);
}

int dimatom(int d, int p) {
  const Telvadata& t = telvadata;
  if (d < 1 || d > 4 || p < 1 || p > t.npeaks) return 0;
  // Dimension 3 gives min(2, 3) = 2 and dimension 4 gives min(1, 4) = 1, the assigned atom whose
  // heavy atom is wanted.
  int k = d <= 2 ? d : std::min(5 - d, d);
  int a = t.ipa(k, p);
  if (a < 1 || a > t.na) return 0;
  if (d <= 2) return a;
  int h = t.iah.allocated() ? t.iah(a) : 0;
  return h >= 1 && h <= t.na ? h : 0;
}

bool selected(int p) {
  const Telvadata& t = telvadata;
  if (p < 1 || p > t.npeaks) return false;
  int n = listdims(t.npkl);
  for (int d = 1; d <= n; ++d) {
    // A position above 990 ppm marks a dimension without a value; it does not count against the
    // peak.
    if (t.ppm(d, p) > 990.0) continue;
    int a = dimatom(d, p);
    if (a == 0 || !t.asel(a)) return false;
  }
  return true;
}

bool admitted(int p) {
  if (p < 1 || p > telvadata.npeaks) return false;
  // The peak's own flag can stand in for the selection test, but not for the atoms checked below,
  // which ovperdim needs.
  if (!selected(p) && !telvadata.psel(p)) return false;
  int n = listdims(1);
  for (int d = 1; d <= n; ++d)
    if (dimatom(d, p) == 0) return false;
  return true;
}

std::string fullreal(double x) {
  char b[40];
  // to_chars gives the shortest text that reads back as the same number and adds no closing NUL,
  // so the string is built from r.ptr.
  auto r = std::to_chars(b, b + sizeof b, x);
  return std::string(b, r.ptr);
}

std::string singlereal(float x) {
  char b[40];
  // The float overload matters: 0.4f prints as 0.4, while widened to double it would show
  // 0.4000000059604645.
  auto r = std::to_chars(b, b + sizeof b, x);
  return std::string(b, r.ptr);
}

double listshift(int a, int l) {
  const RArr& s = telvadata.shift;
  if (l < 1 || l > s.extent(2) || a < 1 || a > s.extent(1)) return kNoShift;
  return s(a, l);
}

}  // namespace overlap
