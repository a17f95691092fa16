// Ensemble RMSD statistics of the selected structures: superposition onto a
// reference (mean or current structure) or pairwise, and the mean structure.
#include "analysis/armsd.h"

#include <cmath>
#include <new>
#include <vector>

#include "mervol/messages.h"
#include "model/superpose.h"

namespace {

constexpr double kMissing = 1e8;  // a coordinate this large or larger is absent

// The statistics of the last computation in modes 0..3.
struct Kept {
  double sd = -1.0, min = -1.0, max = -1.0;
  int natoms = 0;
} kept;

bool present(int col) {
  const RArr& c = telvadata.coo;
  return std::fabs(c(1, col)) < kMissing && std::fabs(c(2, col)) < kMissing &&
         std::fabs(c(3, col)) < kMissing;
}

bool flagged(const LArr& mask, int a) {
  return mask.allocated() && a >= mask.lbound() && a <= mask.ubound() && mask(a);
}

// Atoms flagged in mask with coordinates in every selected structure (and in
// mode 1 in the current one), ascending.
std::vector<int> used_atoms(const LArr& mask, int mode) {
  const Telvadata& t = telvadata;
  std::vector<int> used;
  for (int a = 1; a <= t.na; ++a) {
    if (!flagged(mask, a) || (mode == 1 && !present(a))) continue;
    bool all = true;
    for (int k = 1; k <= t.nsstr && all; ++k) all = present(t.isstr(k) * t.na + a);
    if (all) used.push_back(a);
  }
  return used;
}

// Coordinates of the used atoms: layer k (0..n) at 3 * nu * k, point by point.
struct Layers {
  int nu = 0;
  std::vector<double> x;
  double* layer(int k) { return x.data() + size_t(3) * size_t(nu) * size_t(k); }
};

void copy_slot(Layers& w, const std::vector<int>& used, int k, int slot) {
  const Telvadata& t = telvadata;
  double* p = w.layer(k);
  for (int a : used) {
    const double* c = t.coo.col(slot * t.na + a);
    *p++ = c[0], *p++ = c[1], *p++ = c[2];
  }
}

// Mode 0: layers 2..n are moved onto layer 1; layer 0 is their average.
void mean_reference(Layers& w, int n) {
  const size_t m = size_t(3) * size_t(w.nu);
  for (int k = 2; k <= n; ++k) rmsd(w.layer(k), w.layer(1), w.nu, -1, nullptr, 0);
  double* ref = w.layer(0);
  for (size_t i = 0; i < m; ++i) ref[i] = 0.0;
  for (int k = 1; k <= n; ++k) {
    const double* p = w.layer(k);
    for (size_t i = 0; i < m; ++i) ref[i] += p[i];
  }
  for (size_t i = 0; i < m; ++i) ref[i] /= n;
}

// Mode 3: the mean of all atoms of the selected structures, each moved with
// the superposition of its layer onto layer 1, becomes the current structure.
void mean_structure(Layers& w, const std::vector<int>& used, int n) {
  Telvadata& t = telvadata;
  const int na = t.na;
  std::vector<char> missing(size_t(na) + 1, 0);
  for (int a = 1; a <= na; ++a)
    for (int k = 1; k <= n && !missing[a]; ++k) missing[a] = !present(t.isstr(k) * na + a);
  std::vector<double> all;
  try {
    all.resize(size_t(3) * size_t(na));
  } catch (const std::bad_alloc&) {
    t.im = 1;
    aloerr("rmsd", __LINE__);
  }
  double* cur = t.coo.col(1);  // atoms 1..na of slot 0
  const double* first = t.coo.col(t.isstr(1) * na + 1);
  for (size_t i = 0; i < all.size(); ++i) cur[i] = first[i];
  for (int k = 2; k <= n; ++k) {
    const double* src = t.coo.col(t.isstr(k) * na + 1);
    for (size_t i = 0; i < all.size(); ++i) all[i] = src[i];
    rmsd(w.layer(k), w.layer(1), w.nu, 1, all.data(), na);
    for (size_t i = 0; i < all.size(); ++i) cur[i] += all[i];
  }
  for (size_t i = 0; i < all.size(); ++i) cur[i] /= n;
  for (int a = 1; a <= na; ++a)
    if (missing[a]) t.coo(1, a) = t.coo(2, a) = t.coo(3, a) = kNoCoord;
  t.i0styp = 2;
  copy_slot(w, used, 0, 0);
}

// Mean of the RMSD values, with their spread, minimum and maximum kept.
struct Stats {
  double sum = 0.0, sum2 = 0.0;
  int count = 0;
  void add(double r) {
    sum += r, sum2 += r * r, ++count;
    if (r <= kept.min) kept.min = r;
    if (r >= kept.max) kept.max = r;
  }
  double finish() const {
    double mean = sum / count;
    kept.sd = std::sqrt(std::fmax(0.0, sum2 / count - mean * mean));
    return mean;
  }
};

}  // namespace

double armsd(const LArr& mask, int mode) {
  if (mode == -1) return kept.sd;
  if (mode == -2) return kept.min;
  if (mode == -3) return kept.max;
  if (mode == -4) return double(kept.natoms);
  if (mode < 0) return 0.0;
  kept.sd = kept.min = kept.max = -1.0;
  Telvadata& t = telvadata;
  const int n = t.nsstr;
  if (n < 1 || (mode != 1 && n < 2)) return -1.0;
  std::vector<int> used = used_atoms(mask, mode);
  kept.natoms = int(used.size());
  if (kept.natoms < 4) return -1.0;
  Layers w;
  w.nu = kept.natoms;
  try {
    w.x.resize(size_t(3) * size_t(w.nu) * (size_t(n) + 1));
  } catch (const std::bad_alloc&) {
    t.im = 1;
    aloerr("rmsd", __LINE__);
  }
  for (int k = 1; k <= n; ++k) copy_slot(w, used, k, t.isstr(k));
  if (mode == 1) copy_slot(w, used, 0, 0);
  if (mode == 0) mean_reference(w, n);
  if (mode == 3) mean_structure(w, used, n);
  Stats s;
  kept.min = 1e10, kept.max = 0.0;
  if (mode == 2) {
    for (int i = 1; i < n; ++i)
      for (int j = i + 1; j <= n; ++j) s.add(rmsd(w.layer(i), w.layer(j), w.nu, 0, nullptr, 0));
  } else {
    for (int k = 1; k <= n; ++k) s.add(rmsd(w.layer(k), w.layer(0), w.nu, 0, nullptr, 0));
  }
  return s.finish();
}
