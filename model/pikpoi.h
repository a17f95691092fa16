// Group pointers of multiply assigned peaks: consecutive peak records with
// the same number and list form one group (one measured peak with its
// alternative assignments); volume shares and equality of groups.
#pragma once
#include <functional>

// Rebuilds inpk over the npeaks records: the first record of a group holds
// the number of records in it, every further record the first record's index
// minus its own. From record `from` on, the records before it keeping
// theirs (a record that continues the group before it joins that group).
void pikpoi(int from = 1);
// The first record of the group that holds peak record i.
int pikhead(int i);
// Number of peaks among the records for which `counted` holds: a group
// counts once however many of its records do.
int pikcount(const std::function<bool(int)>& counted);
// Scales the volume contributions `volcon` of each group to sum 1; a group
// whose contributions sum to 0 or less keeps them.
void pikvol();
// True when peak records i and j head different groups holding the same
// multiset of unordered atom pairs; false for i = j and continuation lines.
bool pikeq(int i, int j);

