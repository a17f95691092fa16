// Peak assignment file writer and the write command's kind `assign`.
#pragma once
#include <ostream>

#include "files/writecmd.h"

// Writes the assignments of the selected peaks of one peak list: a header
// naming the list, then per selected peak its number and one line of
// shift-list numbers per fully assigned possibility. Returns false, with
// nothing written, when the selected peaks belong to more than one list
// (message given). No selected peak writes nothing; both counts are then 0.
bool putass(std::ostream& out, int& peaks, int& assigned);

namespace asswrite {
// No options. Summary:
//   Assignment list "f" written, N peaks, M assignments.
inline const char* const kAssignSpec = " ";
WriteSummary write_assign(std::ostream& out, const WriteCtx& c);
}  // namespace asswrite
