// Entry numbers of a shift-list column that no other atom of the column holds.
#include "model/entrynumbers.h"

#include <algorithm>
#include <cstdlib>

#include "mervol/messages.h"
#include "model/telvadata.h"

// Counts the holders of the entry numbers in one shift-list column and hands out numbers nobody
// holds. The constructor registers the numbers found in iprot; hold and release then adjust the
// counts, and take picks a number and holds it. largest_ and low_ spare take a search from 1.
EntryNumbers::EntryNumbers(int list, const std::vector<char>& held, int largest)
    : list_(list), limit_(largest) {
  const Telvadata& d = telvadata;
  for (int a = 1; a <= d.na; ++a)
    if (held.empty() || held[size_t(a)]) hold(d.iprot(a, list));
}

void EntryNumbers::hold(int number) {
  if (number == 0 || number == kNoEntryNumber) return;
  int n = std::abs(number);
  ++count_[n];
  if (n <= limit_) largest_ = std::max(largest_, n);
}

void EntryNumbers::release(int number) {
  if (number == 0 || number == kNoEntryNumber) return;
  int n = std::abs(number);
  auto it = count_.find(n);
  if (it == count_.end()) return;
  if (--it->second <= 0) count_.erase(it);
  // low_ is just a lower bound, so lowering it is valid even while other holds of n remain.
  low_ = std::min(low_, n);
}

bool EntryNumbers::held(int number) const {
  return number != 0 && number != kNoEntryNumber && count_.count(std::abs(number)) > 0;
}

int EntryNumbers::take(int wanted) {
  int e = 0;
  if (wanted >= 1 && wanted <= limit_ && !held(wanted)) {
    e = wanted;
  } else if (largest_ < limit_) {
    // With limit 5 and 1, 2 and 5 held, take(2) cannot append and returns 3.
    e = largest_ + 1;
  } else {
    while (low_ <= limit_ && held(low_)) ++low_;
    if (low_ > limit_) {
      errmsg("No free entry number left in chemical shift list " + intp(list_) + ".");
      return 0;
    }
    e = low_;
  }
  hold(e);
  return e;
}
