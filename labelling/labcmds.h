// Labelling routines without a slot in the command table: the allowed-
// duplicates table print, batch helpers, the clock seed and the self-tests.
#pragma once
#include "mervol/words.h"

// Prints the allowed-duplicates table as `setdupes list` does.
void output_dupes();
// Appends the pair (front, end) to the batch; false (with an error) when full.
bool add_to_batch(int& front, int& end);
// Parses the options of a batch edit; nothing else.
void batch_editpair(Words& par, int& count, int len);
// Seed from the local time of day: hour + minute + 54235 * second.
void seed_init_time(int& seed);
// Greedy colouring of six pairs on a fixed conflict table.
void testvertexcolor(Words& par, int& count, int len);

namespace unittest {
void annotate_test(Words& par, int& count);
void expandselection_test(Words& par, int& count);
void fillschednrs_test(Words& par, int& count);
// Sum of 26083 * v over values[0..n-1] with 32-bit wrap-around.
int fingerprint_selection(const int* values, int n, int stride = 1);
void getsampleacids_test();
}  // namespace unittest
