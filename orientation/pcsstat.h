// PCS statistics over an ensemble: per metal the correlation of calculated
// with observed shifts in every selected structure, and its printed block.
#pragma once

namespace ori_statpcs {
// Starts a series: one record per metal, reset.
void init_pcs_stat();
// Adds the correlation of the current calculated shifts of metal imetal
// (observed first) as that of structure istr.
void calc_pcs_stat(int imetal, int istr);
// The whole series over the selected structures and the printed block; the
// current structure is restored.
void print_pcs_stat();
}  // namespace ori_statpcs
