// Entry numbers of a shift-list column that no other atom of the column holds.
#include <algorithm>

#include "model/telvadata.h"
#include "peaks/shiftops.h"

EntryNumbers::EntryNumbers(int list, const Flags& held) {
  const Telvadata& d = telvadata;
  for (int a = 1; a <= d.na; ++a) {
    int e = d.iprot(a, list);
    if (!held[size_t(a)] || e < 1) continue;
    used_.insert(e);
    largest_ = std::max(largest_, e);
  }
}

int EntryNumbers::take(int wanted) {
  int e = wanted >= 1 && !used_.count(wanted) ? wanted : largest_ + 1;
  used_.insert(e);
  largest_ = std::max(largest_, e);
  return e;
}
