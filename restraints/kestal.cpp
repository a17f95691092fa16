// NOE distance calibration: calibration tables over a distance grid, the
// limit look-up and the scale search behind the expression function
// `calscale`.
#include "restraints/kestal.h"

#include <algorithm>
#include <vector>

#include "analysis/sysfun.h"
#include "mervol/expr_array.h"
#include "mervol/messages.h"
#include "model/telvadata.h"

namespace {

constexpr int kGrid = 351;  // 2.00 .. 9.00 A in steps of 0.02 A
const double kMinContribution = double(0.8f);

// The function evaluated at each grid distance; false when it does not give
// reals everywhere.
bool tabulate(const std::string& fn, const std::vector<double>& grid, std::vector<double>& table) {
  const int types[1] = {kTypReal};
  table.assign(grid.size(), 0.0);
  int flag = 0;
  rmeva(fn, {"d"}, 1, nullptr, grid.data(), nullptr, types, int(grid.size()), int(grid.size()),
        table.data(), flag);
  return flag == 0;
}

bool decreasing(const std::vector<double>& table) {
  for (size_t i = 1; i < table.size(); ++i)
    if (table[i] > table[i - 1]) return false;
  return true;
}

// Peak volume per proton pair, with the line's share for a peak of several lines.
double normvol(int i) {
  const Telvadata& t = telvadata;
  double v = t.vol(i);
  if (t.inpk(i) != 1) v *= t.volcon(i);
  return v / double(t.numpro(t.ipa(1, i)) * t.numpro(t.ipa(2, i)));
}

bool assigned(int i) {
  const Telvadata& t = telvadata;
  int a1 = t.ipa(1, i), a2 = t.ipa(2, i);
  return a1 > 0 && a2 > 0 && a1 != a2;
}

bool calscale(const std::string& fn, double r, double vmin, double& value) {
  int flag = 0;
  value = calsca(fn, r, vmin, flag);
  return flag == 0;
}

}  // namespace

int limidx(double x, const double* table, int n) {
  const double* p = std::partition_point(table, table + n, [x](double v) { return v > x; });
  return std::min(int(p - table) + 1, n);
}

double calsca(const std::string& fn, double r, double vmin, int& flag) {
  const Telvadata& t = telvadata;
  flag = -1;
  if (!(r > 2.0 && r < 9.0)) {
    errmsg("Illegal average distance.");
    return 0.0;
  }
  std::vector<double> grid(kGrid), table;
  for (int i = 0; i < kGrid; ++i) grid[size_t(i)] = 2.0 + i * 0.02;
  if (!tabulate(fn, grid, table)) {
    errmsg("Illegal calibration function " + strq(fn) + ".");
    return 0.0;
  }
  if (!decreasing(table)) {
    errmsg("Calibration curve is not monotonically decreasing.");
    return 0.0;
  }
  std::vector<double> v;
  double vmax = -1.0;
  for (int i = 1; i <= t.npeaks; ++i) {
    if (!t.psel(i) || !(t.vol(i) > vmin) || !assigned(i) || t.volcon(i) < kMinContribution)
      continue;
    v.push_back(normvol(i));
    vmax = std::max(vmax, v.back());
  }
  if (v.empty()) {
    errmsg("At least one peak should be selected.");
    return 0.0;
  }
  const int k = int((r - 2.0) / 0.02 + 1.0);
  const double ref = table[size_t(k - 1)];
  // The scale divides by the reference value: a curve that is not positive
  // there has no scale.
  if (!(ref > 0.0)) {
    errmsg("Illegal calibration function " + strq(fn) + ".");
    return 0.0;
  }
  double lo = vmin / ref, hi = vmax / ref, s = 0.0, a = 0.0;
  for (int it = 0; it < 20; ++it) {
    s = (lo + hi) * 0.5;
    double sum = 0.0;
    for (double x : v) sum += std::min(t.obsdis, grid[size_t(limidx(x / s, table.data(), kGrid) - 1)]);
    a = sum / double(v.size());
    if (r > a) lo = s;
    else hi = s;
  }
  putlin(4, "Deviation from reference distance: " + realp((a - r) * 100.0 / r, 2) + " %");
  flag = 0;
  return s;
}

void regkestal() { register_calscale(calscale); }
