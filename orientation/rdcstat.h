// RDC fit statistics over an ensemble: per orientation the correlation, Q
// factors, tensor magnitude and rhombicity of the tensor fits, and their block.
#pragma once

namespace ori_statrdc {
// Starts a series: one record per orientation, reset.
void init_rdc_stat();
// Adds the fit of structure istr to orientation iori: rhombicity rh,
// magnitude mag (Hz, signed), correlation r, Q and Qn (fractions) and the
// five tensor parameters in Hz.
void rdc_svd_stat(int istr, int iori, double rh, double mag, double r, double q, double qn,
                  const double* tensor);
// Ends the series over nstr structures: means and deviations in place, the
// printed block and two command results per orientation.
void print_rdc_svd_stat(int nstr);
// True between init_rdc_stat and print_rdc_svd_stat while orientation iori
// has a record: fits outside a series are not recorded.
bool series_open(int iori);
}  // namespace ori_statrdc
