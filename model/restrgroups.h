// Multiple-assignment groups of distance restraints: the pointer array
// `indco` rebuilt from the bounds, and equality of groups.
#pragma once
#include <vector>

#include "model/telvadata.h"

// Rebuilds `indco` over restraints `from`..`ndco`: a non-zero bound heads a
// group, each following bound of 0 joins it. Fatal when a group has no head.
// Records before `from` keep their pointers: `from` must head a group.
void dcopoi(int from = 1);
// True when restraints i and j head different groups with the same multiset
// of unordered atom pairs; false for i = j and continuation lines.
bool dcoeq(int i, int j);
// The comparison shared by peaks and restraints: ptr is the group pointer,
// atoms the (2, n) atom array of the records.
bool samepairs(const IArr& ptr, const IArr& atoms, int i, int j);
// The given heads of records 1..nrec (group pointer ptr, (2, n) atom array
// atoms) in groups with the same multiset of unordered atom pairs, as
// samepairs compares them. Each group lists its heads ascending; the groups
// come in the order of their first heads. Found by sorting, so that long
// lists need no comparison of every pair.
std::vector<std::vector<int>> pairgroups(const IArr& ptr, const IArr& atoms, int nrec, const std::vector<int>& heads);
// The given restraint heads in groups of equal restraints (what dcoeq
// compares: the same multiset of unordered atom pairs). Each group lists its
// heads ascending; the groups come in the order of their first heads. Found
// by sorting, so that long lists need no comparison of every pair.
std::vector<std::vector<int>> dcogroups(const std::vector<int>& heads);
