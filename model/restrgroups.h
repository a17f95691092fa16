// Multiple-assignment groups of distance restraints: the pointer array
// `indco` rebuilt from the bounds, and equality of groups.
#pragma once
#include "model/telvadata.h"

// Rebuilds `indco` over restraints 1..`ndco`: a non-zero bound heads a group,
// each following bound of 0 joins it. Fatal when a group has no head.
void dcopoi();
// True when restraints i and j head different groups with the same multiset
// of unordered atom pairs; false for i = j and continuation lines.
bool dcoeq(int i, int j);
// The comparison shared by peaks and restraints: ptr is the group pointer,
// atoms the (2, n) atom array of the records.
bool samepairs(const IArr& ptr, const IArr& atoms, int i, int j);
