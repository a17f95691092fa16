// Entry numbers of a shift-list column: which numbers the atoms hold and a
// free number for an atom that needs one.
#pragma once
#include <unordered_map>
#include <vector>

// An entry number marks the atom's line in a proton list, whose number field
// holds six digits; an entry without a shift is stored with its number
// negated, and -999999 already means "no entry". So 999998 is the largest
// number that every entry can carry.
constexpr int kLargestEntry = 999998;
constexpr int kNoEntryNumber = -999999;

// Numbers handed out in one column so that no two atoms share one. An entry
// holds its number whatever its sign (a negative number is an entry read
// without a shift); 0 and -999999 hold none.
class EntryNumbers {
 public:
  // The atoms flagged in `held` (1..na; all when empty) keep their entries
  // and hold their numbers.
  EntryNumbers(int list, const std::vector<char>& held, int largest = kLargestEntry);
  // The number asked for when it fits and nobody holds it, else one above
  // the largest number in use, else the lowest free one; the number is held
  // from then on. 0 after the error "No free entry number left in chemical
  // shift list N." when every number is held.
  int take(int wanted);
  // Holds a number (any sign) / gives up one hold of it.
  void hold(int number);
  void release(int number);
  bool held(int number) const;

 private:
  int list_, limit_;
  std::unordered_map<int, int> count_;  // holds per number (absolute value)
  int largest_ = 0;                     // largest held number up to the limit
  int low_ = 1;                         // no free number lies below
};
