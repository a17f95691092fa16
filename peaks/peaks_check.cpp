// Actions of the peaks command that check peaks against the shift lists and
// the structures: deviations, fit, filter, align, protonize and distance.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "model/needs.h"
#include "model/geometry.h"
#include "model/lookup.h"
#include "model/pikpoi.h"
#include "model/telvadata.h"
#include "peaks/peaks_actions.h"

namespace {

// The atom that belongs to dimension d of peak record i (0 when none).
int dimatom(int i, int d) {
  const Telvadata& t = telvadata;
  if (d <= 2) return t.ipa(d, i);
  int a = t.ipa(5 - d, i);
  return a > 0 ? t.iah(a) : 0;
}

bool inlist(int a, int l) {
  const Telvadata& t = telvadata;
  return t.shift.allocated() && a >= 1 && a <= t.shift.extent(1) && l >= 1 && l <= t.shift.extent(2);
}
double shiftof(int a, int l) { return inlist(a, l) ? telvadata.shift(a, l) : kNoShift; }
double dshiftof(int a, int l) { return inlist(a, l) ? telvadata.dshift(a, l) : 0.0; }
int iprotof(int a, int l) { return inlist(a, l) ? telvadata.iprot(a, l) : 0; }

int ndimof(int i) { return std::min(4, telvadata.ndim(telvadata.ipkl(i))); }

}  // namespace

void pkdeviations(const DArr<bool>& mask) {
  const Telvadata& t = telvadata;
  int count = 0;
  for (int i = 1; i <= t.npeaks; ++i) {
    if (!mask(i)) continue;
    int l = t.ipkl(i);
    for (int d = 1; d <= ndimof(i); ++d) {
      int a = dimatom(i, d);
      if (a <= 0) continue;
      double dev = t.ppm(d, i) - shiftof(a, l);
      double tol = std::max(t.tolppm[d - 1], t.tolpkl(d, l));
      if (std::fabs(dev) <= tol) continue;
      // The heading comes with the first row: over none only the count.
      if (++count == 1) putlin(2, "  Peak Dim Deviation Atom  Residue");
      putlin(3, intn(t.npk(i), 6) + intn(d, 3) + realf(dev, 9, 3) + "   " + strp(adescr(a)));
    }
  }
  putlin(2, intp(count) + " deviations larger than tolerance.");
}

void pkfit(const DArr<bool>& mask) {
  Telvadata& t = telvadata;
  int a1 = 0, a2 = 0;
  irange("apply", a1, a2);
  int selected = 0, rows = 0;
  for (int i = 1; i <= t.npeaks; ++i) selected += mask(i) ? 1 : 0;
  for (int d = 1; d <= 4; ++d) {
    std::vector<double> e;
    double sum = 0.0, sq = 0.0, mx = 0.0, tmin = 0.0;
    int over = 0;
    for (int i = 1; i <= t.npeaks; ++i) {
      if (!mask(i) || t.ndim(t.ipkl(i)) < d) continue;
      int a = dimatom(i, d), l = t.ipkl(i);
      if (a <= 0) continue;
      double dev = t.ppm(d, i) - shiftof(a, l);
      double tol = std::max({t.tolppm[d - 1], t.tolpkl(d, l), dshiftof(a, l)});
      tmin = e.empty() ? tol : std::min(tmin, tol);
      e.push_back(dev);
      sum += dev, sq += dev * dev, mx = std::max(mx, std::fabs(dev));
      over += tol < std::fabs(dev);
    }
    if (e.empty()) continue;
    // The headings come with the first row: no table over nothing.
    if (++rows == 1) {
      putlin(2, "Deviations from chemical shift list:");
      putlin(2, "Dim  Peaks   Median Average Maximum    RMSD  Number Tolerance");
    }
    const size_t n = e.size();
    std::sort(e.begin(), e.end());
    double med = n % 2 ? e[n / 2] : 0.5 * (e[n / 2 - 1] + e[n / 2]);
    putlin(2, intn(d, 2) + intn(int(n), 8) + realf(med, 9, 3) + realf(sum / double(n), 8, 3) + realf(mx, 8, 3) +
                  realf(std::sqrt(sq / double(n)), 8, 3) + intn(over, 8) + realf(tmin, 10, 3));
    if (a1 <= d && d <= a2)
      for (int i = 1; i <= t.npeaks; ++i)
        if (mask(i)) t.ppm(d, i) -= med;
  }
  if (rows == 0) putlin(2, selected == 0 ? "No peaks selected." : "No assigned peaks selected.");
}

namespace {

// The 2D peak j matches the 3D line i in the proton and the heteronucleus
// dimension.
bool match3(int j, int i) {
  const Telvadata& t = telvadata;
  int l2 = t.ipkl(j), l = t.ipkl(i);
  return t.ipel(1, l2) == t.ipel(2, l) && t.ipel(2, l2) == t.ipel(3, l) &&
         std::fabs(t.ppm(1, j) - t.ppm(2, i)) <= t.tolppm[1] && std::fabs(t.ppm(2, j) - t.ppm(3, i)) <= t.tolppm[2];
}

// For a 4D line the same 2D peak must also match the second pair.
bool match4(int j, int i) {
  const Telvadata& t = telvadata;
  int l2 = t.ipkl(j), l = t.ipkl(i);
  return t.ipel(1, l2) == t.ipel(1, l) && t.ipel(2, l2) == t.ipel(4, l) &&
         std::fabs(t.ppm(1, j) - t.ppm(1, i)) <= t.tolppm[0] && std::fabs(t.ppm(2, j) - t.ppm(4, i)) <= t.tolppm[3];
}

}  // namespace

void pkfilter(const DArr<bool>& mask) {
  Telvadata& t = telvadata;
  std::vector<int> twod;
  for (int i = 1; i <= t.npeaks; ++i)
    if (mask(i) && t.inpk(i) >= 1 && t.ndim(t.ipkl(i)) == 2) twod.push_back(i);
  std::vector<char> keep(size_t(t.npeaks) + 1, 0), tested(keep);
  for (int i = 1; i <= t.npeaks; ++i) {
    int nd = t.ndim(t.ipkl(i));
    bool stay = !mask(i) || nd < 3;
    if (!stay) {
      tested[size_t(i)] = 1;
      for (int j : twod)
        if (match3(j, i) && (nd < 4 || match4(j, i))) {
          stay = true;
          break;
        }
    }
    keep[size_t(i)] = stay;
  }
  // Peaks are counted, not their assignment lines; a peak that keeps one of
  // its lines is not deleted.
  const int multi = pikcount([&](int i) { return tested[size_t(i)] != 0; });
  const int gone = pikcount([](int) { return true; }) - pikcount([&](int i) { return keep[size_t(i)] != 0; });
  PikCompactor c;
  for (int i = 1; i <= t.npeaks; ++i)
    if (keep[size_t(i)]) c.keep(i);
  putlin(2, plural(multi, "3D/4D peak") + " filtered against " + plural(int(twod.size()), "2D peak") + ": " +
                plural(gone, "peak") + " deleted.");
  c.finish();
  pikpoi();
  pikvol();
}

void pkalign(const DArr<bool>& mask) {
  Telvadata& t = telvadata;
  std::vector<char> aligned(size_t(t.npeaks) + 1, 0);
  for (int i = 1; i <= t.npeaks; ++i) {
    if (!mask(i)) continue;
    int l = t.ipkl(i);
    bool moved = false;
    for (int d = 1; d <= ndimof(i); ++d) {
      int a = dimatom(i, d);
      if (a <= 0 || iprotof(a, l) <= 0 || shiftof(a, l) >= 900.0) continue;
      t.ppm(d, i) = shiftof(a, l);
      moved = true;
    }
    aligned[size_t(i)] = moved;
  }
  const int count = pikcount([&](int i) { return aligned[size_t(i)] != 0; });
  putlin(2, "Position of " + plural(count, "peak") + " aligned.");
}

namespace {

// The proton that stands for heavy atom a: its pseudo-atom with the fewest
// members, else its first bonded hydrogen; 0 when there is none.
int protonof(int a) {
  const Telvadata& t = telvadata;
  int r = t.iar(a), best = 0;
  for (int k = t.ifira(r); k < t.ifira(r + 1); ++k)
    if (t.iael(k) < 1 && t.iah(k) == a && (best == 0 || t.nqa(k) < t.nqa(best))) best = k;
  if (best > 0) return best;
  for (int j = 1; j <= t.nbond(a); ++j) {
    int b = t.ibond(j, a);
    if (b >= 1 && b <= t.na && t.iael(b) == 1) return b;
  }
  return 0;
}

}  // namespace

void pkprotonize(const DArr<bool>& mask) {
  Telvadata& t = telvadata;
  std::vector<int> el(size_t(std::max(t.npkl, 0)) + 1, 0);
  for (int l = 1; l <= t.npkl; ++l) el[size_t(l)] = t.ipel(1, l);
  std::vector<char> changed(size_t(t.npeaks) + 1, 0);
  for (int i = 1; i <= t.npeaks; ++i) {
    int l = t.ipkl(i);
    if (!mask(i) || t.ndim(l) != 3 || t.ipel(1, l) <= 1) continue;
    el[size_t(l)] = 1;
    int a = t.ipa(1, i);
    int h = a > 0 ? protonof(a) : 0;
    if (h > 0) t.ipa(1, i) = h, changed[size_t(i)] = 1;
  }
  const int count = pikcount([&](int i) { return changed[size_t(i)] != 0; });
  for (int l = 1; l <= t.npkl; ++l) t.ipel(1, l) = el[size_t(l)];
  putlin(2, "Dimension 1 of " + plural(count, "peak") + " changed to protons.");
}

// A distance column of `peaks distance`: six wide, wider where a distance
// of 100 A or more would fill it, so that a blank always parts the columns.
static std::string dcol(double x) {
  int w = 6;
  for (double top = 99.995; std::fabs(x) >= top && w < 40; top *= 10.0) ++w;
  return realf(x, w, 2);
}

void pkdistance(const DArr<bool>& mask) {
  const Telvadata& t = telvadata;
  if (t.nsstr == 0) {
    errmsg(nostructures());
    return;
  }
  const double sixth = double(-1.0f / 6.0f);
  int count = 0, unplaced = 0;
  for (int i = 1; i <= t.npeaks; ++i) {
    if (!mask(i) || t.inpk(i) < 1 || t.ipa(1, i) <= 0 || t.ipa(2, i) <= 0) continue;
    double sum = 0.0, sq = 0.0, mn = 1e10, mx = 0.0;
    // A structure in which an assigned atom has no coordinates gives the
    // peak no distance (as a restraint on it is not evaluated there); a peak
    // without a distance in any structure is left out and counted.
    int n = 0;
    for (int k = 1; k <= t.nsstr; ++k) {
      int s = t.isstr(k);
      double r6 = 0.0;
      bool placed = true;
      for (int j = i; j < i + t.inpk(i) && placed; ++j) {
        const int a = t.ipa(1, j), b = t.ipa(2, j);
        if (a <= 0 || b <= 0) continue;
        placed = hascoo(a, s) && hascoo(b, s);
        if (placed) r6 += std::pow(cdist(a, b, s), -6.0);
      }
      if (!placed) continue;
      double r = std::pow(r6, sixth);
      sum += r, sq += r * r, mn = std::min(mn, r), mx = std::max(mx, r), ++n;
    }
    if (n == 0) {
      ++unplaced;
      continue;
    }
    double mean = sum / n;
    double sd = std::sqrt(std::max(0.0, sq / n - mean * mean));
    ++count;
    putlin(2, intn(t.npk(i), 6) + "  " + strp(adescr(t.ipa(1, i))) + " - " + strp(adescr(t.ipa(2, i))) +
                  reale(t.vol(i), 10, 2) + dcol(mean) + dcol(sd) + dcol(mn) + dcol(mx));
    for (int j = i + 1; j < i + t.inpk(i); ++j)
      putlin(2, "        " + strp(asgdescr(t.ipa(1, j))) + " - " + strp(asgdescr(t.ipa(2, j))));
  }
  putlin(2, plural(count, "distance") + " listed.");
  if (unplaced > 0) putlin(2, plural(unplaced, "peak") + " not evaluated: atoms without coordinates.");
}
