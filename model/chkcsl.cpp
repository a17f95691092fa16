// Consistency check of pseudo-atom shifts against their members.
#include "model/chkcsl.h"

#include <algorithm>

#include "files/textio.h"
#include "mervol/messages.h"
#include "model/telvadata.h"

namespace {

bool has_entry(int a, int l) { return telvadata.iprot(a, l) >= 1; }

// ", NAME 1.234": the name and the shift with 3 decimals.
std::string entry(int a, int l) {
  const auto& t = telvadata;
  return ", " + textio::rtrim(t.anam(a)) + " " + textutil::trim(textio::fmtf(t.shift(a, l), 20, 3));
}

void check(int l, void (*report)(const std::string&)) {
  const auto& t = telvadata;
  for (int a = 1; a <= t.na; ++a) {
    if (!has_entry(a, l) || t.nqa(a) < 1) continue;
    // The member text is built here rather than from print arguments so
    // that groups of any size fit in one message.
    std::string members;
    int last = 0;
    for (int k = 1; k <= t.nqa(a); ++k) {
      int m = t.iqa(k, a);
      if (has_entry(m, l)) members += entry(m, l);
      int p = t.iaq(m);
      if (p >= 1 && p != a && p != last) {
        last = p;
        if (has_entry(p, l)) members += entry(p, l);
      }
    }
    if (members.empty()) continue;
    int r = t.iar(a);
    report("Inconsistency in chemical shift list " + intp(l) + " for " + strp(t.rnam(r)) + " " +
           intp(t.ir(r)) + ": " + strp(t.anam(a)) + " " + realf(t.shift(a, l), 0, 3) + strp(members));
  }
}

}  // namespace

void chkcsl(int list, void (*report)(const std::string&)) {
  const auto& t = telvadata;
  if (!t.iprot.allocated()) return;
  int ncol = t.iprot.extent(2);
  if (list >= 1) {
    if (list <= ncol) check(list, report);
    return;
  }
  for (int l = 1; l <= std::min(t.npkl, ncol); ++l) check(l, report);
}
