// NOE distance calibration: calibration tables over a distance grid, the
// limit look-up and the scale search behind the expression function
// `calscale`.
#include "restraints/kestal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "analysis/sysfun.h"
#include "mervol/expr_array.h"
#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/outfile.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "model/diststat.h"
#include "model/lookup.h"
#include "model/telvadata.h"
#include "model/quantities.h"

namespace {

// Turns NOE peak volumes into upper distance limits through a user-supplied function of the
// distance d. kestal tabulates the function over the distance classes and checks that it does not
// rise; addlimits then looks up each selected, assigned peak with limidx and appends a restraint
// to telvadata, after which a plot may be written. calsca uses the same table and look-up over a
// fixed fine grid, but searches for the scale that gives a wanted mean distance. regkestal offers
// that search to expressions through calscale.
constexpr int kGrid = 351;  // 2.00 .. 9.00 A in steps of 0.02 A
// Smallest volume share with which a line enters the scale search in calsca. The float literal is
// slightly above 0.8 as a double, so a share held as the double 0.8 falls below it.
const double kMinContribution = double(0.8f);

// The function evaluated at each grid distance; false when it does not give
// reals everywhere.
bool tabulate(const std::string& fn, const std::vector<double>& grid, std::vector<double>& table) {
  const int types[1] = {kTypReal};
  // rmeva writes straight into the table, so it gets its full size first.
  table.assign(grid.size(), 0.0);
  int flag = 0;
  rmeva(fn, {"d"}, 1, nullptr, grid.data(), nullptr, types, int(grid.size()), int(grid.size()),
        table.data(), flag);
  return flag == 0;
}

bool decreasing(const std::vector<double>& table) {
  // Equal neighbours pass. limidx relies on this order, because its binary search needs the
  // entries above x to come first.
  for (size_t i = 1; i < table.size(); ++i)
    if (table[i] > table[i - 1]) return false;
  return true;
}

// Peak volume per proton pair, with the line's share for a peak of several lines.
double normvol(int i) {
  const Telvadata& t = telvadata;
  // Callers test assigned first, since the atom numbers index numpro. A volume of 600 with a share
  // of 0.5 between 3 protons and 1 gives 600 * 0.5 / 3 = 100.
  double v = t.vol(i);
  if (t.inpk(i) != 1) v *= t.volcon(i);
  return v / double(t.numpro(t.ipa(1, i)) * t.numpro(t.ipa(2, i)));
}

bool assigned(int i) {
  const Telvadata& t = telvadata;
  int a1 = t.ipa(1, i), a2 = t.ipa(2, i);
  // A diagonal peak, with the same atom on both sides, has no distance and counts as unassigned.
  return a1 > 0 && a2 > 0 && a1 != a2;
}

bool calscale(const std::string& fn, double r, double vmin, double& value) {
  int flag = 0;
  value = calsca(fn, r, vmin, flag);
  return flag == 0;
}

// Exponent form of 8 columns with the mantissa 0.dd: 0.24E+01.
std::string e82(double x) {
  // Zero has no logarithm and is written directly.
  if (x == 0.0) return "0.00E+00";
  double m = std::fabs(x);
  int e = int(std::floor(std::log10(m))) + 1;
  long long q = std::llround(m / std::pow(10.0, e) * 100.0);
  // Rounding can push the mantissa to 1.00: 9.99 gives e = 1 and q = 100, which becomes q = 10
  // with e = 2, printed 0.10E+02.
  if (q >= 100) q /= 10, ++e;
  char buf[64];
  // A minus sign takes the place of the leading zero, so -2.4 becomes -.24E+01 and stays within 8
  // columns.
  std::snprintf(buf, sizeof buf, "%s.%02lldE%c%02d", x < 0.0 ? "-" : "0", q, e < 0 ? '-' : '+',
                std::abs(e));
  return buf;
}

std::string row(double x, double y) { return textio::fmtf(x, 10, 3) + textio::fmtf(y, 12, 3); }

struct Options {
  std::string fn, plot;
  double weight = 1.0;
  bool log = false, dmin = false, qfactor = false;
};

// Distance grid of the calibration: 101 points from the first to the last
// class for at most two classes, else the classes themselves.
std::vector<double> classgrid() {
  const Telvadata& t = telvadata;
  std::vector<double> g;
  if (t.nuv <= 2) {
    // Classes 2.0 and 6.0 give steps of 0.04, so point 51 is 4.0. With one class the step is 0 and
    // the 101 points coincide.
    double step = (t.uplval(t.nuv) - t.uplval(1)) / 100.0;
    for (int i = 1; i <= 101; ++i) g.push_back(t.uplval(1) + (i - 1) * step);
  } else {
    for (int i = 1; i <= t.nuv; ++i) g.push_back(t.uplval(i));
  }
  return g;
}

// Appends one upper limit per selected assigned peak; returns vmax.
double addlimits(const Options& o, const std::vector<double>& grid, const std::vector<double>& table) {
  Telvadata& t = telvadata;
  const int n = int(grid.size()), m0 = t.ndco;
  double vmax = 0.0, sum = 0.0;
  int atlow = 0, atup = 0, peaks = 0, last = 0;
  for (int i = 1; i <= t.npeaks; ++i) {
    if (!t.psel(i) || !assigned(i)) continue;
    // The first line of the peak this line belongs to.
    const int head = i + std::min(t.inpk(i), 0);
    // Lines of one peak that follow each other share a head and count once, so a peak with three
    // assignments adds 1 to peaks but up to 3 limits.
    if (head != last) ++peaks, last = head;
    const int a1 = t.ipa(1, i), a2 = t.ipa(2, i);
    const double v = normvol(i);
    vmax = std::max(vmax, v);
    // j counts from 1 and names the first grid point whose table value is not above the volume.
    // The distance is thus rounded up to the next grid point, except for volumes below the whole
    // table, which get the last one.
    const int j = limidx(v, table.data(), n);
    const int k = t.ndco + 1;
    alodco(k, 1000);
    t.ndco = k;
    inidco(k);
    // The stored pair is sorted in copies; a1 and a2 keep the order of the peak list for the
    // printed line.
    int x = a1, y = a2;
    sorta(x, y);
    t.idcoa(1, k) = x, t.idcoa(2, k) = y;
    // The correction of both atoms is added after the look-up, so a limit may lie beyond the last
    // class: 5.5 with a correction of 1.0 gives 6.5.
    const double corr = t.pacorr(a1) + t.pacorr(a2), g = grid[size_t(j - 1)];
    t.dco(k) = g + corr;
    t.weidco(k) = t.volcon(i) * o.weight * (o.qfactor ? t.qf(i) : 1.0);
    // indco 1 marks a restraint with a single atom pair; moddco refuses others.
    t.indco(k) = 1, t.idcpk(k) = t.npk(i);
    sum += t.dco(k);
    if (j == 1) ++atlow;
    if (j == n) ++atup;
    if (inflev() >= 4) {
      std::string tail = corr != 0.0 ? textio::fmtf(g, 12, 2) + " +" + textio::fmtf(corr, 6, 2)
                                     : textio::fmtf(t.dco(k), 12, 2);
      // Peak numbers and volumes of large lists keep their digits.
      std::string line = adescr(a1) + "  " + adescr(a2);
      textio::addcol(line, textio::fmtiw(t.npk(i), 5));
      textio::addcol(line, textio::fmtfw(t.vol(i), 12, 2));
      putlin(4, strp(line + tail));
    }
  }
  alodco(t.ndco, 0);
  const int added = t.ndco - m0;
  if (added > 0)
    putlin(2, plural(added, "upper limit") + " added, " + intp(atlow) + " at lower, " + intp(atup) +
                  " at upper limit, average " +
                  textutil::trim(textio::fmtf(sum / added, 12, 2)) + " A.");
  else
    putlin(2, plural(0, "upper limit") + " added.");
  // Each assignment possibility of a peak gets a limit of its own: said
  // when the peaks gave more limits than there are peaks.
  if (added > peaks)
    putlin(2, plural(added, "upper limit") + " from " + plural(peaks, "peak") +
                  ": one for each assignment possibility, weighted by its volume contribution, each holding alone "
                  "(\"peaks calibrate\" makes one limit per peak over all its possibilities).");
  return vmax;
}

void plotlines(std::ostream& out, const Options& o, const std::vector<double>& grid,
               const std::vector<double>& table, double vmax) {
  const Telvadata& t = telvadata;
  double f = 1.0, y0 = 0.0, y1 = vmax;
  // The floor of 10.01 keeps the upper end of the log axis just above its start at 1, so the axis
  // never has zero length.
  if (o.log) y0 = 1.0, y1 = std::log10(std::max(vmax, 10.01));
  else if (vmax >= 1000000.0) f = 0.001, y1 = vmax * 0.001;
  const size_t n = grid.size();
  out << "# calibration curve plot from KESTAL\n";
  out << " X0=" << e82(grid[0]) << " X1=" << e82(grid[n - 1]) << " Y0=" << e82(y0)
      << " Y1=" << e82(y1) << "\n";
  out << "autoscale=off\n";
  for (size_t i = 0; i < n; ++i)
    out << row(grid[i], o.log ? std::log10(std::max(table[i], 10.01)) : f * table[i]) << "\n";
  out << (o.log ? "frame distance log(vol)" : f == 1.0 ? "frame distance vol" : "frame distance vol/1000")
      << "\n";
  out << "line x y1\n";
  // Without selected structures the plot holds the curve alone, as the dots need measured
  // distances.
  if (t.nsstr <= 0) return;
  for (int i = 1; i <= t.npeaks; ++i) {
    if (!t.psel(i) || !(t.vol(i) > 0.0) || !assigned(i)) continue;
    const int a1 = t.ipa(1, i), a2 = t.ipa(2, i);
    // A peak whose atoms have no coordinates in any selected structure has
    // no distance to plot.
    double mean, sd, mn, mx;
    if (mdist(a1, a2, mean, sd, mn, mx) == 0) continue;
    // addlimits adds the corrections to the curve distance; here they are taken off the measured
    // one, so that dots and curve share an axis.
    const double x = (o.dmin ? mn : mean) - t.pacorr(a1) - t.pacorr(a2);
    const double pro = double(t.numpro(a1) * t.numpro(a2));
    double y = t.vol(i) * f / pro;
    if (o.log) {
      double u = t.vol(i) / pro;
      // Volumes per pair from 1 to 10.01 land at the lower edge of the axis, smaller ones at 0.
      y = u >= 1.0 ? std::log10(std::max(u, 10.01)) : 0.0;
    }
    out << row(x, y) << "\n";
    const double g = grid[size_t(limidx(t.vol(i), table.data(), int(n)) - 1)];
    if (x > g)
      putlin(4, strp(textio::fmtiw(t.npk(i), 4) + textio::fmtf(x, 8, 2) + textio::fmtf(x - g, 8, 2) +
                     "  " + textio::fmta(textutil::rtrim(t.anam(a1)), 5) + "  " +
                     textio::fmta(textutil::rtrim(t.anam(a2)), 5)));
  }
  out << "dot x y1\n";
}

void writeplot(const Options& o, const std::vector<double>& grid, const std::vector<double>& table,
               double vmax) {
  // The limits are already in telvadata by now; a file that cannot be opened or written raises an
  // error but does not take them back.
  chknam(o.plot);
  OutFile out;
  if (!out.open(o.plot, false)) {
    errmsg("Cannot open file " + strq(o.plot) + ".");
    return;
  }
  plotlines(out.stream(), o, grid, table, vmax);
  if (!out.commit()) errmsg("Cannot write file " + strq(o.plot) + ".");
}

}  // namespace

void kestal(Words& par, int& count, int) {
  params(par, count, "function=* weight=" + quantity::optionreal(quantity::kWeight) + "=1.0 plot=@f.grf= log dmin qfactor");
  if (haverr()) return;
  Options o;
  o.fn = getpar("function");
  o.weight = rparam("weight");
  if (havpar("plot")) o.plot = textutil::rtrim(getpar("plot"));
  o.log = option("log"), o.dmin = option("dmin"), o.qfactor = option("qfactor");
  // Without classes the grid has no first distance.
  if (telvadata.nuv < 1) {
    errmsg("No distance classes in \"upl_values\".");
    return;
  }
  // The function is tabulated and tested before addlimits runs, so a refused function leaves the
  // restraints untouched.
  std::vector<double> grid = classgrid(), table;
  if (!tabulate(o.fn, grid, table)) {
    errmsg("Illegal function " + strq(o.fn) + ".");
    return;
  }
  if (!decreasing(table)) {
    errmsg("Calibration curve is not monotonically decreasing.");
    return;
  }
  double vmax = addlimits(o, grid, table);
  if (!o.plot.empty()) writeplot(o, grid, table, vmax);
}

int limidx(double x, const double* table, int n) {
  // The distance p - table is the number of entries above x. In a table 100, 50, 10 the value 60
  // has one above it and gives 2; 5 has three above it and is held at 3.
  const double* p = std::partition_point(table, table + n, [x](double v) { return v > x; });
  return std::min(int(p - table) + 1, n);
}

double calsca(const std::string& fn, double r, double vmin, int& flag) {
  const Telvadata& t = telvadata;
  // The flag stays -1 through the early returns and becomes 0 at the very end.
  flag = -1;
  // Written as a negated test so that a NaN is refused too.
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
  // The cast truncates to the grid point at or just below r: 4.03 gives 102.5, hence k = 102 and
  // the distance 4.02.
  const int k = int((r - 2.0) / 0.02 + 1.0);
  const double ref = table[size_t(k - 1)];
  // The scale divides by the reference value: a curve that is not positive
  // there has no scale.
  if (!(ref > 0.0)) {
    errmsg("Illegal calibration function " + strq(fn) + ".");
    return 0.0;
  }
  // These ends bracket the answer. With vmax / ref no peak comes closer than the reference point;
  // with vmin / ref each volume, being above vmin, scales to more than ref and falls no farther
  // out than that point.
  double lo = vmin / ref, hi = vmax / ref, s = 0.0, a = 0.0;
  for (int it = 0; it < 20; ++it) {
    // Twenty halvings shrink the interval about a million times.
    s = (lo + hi) * 0.5;
    double sum = 0.0;
    // A distance beyond obsdis counts as obsdis, so weak peaks cannot pull the mean farther out.
    for (double x : v) sum += std::min(t.obsdis, grid[size_t(limidx(x / s, table.data(), kGrid) - 1)]);
    a = sum / double(v.size());
    // A larger scale makes the scaled volumes smaller and the distances longer, so a mean below r
    // calls for a larger scale.
    if (r > a) lo = s;
    else hi = s;
  }
  // a and s come from the same last trial, so the printed deviation describes the scale returned.
  putlin(4, "Deviation from reference distance: " +
                textutil::trim(textio::fmtf((a - r) * 100.0 / r, 12, 2)) + " %");
  flag = 0;
  return s;
}

void regkestal() { register_calscale(calscale); }
