// Alignment-tensor fit by singular value decomposition of the RDC direction
// terms, with the eigenvalue analysis and agreement factors of the fit.
#include "orientation/orisvd.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "mervol/messages.h"
#include "mervol/numutil.h"
#include "model/telvadata.h"
#include "orientation/oridata.h"
#include "orientation/orinum.h"
#include "orientation/rdcstat.h"

namespace ori_svd {

DArr<double> cmatrix, dmatrix, multipliers, tmatrix;
double tensor[5], v[25], rotmat[9], eigenval[3], rotated[9], vector[3];

namespace {

// Sized storage kept between fits of equal size: the tensor-frame-free
// energy refits every orientation at every evaluation.
void sizeto(DArr<double>& a, int n, int m = 0) {
  try {
    if (m == 0) {
      if (!a.allocated() || a.rank() != 1 || a.extent() != n) a.alloc(n);
    } else if (!a.allocated() || a.extent(1) != n || a.extent(2) != m) {
      a.alloc(n, m);
    }
  } catch (const std::bad_alloc&) {
    aloerr("ori_svd", __LINE__);
  }
}

// Coordinates of atom `at` in structure s as the fit sees them: the slot's
// own atom map, column 0 being the current structure's. Null (after the
// message) when the column lies outside 0..na.
const double* atompos(int at, int s, const char* msg) {
  const auto& d = telvadata;
  const int nstored = d.target.allocated() ? d.target.ubound() : 0;
  if (s > nstored) s = 0;  // a structure that is not stored: the current one
  const int c = at >= 1 && at <= d.na ? d.ias(s * d.na + at) : -1;
  if (c < 0 || c > d.na) {
    putlin(2, msg);
    return nullptr;
  }
  return &d.coo(1, c == 0 ? 0 : s * d.na + c);
}

std::vector<int> rowlist;
std::vector<double> dcalc;

// Whether atom `at` (each atom a pseudo-atom stands for) has coordinates in
// structure s. An atom or column out of range is the fit's to report: it
// keeps its (zero) row.
bool present(int at, int s) {
  const auto& d = telvadata;
  if (at < 1 || at > d.na) return true;
  const int n = d.nqa1.allocated() ? d.nqa1(at) : 0;
  for (int k = 1; k <= std::max(n, 1); ++k) {
    const int a = n > 1 ? d.iqa(k, at) : at;
    const int nstored = d.target.allocated() ? d.target.ubound() : 0;
    const int slot = s > nstored ? 0 : s;
    const int c = a >= 1 && a <= d.na ? d.ias(slot * d.na + a) : -1;
    if (c < 0 || c > d.na) return true;
    const double* x = &d.coo(1, c == 0 ? 0 : slot * d.na + c);
    if (!(std::fabs(x[0]) < 1e9 && std::fabs(x[1]) < 1e9 && std::fabs(x[2]) < 1e9)) return false;
  }
  return true;
}

}  // namespace

void preparematrixes(const int* list, int n, int istr) {
  const auto& o = ori_data;
  sizeto(cmatrix, n, 5);
  sizeto(dmatrix, n);
  sizeto(multipliers, n);
  for (int k = 1; k <= n; ++k) {
    const rdc_record& r = o.rdc_in(list[k - 1]);
    const bool typed = r.itype >= 1 && r.itype <= o.dtypes.extent();
    multipliers(k) = typed ? o.dtypes(r.itype).dmax * o.dtypes(r.itype).dsign / o.hn_max : 0.0;
    dmatrix(k) = r.norm_value;
    for (int j = 1; j <= 5; ++j) cmatrix(k, j) = 0.0;
    const double* p1 = atompos(r.iat(1), istr, "coo1 nonsensical");
    const double* p2 = atompos(r.iat(2), istr, "coo2 nonsensical");
    if (!p1 || !p2) continue;
    double e[3] = {p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]};
    const double len = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    if (len == 0.0) continue;
    const double x = e[0] / len, y = e[1] / len, z = e[2] / len;
    vector[0] = x, vector[1] = y, vector[2] = z;
    cmatrix(k, 1) = y * y - x * x;
    cmatrix(k, 2) = z * z - x * x;
    cmatrix(k, 3) = 2.0 * x * y;
    cmatrix(k, 4) = 2.0 * x * z;
    cmatrix(k, 5) = 2.0 * y * z;
  }
}

void dip_svd(double* t) {
  const int n = dmatrix.extent();
  double w[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
  for (int j = 0; j < 5; ++j) t[j] = 0.0;
  if (n == 0) return;  // no rows: the zero tensor
  std::vector<double> a(cmatrix.data(), cmatrix.data() + cmatrix.size());
  svd(a.data(), n, 5, n, 5, w, v);
  double wmax = 0.0;
  for (double& x : w) {
    if (x >= 1.0e10) x = 0.0;
    wmax = std::max(wmax, x);
  }
  const double wmin = 1.0e-6 * wmax;
  for (double& x : w)
    if (x < wmin) x = 0.0;
  svdbs(a.data(), w, v, n, 5, n, 5, dmatrix.data(), t);
}

void axialcomponents(const double* t, double& da, double& rh, double& sxx, double& syy, double& szz) {
  const double r[9] = {-(t[0] + t[1]), t[2], t[3], t[2], t[0], t[4], t[3], t[4], t[1]};
  for (int k = 0; k < 9; ++k) rotmat[k] = r[k];
  int nrot = 0;
  ori_math::jacobi(rotmat, 3, 3, eigenval, rotated, nrot);
  const double a1 = std::fabs(eigenval[0]), a2 = std::fabs(eigenval[1]), a3 = std::fabs(eigenval[2]);
  int imin = a2 < a1 ? 2 : 1;
  if (a3 < std::min(a1, a2)) imin = 3;
  int imax = a1 < a2 ? 2 : 1;
  if (a3 > std::max(a1, a2)) imax = 3;
  if (imin == imax) imin = 1, imax = 3;  // three equal magnitudes: the zero tensor
  const int imid = 6 - imin - imax;
  sxx = eigenval[imin - 1], syy = eigenval[imid - 1], szz = eigenval[imax - 1];
  da = 0.5 * szz;
  // Without an axial component the rhombicity is undefined: 0.
  rh = da != 0.0 ? ((sxx - syy) / 3.0) / da : 0.0;
}

void calculateqcorr(const double* dc, int n, double da, double rh, double& corr, double& q, double& qn) {
  double prob, z;
  ori_math::pearsn(dmatrix.data(), dc, n, corr, prob, z);
  double dev = 0.0, obs = 0.0;
  for (int k = 1; k <= n; ++k) {
    const double e = dmatrix(k) - dc[k - 1];
    dev += e * e, obs += dmatrix(k) * dmatrix(k);
  }
  const double rms = n > 0 ? std::sqrt(dev / n) : 0.0;
  const double obsrms = n > 0 ? std::sqrt(obs / n) : 0.0;
  const double norm = std::sqrt(2.0 * da * da * (3.0 * rh * rh + 4.0) / 5.0);
  // Zero couplings or a zero tensor leave the factors at 0, not 0/0.
  q = obsrms > 0.0 ? rms / obsrms : 0.0;
  qn = norm > 0.0 ? rms / norm : 0.0;
}

std::vector<char> fitted;

void dipolesvd(int iori, int istr, int iopt) {
  auto& o = ori_data;
  rowlist.clear();
  std::vector<int> all;
  for (int i = 1; i <= o.n_rdc; ++i) {
    if (o.rdc_in(i).iori != iori) continue;
    all.push_back(i);
    if (present(o.rdc_in(i).iat(1), istr) && present(o.rdc_in(i).iat(2), istr)) rowlist.push_back(i);
  }
  fitted.assign(all.size(), 0);
  for (size_t k = 0, f = 0; k < all.size(); ++k)
    if (f < rowlist.size() && rowlist[f] == all[k]) fitted[k] = 1, ++f;
  const int n = static_cast<int>(rowlist.size());
  preparematrixes(rowlist.data(), n, istr);
  dip_svd(tensor);
  double da, rh, sxx, syy, szz;
  axialcomponents(tensor, da, rh, sxx, syy, szz);
  dcalc.assign(n, 0.0);
  for (int k = 1; k <= n; ++k) {
    double s = 0.0;
    for (int j = 1; j <= 5; ++j) s += cmatrix(k, j) * tensor[j - 1];
    dcalc[k - 1] = s;
  }
  double corr, q, qn;
  calculateqcorr(dcalc.data(), n, da, rh, corr, q, qn);
  // One coupling for every record of the orientation; those without
  // coordinates, outside the fit, are 0.
  sizeto(tmatrix, int(all.size()));
  for (size_t k = 0, f = 0; k < all.size(); ++k) {
    tmatrix(int(k) + 1) = 0.0;
    if (fitted[k]) tmatrix(int(k) + 1) = dcalc[f] * multipliers(int(f) + 1) * o.hn_max, ++f;
  }
  // An orientation without couplings gives no fit to the statistics.
  if (istr > 0 && n > 0 && ori_statrdc::series_open(iori)) {
    double th[5];
    for (int j = 0; j < 5; ++j) th[j] = tensor[j] * o.hn_max;
    ori_statrdc::rdc_svd_stat(istr, iori, rh, da * o.hn_max, corr, q, qn, th);
  }
  auto& d = telvadata;
  if (iopt == 1 && corr > d.opt_treshold) {
    d.opt_treshold = corr;
    o.rdc_ori(iori).rhombic = rh;
    o.rdc_ori(iori).axial = da;
  }
}

}  // namespace ori_svd
