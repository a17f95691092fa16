// Listing of observed against back-calculated RDCs for every selected structure.
#pragma once
#include <ostream>

namespace ori_write {
// Per structure and orientation the tensor fitted by SVD and each RDC's
// observed, back-calculated and difference; count = RDC lines written.
void writecalcrdc(std::ostream& out, int& count);
}  // namespace ori_write
