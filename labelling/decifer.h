// Matching observed sample patterns against stored labelling 1: a file of
// patterns ("X" at position s = peak in sample s) and the pair carrying each.
#pragma once
#include <string>
#include <vector>

namespace lab_decifer_labeling {

constexpr int kPatterns = 150;  // patterns kept from one file

// The patterns read last: codes and their line numbers (1-based, seqlength used).
extern std::vector<int> schednrs;
extern std::vector<int> reference;
extern int seqlength;

// Reads up to 150 patterns, one per line (positions 1..20 of the line).
// False (with an error, patterns unchanged) when the file cannot be opened.
bool get_schedule_from_file(const std::string& filename);
// Prints each pattern with the pair of stored labelling 1 that has its code.
void get_assigned_pairs();

}  // namespace lab_decifer_labeling
