// Group pointers of multiply assigned peaks: consecutive peak records with
// the same number and list form one group (one measured peak with its
// alternative assignments).
#pragma once

// Rebuilds inpk over the npeaks records: the first record of a group holds
// the number of records in it, every further record the first record's index
// minus its own.
void pikpoi();
