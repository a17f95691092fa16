// The PCS restraint file: reader, summary, writers of the restraints and of
// observed against calculated shifts, and their place in `read` and `write`.
#pragma once
#include <istream>
#include <ostream>

namespace ori_readpcs {
// Reads metal and PCS lines into ori_data, appending when PCS records exist;
// mode is that of `unknown` (0 error, 1 warning, 2 skip). On an error the
// data stay as they were before the call.
void readpcs(std::istream& in, int mode);
// The summary of the weight and the metal tensors (information level 4).
void printpcsinfo();
}  // namespace ori_readpcs

namespace ori_write {
// The PCS restraint file: metal lines, then PCS lines.
void writepcs(std::ostream& out);
// Per selected structure, observed and calculated shifts and their difference.
void writecalcpcs(std::ostream& out);
}  // namespace ori_write

// Registers the kind `pcs` with the read and write commands.
void regpcsfile();
