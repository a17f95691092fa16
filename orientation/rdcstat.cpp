// RDC fit statistics: the sums of a series of tensor fits and the printed
// "RDC statistics" block.
#include "model/needs.h"
#include "orientation/rdcstat.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "mervol/messages.h"
#include "mervol/results.h"
#include "orientation/oridata.h"

namespace ori_statrdc {

namespace {

// Mean of a sum and of its squares over n, and the deviation clamped at 0
// against cancellation. A count of 0 leaves the sums, never 0/0 (the block
// is not printed over no structure).
void finish(double& mean, double& sq, double& sd, int n) {
  if (n <= 0) {
    sd = 0.0;
    return;
  }
  // Turns the sums into the mean and the mean square in place, so the deviation divides by n, not
  // n - 1. Values 0.8 and 0.9 arrive as 1.7 and 1.45, become 0.85 and 0.725, and give sqrt(0.725 -
  // 0.7225) = 0.05.
  mean /= n;
  sq /= n;
  sd = std::sqrt(std::max(0.0, sq - mean * mean));
}

// "best ... for orientation " with the number right-justified in 10.
std::string resname(const std::string& head, int i) {
  // A number of ten or more digits is appended unpadded; 3 becomes nine blanks and the digit.
  std::string num = std::to_string(i);
  if (num.size() < 10) num.insert(0, 10 - num.size(), ' ');
  return head + num;
}

// Set by init_rdc_stat once the records are allocated and cleared by print_rdc_svd_stat;
// series_open reads it.
bool open_series = false;

}  // namespace

bool series_open(int iori) {
  return open_series && iori >= 1 && iori <= ori_data.rdc_stat.extent();
}

void init_rdc_stat() {
  auto& o = ori_data;
  o.rdc_stat.release();
  try {
    o.rdc_stat.alloc(o.rdc_ori.extent());
  } catch (const std::bad_alloc&) {
    aloerr("ori_statrdc", __LINE__);
  }
  open_series = true;
}

// Indexes the record without checking iori or the series itself, so callers ask series_open first.
void rdc_svd_stat(int istr, int iori, double rh, double mag, double r, double q, double qn,
                  const double* tensor) {
  rdc_stat_record& s = ori_data.rdc_stat(iori);
  s.corr_mean += r, s.corr_sq += r * r;
  s.rh_mean += rh, s.rh_sq += rh * rh;
  s.mag_mean += mag, s.mag_sq += mag * mag;
  s.q_mean += q, s.q_sq += q * q;
  s.qn_mean += qn, s.qn_sq += qn * qn;
  // Compared by size, so r = -0.95 replaces 0.90. The strict test keeps the earlier conformer on a
  // tie, and the best magnitude, rhombicity and tensor come from that same fit.
  if (std::fabs(r) > std::fabs(s.corr_max)) {
    s.corr_max = r;
    s.best_conformer = istr;
    s.rh_best = rh;
    s.mag_best = mag;
    for (int k = 1; k <= 5; ++k) s.tensor_best(k) = tensor[k - 1];
  }
  // A negative rh_min marks a record without a fit; the first fit seeds the minima here, as
  // starting values would otherwise win the comparisons below. This relies on rh never being
  // negative.
  if (s.rh_min < 0.0) {
    s.corr_min = r;
    s.rh_min = rh;
    s.mag_min = s.mag_max = mag;
    s.q_min = s.q_max = q;
    s.qn_min = s.qn_max = qn;
  }
  // Correlation and magnitude are ranked by absolute value but stored with their sign: magnitudes
  // -12 and 10 give mag_min 10 and mag_max -12.
  if (std::fabs(s.corr_min) > std::fabs(r)) s.corr_min = r;
  s.rh_min = std::min(rh, s.rh_min);
  s.rh_max = std::max(rh, s.rh_max);
  if (std::fabs(s.mag_min) > std::fabs(mag)) s.mag_min = mag;
  if (std::fabs(mag) > std::fabs(s.mag_max)) s.mag_max = mag;
  s.q_min = std::min(q, s.q_min);
  s.q_max = std::max(q, s.q_max);
  s.qn_min = std::min(qn, s.qn_min);
  s.qn_max = std::max(qn, s.qn_max);
}

void print_rdc_svd_stat(int nstr) {
  auto& o = ori_data;
  // Closed before the early returns, so the series ends even when no figures are printed.
  open_series = false;
  putlin(2, "@/RDC statistics:");
  const int n = o.rdc_stat.extent();
  if (n == 0) {
    putlin(2, " ");
    return;
  }
  // Over no structure there is no fit to summarise: said so, no figures.
  if (nstr <= 0) {
    putlin(2, nostructures());
    putlin(2, " ");
    return;
  }
  for (int i = 1; i <= n; ++i) {
    rdc_stat_record& s = o.rdc_stat(i);
    if (n > 1) putlin(2, "Orientation " + intp(i) + ":");
    // A record that received no fit (rh_min still -1): an orientation
    // without couplings has nothing to show.
    if (s.rh_min < 0.0) {
      putlin(2, "No RDCs of orientation " + intp(i) + " fitted.");
      continue;
    }
    // The sums are overwritten by their means, so a series can be summarised only once. The
    // divisor is nstr, not a count of recorded fits: each fitted orientation needs one fit per
    // structure.
    finish(s.corr_mean, s.corr_sq, s.corr_sd, nstr);
    finish(s.q_mean, s.q_sq, s.q_sd, nstr);
    finish(s.qn_mean, s.qn_sq, s.qn_sd, nstr);
    finish(s.rh_mean, s.rh_sq, s.rh_sd, nstr);
    finish(s.mag_mean, s.mag_sq, s.mag_sd, nstr);
    putlin(2, "Correlation coefficient      :" + realf(s.corr_mean, 9, 3) + " +/-" + realf(s.corr_sd, 7, 3) +
                  "    (" + realf(s.corr_min, 0, 3) + ".." + realf(s.corr_max, 0, 3) +
                  ", best in conformer " + intp(s.best_conformer) + ")");
    putlin(2, "Q = rms(Dcalc-Dobs)/rms(Dobs):" + realf(100.0 * s.q_mean, 9, 3) + " +/-" +
                  realf(100.0 * s.q_sd, 7, 3) + " %%  (" + realf(100.0 * s.q_min, 0, 3) + ".." +
                  realf(100.0 * s.q_max, 0, 3) + ")");
    putlin(2, "Q normalized by tensor       :" + realf(100.0 * s.qn_mean, 9, 3) + " +/-" +
                  realf(100.0 * s.qn_sd, 7, 3) + " %%  (" + realf(100.0 * s.qn_min, 0, 3) + ".." +
                  realf(100.0 * s.qn_max, 0, 3) + ")");
    // The input axial component is scaled by hn_max to be comparable with the fitted magnitudes in
    // Hz. An orientation beyond the current extent of rdc_ori shows 0 as input.
    const double input_mag = i <= o.rdc_ori.extent() ? o.rdc_ori(i).axial * o.hn_max : 0.0;
    const double input_rh = i <= o.rdc_ori.extent() ? o.rdc_ori(i).rhombic : 0.0;
    putlin(2, "Alignment tensor magnitude   :" + realf(s.mag_mean, 9, 3) + " +/-" + realf(s.mag_sd, 7, 3) +
                  " Hz (" + realf(s.mag_min, 0, 3) + ".." + realf(s.mag_max, 0, 3) + ", best " +
                  realf(s.mag_best, 0, 3) + "; input " + realf(input_mag, 0, 3) + ")");
    putlin(2, "Alignment tensor rhombicity  :" + realf(s.rh_mean, 9, 3) + " +/-" + realf(s.rh_sd, 7, 3) +
                  "    (" + realf(s.rh_min, 0, 3) + ".." + realf(s.rh_max, 0, 3) + ", best " +
                  realf(s.rh_best, 0, 3) + "; input " + realf(input_rh, 0, 3) + ")");
    // The command results carry the values of the best-correlated conformer, not the means, and
    // are skipped for orientations without a fit.
    rresul(resname("best magnitude for orientation ", i), s.mag_best);
    rresul(resname("best rhombicity for orientation ", i), s.rh_best);
  }
  putlin(2, " ");
}

}  // namespace ori_statrdc
