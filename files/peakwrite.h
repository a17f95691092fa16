// Peak-list writers (XEASY, NMRView and SPARKY) and the write command's
// kinds `peaks`, `xpk` and `sparky`.
#pragma once
#include <ostream>
#include <string>

#include "files/writecmd.h"

// Layouts of a written peak list.
enum PeakLayout { kPeakXeasy = 0, kPeakNmrview = 1, kPeakSparky = 2 };

// The format word of nd file columns whose canonical dimensions are
// perm[0..nd-1], elem[0..3] being the elements of canonical dimensions 1..4.
// It reads back (pikfmt) to the same permutation and elements.
std::string pikword(int nd, const int perm[4], const int elem[4]);

// Writes the selected peaks in table order. `format` blank takes the layout
// from the peak lists; `reference` writes iparef instead of ipa (heads only);
// `names` writes atom names instead of shift-list numbers (XEASY). A value
// wider than its columns is written whole, set off by a blank; a value that
// no reader takes back (a negative peak number, nan, an infinity) is refused
// by name. Returns false, with nothing written, after an error (message
// given). The counts are what the file holds: `peaks` the groups written
// (a member written in place of its unselected head counts its group),
// `assigned` the records written whose two assigned atoms read back,
// `unnumbered` the assigned records of the XEASY number form with a written
// atom that has no number in the shift list (written as 0).
bool putpik(std::ostream& out, int kind, const std::string& format, bool reference, bool names,
            int& peaks, int& assigned, int& unnumbered);

namespace peakwrite {
// Options of the three kinds. Summary:
//   Peak list "f" written, N peaks, M assignments.
// and, when the number form lost atoms, a warning that names keeps them.
inline const char* const kPeakSpec = "format=*= reference names";
WriteSummary write_peaks(std::ostream& out, const WriteCtx& c);
}  // namespace peakwrite
