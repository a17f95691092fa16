// Residue ranges: reading range lists such as "5,10..20" into one flag per
// residue, and writing the compact text of a set of flagged entries.
#pragma once
#include <string>

#include "model/array.h"

// Reads a comma-separated list of range items ("*", "n", "a..b", "a-b", with
// either end left out) whose numbers must lie within low..high; flags
// (residues 1..nr, allocated here when too small) mark the first residue
// bearing each number. On an illegal item: error "Illegal range ..." and
// error true; the flags then hold the items before it.
void mrange(const std::string& text, int low, int high, DArr<bool>& flags, bool& error);

// Compact text of the flagged entries 1..n, e.g. "3..7, 12, 15..18": runs of
// consecutive flagged indices shown by the numbers of their first and last
// entry (each in a field of five characters, leading blanks dropped). The
// text has no length limit: a long list of short runs is never cut.
std::string ranges(const DArr<bool>& flags, const DArr<int>& numbers, int n);

// One range item: low and high hold the bounds on entry and the two ends on
// return; error true (no message) when the item is illegal.
void rangem(const std::string& text, int& low, int& high, bool& error);

// The integer of a left-justified text read in a field of 20 characters
// (blank reads as 0, a leading sign allowed); error true when it does not read.
int intval(const std::string& text, bool& error);
