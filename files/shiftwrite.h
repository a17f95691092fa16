// Chemical-shift list writers (XEASY proton list, NMR-STAR 2.1 and 3), the
// one-letter residue codes and the write command's kinds `prot` and `bmrb`.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "files/writecmd.h"

// Forms of a written shift list.
enum ShiftForm { kProtList = 1, kStarList = 2, kStarDetails = 3 };

// One-letter code of a residue name: the first three characters (characters
// 2 to 4 of RADE, RCYT and RGUA) looked up among the amino acids and
// nucleotides; 'X' when unknown.
char rcode(const std::string& name);

// Work arrays of the NMR-STAR writer, one entry per atom (index 1..na).
struct ShiftTable {
  std::vector<int> num, code;
  std::vector<double> val, err;
  explicit ShiftTable(int na)
      : num(size_t(na) + 1, 0), code(size_t(na) + 1, 1), val(size_t(na) + 1, 999.0), err(size_t(na) + 1, 0.0) {}
};

// Enters the value of `atom` in shift list `list` into entry j with the
// ambiguity code `code`, when the atom has an entry and entry j is still open
// (number below 1 or value above 990).
void setshi(int j, int atom, int list, int code, ShiftTable& w);
// Fills the NMR-STAR table from the selected atoms of list `list`
// (pseudo-atoms expanded; with `form` kStarList methyl groups are kept as
// they are) and settles the ambiguity codes of partner groups.
void fillshifts(int list, int form, ShiftTable& w);

// Writes shift list `list` in `form`; `version` 2 or 3 for NMR-STAR;
// `multiple` writes the single values (XEASY form). Returns the number of
// entries written that hold a shift (rows of entries without one are not
// counted), -1 after an error (message given, nothing written).
int putpro(std::ostream& out, int list, int form, int version, bool multiple);

namespace shiftwrite {
// Options of `prot` and `bmrb`. Summary:
//   Chemical shift list "f" written, N chemical shifts.
// Error: "Illegal chemical shift list number N.".
inline const char* const kShiftSpec = "list=@i=1 nmrstar=1<@i<4=2 details multiple";
WriteSummary write_shifts(std::ostream& out, const WriteCtx& c);
}  // namespace shiftwrite
