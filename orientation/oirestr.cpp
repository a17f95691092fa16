// Orientation-independent RDC restraints: range derivation per RDC pair,
// combination over alignments, ranking by width and selection.
#include "orientation/oirestr.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <new>
#include <unordered_map>

#include "mervol/messages.h"
#include "mervol/numutil.h"
#include "model/telvadata.h"

namespace ori_oi {

// Turns pairs of RDCs from one alignment into allowed ranges for the angle between their vectors.
// calculateoirestraints drives the work: it counts the pairs to size oi_dip, lets
// generateoirestraint fill a slot per useful pair or combine the pair with an earlier alignment,
// sorts by width into full_dipoles, and has reduceoirestraints copy the narrowest part back to
// oi_dip. The full list stays, so another percentage can be selected without generating again.
// Besides ori_data, the functions share g_last, set during generation only, and g_cos, which
// belongs to the oi_dip array it was made from.
DArr<oi_record> full_dipoles;

namespace {

constexpr double kPi = 3.14159265358979323846;

bool single(double lo2) { return lo2 <= -9998.0 || lo2 >= 9998.0; }

// Clamps d into the allowed interval of normalised couplings and gives its
// class: 1 near the tensor's z axis, 2 near its xy plane.
int classify(double& d, double eta) {
  // Reachable values run from -1 - eta to 2, and eta - 1 separates the classes. With rhombic 0.4,
  // eta is 0.6: d = 0 is class 1, d = -1 is class 2, and d = -1.9 is raised to -1.6. The clamping
  // keeps the square roots in calculateoiangles real.
  if (d > 2.0) {
    d = 2.0;
    return 1;
  }
  if (d >= eta - 1.0) return 1;
  if (d >= -1.0 - eta) return 2;
  d = -1.0 - eta;
  return 2;
}

// Index of the last written restraint on each vector pair during one
// generation; findrestraint's answer without its linear scan.
struct PairKey {
  std::uint64_t a, b;
  bool operator==(const PairKey& o) const { return a == o.a && b == o.b; }
};
struct PairHash {
  std::size_t operator()(const PairKey& k) const { return std::hash<std::uint64_t>()(k.a * 0x9E3779B97F4A7C15ULL ^ k.b); }
};
// Points to a map local to calculateoirestraints while that generates and is null otherwise;
// generateoirestraint then falls back on findrestraint.
std::unordered_map<PairKey, int, PairHash>* g_last = nullptr;

PairKey key_of(int i, int j) {
  const rdc_record& a = ori_data.rdc_in(i);
  const rdc_record& b = ori_data.rdc_in(j);
  // The cast to 32 bits keeps a negative number from spilling into the upper half. The order of i
  // and j matters: the same vectors swapped give another key, just as in findrestraint.
  auto pack = [](int x, int y) { return (std::uint64_t(std::uint32_t(x)) << 32) | std::uint32_t(y); };
  return {pack(a.iat(1), a.iat(2)), pack(b.iat(1), b.iat(2))};
}

template <class T>
void alloc_exact(DArr<T>& a, int n) {
  try {
    a.alloc(std::max(n, 0));
  } catch (const std::bad_alloc&) {
    aloerr("ori_oi", __LINE__);
  }
}

// Cosines of the bounds of oi_dip as selected last, and the array they belong to.
std::vector<double> g_cos;
const oi_record* g_cos_of = nullptr;

void refresh_cos() {
  const OriData& d = ori_data;
  g_cos.resize(std::size_t(4 * d.n_oi_rdc));
  for (int m = 1; m <= d.n_oi_rdc; ++m) {
    const Fix<double, 4>& r = d.oi_dip(m).angle_ranges;
    double* c = &g_cos[std::size_t(4 * (m - 1))];
    // Cosine falls from 0 to pi, so c[0] is the upper and c[1] the lower cosine of range 1. An
    // absent range gets 2.0, which no cosine reaches.
    c[0] = std::cos(r(1)), c[1] = std::cos(r(2));
    bool two = !single(r(3));
    c[2] = two ? std::cos(r(3)) : 2.0, c[3] = two ? std::cos(r(4)) : 2.0;
  }
  g_cos_of = d.n_oi_rdc > 0 ? d.oi_dip.data() : nullptr;
}

void count_noi() {
  OriData& d = ori_data;
  for (int o = 1; o <= d.rdc_ori.extent(); ++o) d.rdc_ori(o).noi = 0;
  for (int m = 1; m <= d.n_oi_rdc; ++m) {
    int o = d.oi_dip(m).iori;
    if (o >= 1 && o <= d.rdc_ori.extent()) ++d.rdc_ori(o).noi;
  }
}

}  // namespace

void calculateoiangles(double v1, double v2, double axial, double rhombic, double angles[4]) {
  for (int m = 0; m < 4; ++m) angles[m] = kNoBound;
  // Without an alignment magnitude the couplings say nothing about the angle.
  if (axial == 0.0) return;
  double d1 = v1 / axial, d2 = v2 / axial, eta = 1.5 * rhombic;
  int c1 = classify(d1, eta), c2 = classify(d2, eta);
  // q is the cosine of the smallest possible angle. Equal couplings give s1 + s2 = (d + eta + 1) +
  // (2 - d) = eta + 3, so q is 1 and t1 is 0; rounding may push q above 1, hence the test before
  // acos.
  double s1 = std::sqrt((d1 + eta + 1.0) * (d2 + eta + 1.0));
  double s2 = std::sqrt((2.0 - d1) * (2.0 - d2));
  double q = (s1 + s2) / (eta + 3.0);
  double t1 = q < 1.0 ? std::acos(q) : 0.0;
  if (c1 != c2) {
    angles[0] = t1, angles[1] = kPi - t1;
    return;
  }
  // Two vectors in the plane of an axially symmetric tensor may take any angle.
  if (c1 == 2 && rhombic == 0.0) return;
  // Both factors have the same sign here because the classes are equal, so the root is real. With
  // axial 10, rhombic 0 and both couplings 20, d is 2 twice, t1 is 0, s3 is 3 and c is 1: the
  // ranges shrink to 0 and pi, parallel or antiparallel vectors.
  double s3 = std::sqrt((d1 + 1.0 - eta) * (d2 + 1.0 - eta));
  double c = c1 == 1 ? (s3 - s2) / (3.0 - eta) : (s3 - s1) / (3.0 * rhombic);
  if (c < 1.0) {
    // A negative c puts t2 above pi/2, so the two ranges overlap until mergeranges joins them.
    double t2 = std::acos(std::max(c, -1.0));
    angles[0] = t1, angles[1] = t2, angles[2] = kPi - t2, angles[3] = kPi - t1;
  } else {
    // The two ranges are mirror images about pi/2.
    angles[0] = 0.0, angles[1] = t1, angles[2] = kPi - t1, angles[3] = kPi;
  }
}

// Works in place: 0.2..1.8 and 1.3..2.9 become 0.2..2.9 with width 2.7. Ranges that merely touch
// stay two, with the same total width.
double mergeranges(double r[4]) {
  if (!single(r[2]) && r[1] > r[2]) {
    r[0] = std::min(r[0], r[2]);
    r[1] = std::max(r[1], r[3]);
    r[2] = r[3] = kNoBound;
  }
  double w = r[1] - r[0];
  if (!single(r[2])) w += r[3] - r[2];
  return w;
}

void combineranges(oi_record& m, double lo1, double lo2, double hi1, double hi2) {
  double n[4] = {lo1, hi1, single(lo2) ? kNoBound : lo2, single(lo2) ? kNoBound : hi2};
  mergeranges(n);
  lo1 = n[0], hi1 = n[1], lo2 = n[2], hi2 = n[3];
  bool new_single = single(lo2);
  Fix<double, 4>& e = m.angle_ranges;
  bool old_single = single(e(3));
  double i1[2], i2[2] = {0.0, 0.0};
  if (old_single && new_single) {
    i1[0] = std::max(e(1), lo1), i1[1] = std::min(e(2), hi1);
  } else if (!old_single && !new_single) {
    i1[0] = std::max(e(1), lo1), i1[1] = std::min(e(2), hi1);
    i2[0] = std::max(e(3), lo2), i2[1] = std::min(e(4), hi2);
  } else if (old_single) {
    // Ranges from calculateoiangles are mirrored about pi/2: a single one spans it, two lie on
    // either side. So only the outer ends need comparing in the mixed cases. Old 0.5..1.0 and
    // 2.1..2.6 with new 0.7..2.4 take the last branch and give 0.7..1.0 and 2.1..2.4, width 0.6.
    i1[0] = std::max(e(1), lo1), i1[1] = hi1;
    i2[0] = lo2, i2[1] = std::min(e(2), hi2);
  } else {
    i1[0] = std::max(e(1), lo1), i1[1] = e(2);
    i2[0] = e(3), i2[1] = std::min(e(4), hi1);
  }
  double w1 = i1[1] - i1[0], w2 = i2[1] - i2[0];
  if (w1 > 0.0 && w2 > 0.0) {
    e(1) = i1[0], e(2) = i1[1], e(3) = i2[0], e(4) = i2[1];
    m.width = w1 + w2;
  } else if (w1 > 0.0 || w2 > 0.0) {
    // One interval is left: only the ranking width changes; the restraint
    // keeps the ranges it had.
    m.width = w1 > 0.0 ? w1 : w2;
  } else {
    // The record keeps its slot, so the indices in g_last stay valid; cleanoirestraints removes it
    // after generation.
    m.dropped = 1;
  }
}

void combineoi(int m, double lo1, double lo2, double hi1, double hi2) {
  combineranges(ori_data.oi_dip(m), lo1, lo2, hi1, hi2);
}

int findrestraint(int k, int i, int j) {
  const OriData& d = ori_data;
  if (k < 2) return -1;
  const rdc_record& a = d.rdc_in(i);
  const rdc_record& b = d.rdc_in(j);
  for (int m = k - 1; m >= 1; --m) {
    const Fix<int, 4>& v = d.oi_dip(m).vec_atoms;
    if (v(1) == a.iat(1) && v(2) == a.iat(2) && v(3) == b.iat(1) && v(4) == b.iat(2)) return m;
  }
  return -1;
}

int nodipoles(int o, int t) {
  const OriData& d = ori_data;
  int n = 0;
  for (int i = 1; i <= d.n_rdc; ++i)
    if (d.rdc_in(i).iori == o && d.rdc_in(i).itype == t) ++n;
  return n;
}

namespace {

// Pairs of c couplings, counted in 64 bits: c(c-1) passes INT_MAX from
// c = 46342 on.
long long pairsof(int c) { return static_cast<long long>(c) * (c - 1) / 2; }

}  // namespace

// An upper limit on what generateoirestraint writes. Types 1, 1, 1, 2, 2 in one alignment give 3 +
// 1 = 4 pairs in mode 0 and 10 in mode 1. With several orientations mode 1 reads nrdc, which must
// be filled beforehand.
int getnooirestraints(int mode) {
  const OriData& d = ori_data;
  long long n = 0;
  if (d.n_orientations <= 1) {
    if (mode == 1) {
      n = pairsof(d.n_rdc);
    } else {
      for (int t = 1; t <= d.n_dtypes; ++t) n += pairsof(nodipoles(1, t));
    }
  } else {
    for (int o = 1; o <= d.n_orientations; ++o) {
      if (mode == 0) {
        for (int t = 1; t <= d.n_dtypes; ++t) n += pairsof(nodipoles(o, t));
      } else {
        n += pairsof(d.rdc_ori(o).nrdc);
      }
    }
  }
  // More than an int can count cannot be stored either: the allocation of
  // that many records then fails with the memory error.
  return static_cast<int>(std::min<long long>(n, INT_MAX));
}

void selectorientation(int o, DArr<int>& list, int& n) {
  const OriData& d = ori_data;
  n = 0;
  for (int i = 1; i <= d.n_rdc; ++i)
    if (d.rdc_in(i).iori == o) ++n;
  alloc_exact(list, n);
  int k = 0;
  for (int i = 1; i <= d.n_rdc; ++i)
    if (d.rdc_in(i).iori == o) list(++k) = i;
}

void combinations(const rdc_record& a, const rdc_record& b, double out[18]) {
  const double x[3] = {a.norm_value - a.norm_tol, a.norm_value, a.norm_value + a.norm_tol};
  const double y[3] = {b.norm_value - b.norm_tol, b.norm_value, b.norm_value + b.norm_tol};
  for (int p = 0; p < 3; ++p)
    for (int q = 0; q < 3; ++q) {
      out[2 * (3 * p + q)] = x[p];
      out[2 * (3 * p + q) + 1] = y[q];
    }
}

// The caller has already raised k to a free slot; lowering it hands that slot to the next pair, so
// 1..k has no gaps.
void generateoirestraint(int i, int j, int& k, double axial, double rhombic) {
  OriData& d = ori_data;
  const rdc_record& a = d.rdc_in(i);
  const rdc_record& b = d.rdc_in(j);
  double r[4];
  calculateoiangles(a.norm_value, b.norm_value, axial, rhombic, r);
  // Tested before mergeranges, since two equal kNoBound values would yield width 0 and rank the
  // pair as narrowest.
  if (r[0] == kNoBound) {
    --k;
    return;
  }
  double width = mergeranges(r);
  if (a.iori >= 2 && telvadata.combine_oi == 1) {
    int m = -1;
    if (g_last) {
      auto it = g_last->find(key_of(i, j));
      if (it != g_last->end() && it->second < k) m = it->second;
    } else {
      m = findrestraint(k, i, j);
    }
    // A dropped restraint is not revived: the pair gets a new record from this alignment, and
    // g_last moves on to it.
    if (m > 0 && d.oi_dip(m).dropped == 0) {
      combineoi(m, r[0], r[2], r[1], r[3]);
      --k;
      return;
    }
  }
  oi_record& o = d.oi_dip(k);
  o.vec_atoms(1) = a.iat(1), o.vec_atoms(2) = a.iat(2);
  o.vec_atoms(3) = b.iat(1), o.vec_atoms(4) = b.iat(2);
  o.rdcs(1) = i, o.rdcs(2) = j;
  o.weight = std::sqrt(a.weight * b.weight);
  o.iori = a.iori;
  for (int m = 1; m <= 4; ++m) o.angle_ranges(m) = r[m - 1];
  o.width = width;
  if (g_last) (*g_last)[key_of(i, j)] = k;
}

void cleanoirestraints() {
  OriData& d = ori_data;
  int n = 0;
  for (int m = 1; m <= d.n_oi_rdc; ++m) {
    const oi_record& o = d.oi_dip(m);
    if (o.angle_ranges(1) == kNoBound || o.dropped != 0) continue;
    ++n;
    // n never exceeds m, so the move overwrites only slots already examined.
    if (n != m) d.oi_dip(n) = o;
  }
  d.n_oi_rdc = n;
  count_noi();
}

void initializedipoles(int n) {
  alloc_exact(ori_data.oi_dip, n);
  alloc_exact(full_dipoles, n);
}

void reduceoirestraints(double p) {
  OriData& d = ori_data;
  int total = full_dipoles.extent();
  // Clamped as a real: a percentage from a system variable may be huge.
  const double x = std::trunc(double(total) * (p / 100.0));
  // The form !(x > 0.0) makes a NaN select nothing as well. 7 restraints at 50 percent give 3.5,
  // cut to 3.
  const int n = !(x > 0.0) ? 0 : x >= total ? total : static_cast<int>(x);
  alloc_exact(d.oi_dip, n);
  for (int m = 1; m <= n; ++m) d.oi_dip(m) = full_dipoles(m);
  d.n_oi_rdc = n;
  count_noi();
  refresh_cos();
}

const double* cosbounds() {
  const OriData& d = ori_data;
  bool valid = g_cos_of && g_cos_of == d.oi_dip.data() && g_cos.size() == std::size_t(4 * d.n_oi_rdc);
  return valid ? g_cos.data() : nullptr;
}

void calculateoirestraints() {
  OriData& d = ori_data;
  const Telvadata& t = telvadata;
  d.first_rdc_round = 0;
  for (int o = 1; o <= d.rdc_ori.extent(); ++o) d.rdc_ori(o).nrdc = 0;
  for (int i = 1; i <= d.n_rdc; ++i) {
    int o = d.rdc_in(i).iori;
    if (o >= 1 && o <= d.rdc_ori.extent()) ++d.rdc_ori(o).nrdc;
  }
  int slots = getnooirestraints(t.cross_dip);
  d.n_oi_rdc = slots;
  initializedipoles(slots);

  std::unordered_map<PairKey, int, PairHash> last;
  g_last = t.combine_oi == 1 ? &last : nullptr;
  int k = 0;
  DArr<int> list;
  for (int o = 1; o <= d.n_orientations; ++o) {
    int n = 0;
    selectorientation(o, list, n);
    const orientation_record& ori = d.rdc_ori(o);
    for (int a = 1; a < n; ++a)
      for (int b = a + 1; b <= n; ++b) {
        int ta = d.rdc_in(list(a)).itype, tb = d.rdc_in(list(b)).itype;
        // getnooirestraints(0) does not count types below 1, so skipping them here keeps k within
        // the slots.
        if (t.cross_dip == 0 && (ta != tb || ta < 1)) continue;
        if (k >= slots) fatmsg("Inconsistent orientation-independent restraint count.");
        ++k;
        generateoirestraint(list(a), list(b), k, ori.axial, ori.rhombic);
      }
  }
  // The map ends with this function, so the pointer must not outlive it.
  g_last = nullptr;
  d.n_oi_rdc = k;
  if (t.combine_oi == 1) cleanoirestraints();

  int n = d.n_oi_rdc;
  std::vector<double> w(std::size_t(std::max(n, 1)));
  std::vector<int> idx(std::size_t(std::max(n, 1)));
  for (int m = 1; m <= n; ++m) w[m - 1] = d.oi_dip(m).width;
  if (n > 0) rsort(w.data(), idx.data(), n, false);
  alloc_exact(full_dipoles, n);
  // idx holds 1-based positions in oi_dip. The copy has to come before reduceoirestraints, which
  // reallocates oi_dip.
  for (int m = 1; m <= n; ++m) full_dipoles(m) = d.oi_dip(idx[m - 1]);

  double p = t.oip_max;
  if (t.oip_scaling == 1 && t.oip_end > 0.0) p = t.oip_min;
  reduceoirestraints(p);
}

void dropoirestraints() {
  OriData& d = ori_data;
  d.oi_dip.release();
  full_dipoles.release();
  d.n_oi_rdc = 0;
  d.oi_viol.release();
  d.jori = 0;
  // Both calls loop up to n_oi_rdc, which must be 0 by now because oi_dip is already released.
  count_noi();
  refresh_cos();
}

}  // namespace ori_oi
