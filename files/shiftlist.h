// Chemical-shift list reader (XEASY proton list, NMR-STAR 2.1 shift loop,
// NMRView shift list) and the read command's handling of the kinds `prot`,
// `bmrb` and `nmrview`.
#pragma once
#include <istream>
#include <string>

// Layouts of a shift list.
enum ShiftLayout { kShiftXeasy = 1, kShiftStar = 2, kShiftNmrview = 3 };

// Reads a shift list into shift column `col` (which must exist), or with
// `multiple` into the single values iacu, cu, dcu. With `add` the entries
// join those of the column and atoms present in both are compared. `mode` is
// the look-up mode (0 error, 1 warning, 2 skip), which also decides how a bad
// line is reported. With `index` NMR-STAR residues are taken by their
// sequential number. `file`, when given, is named in the message on a line
// that does not read. Returns the number of entries with a shift stored;
// `info`, when given, receives what the file held besides.
struct ShiftFileInfo {
  bool star3 = false;  // tags of an NMR-STAR version 3 shift loop
  int found = 0;       // entries whose atom was found (stored or, with `add`, compared)
};
int getpro(std::istream& in, int layout, bool add, int mode, int col, bool multiple, bool index,
           ShiftFileInfo* info = nullptr, const std::string& file = "");

// The read command for a shift list, its options already parsed: fills
// column 1 (with `append` the column after the last peak list) and copies it
// to the later columns.
void readshifts(std::istream& in, const std::string& file, int mode, int layout);
