// Steric pair lists: the special pairs fixed by the covalent geometry and the
// regular pairs close in the current (or any selected) structure, appended to
// the level list, with their refresh schedule during a run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mervol/sysos.h"
#include "model/drange.h"
#include "model/geometry.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "structure/target.h"

namespace {

std::vector<double> refang;  // dval(1..ndfree) at the last regular-pair build

void saveref() {
  const auto& d = telvadata;
  refang.assign(d.dval.data() + (1 - d.dval.lbound()), d.dval.data() + (1 - d.dval.lbound()) + d.ndfree);
}

void addspecial(std::vector<int>& p, std::vector<double>& lim, int a, int b) {
  double l = vdwlim(a, b);
  if (l <= 0.0) return;
  double dmin = 0.0, dmax = 0.0;
  drange(a, b, dmin, dmax);
  if (dmin >= l) return;
  sorta(a, b);
  p.push_back(a), p.push_back(b), lim.push_back(l);
}

// Replaces the regular part of the level list (after nvdws) by the position
// pairs `keys` (earlier position << 16 | later position, ascending), with
// their limits from the steric limits.
void setregular(const std::vector<std::uint32_t>& keys) {
  auto& d = telvadata;
  int n0 = d.nvdws, n = n0 + int(keys.size());
  if (d.ia1.extent() != n) {
    IArr a1, a2;
    RArr b, b2;
    a1.allocraw(n), a2.allocraw(n), b.allocraw(n), b2.allocraw(n);
    for (int e = 1; e <= n0; ++e) a1(e) = d.ia1(e), a2(e) = d.ia2(e), b(e) = d.bound(e), b2(e) = d.bound2(e);
    d.ia1 = std::move(a1), d.ia2 = std::move(a2), d.bound = std::move(b), d.bound2 = std::move(b2);
  }
  for (int e = n0 + 1, k = 0; e <= n; ++e, ++k) {
    int p = int(keys[std::size_t(k)] >> 16), q = int(keys[std::size_t(k)] & 0xffffu);
    d.ia1(e) = d.iavdw(p), d.ia2(e) = d.iavdw(q);
    d.bound(e) = d.vdwlol.get(p, q);
    d.bound2(e) = d.bound(e) * d.bound(e);
  }
  d.nvdw = n;
}

// The later positions each list position may pair with: [from, to), the
// residues 1 to irvdw further on (empty for the last residue).
struct Ranges {
  std::vector<int> from, to, block;
};

void ranges(Ranges& R) {
  const auto& d = telvadata;
  int n = d.navdw;
  R.from.assign(std::size_t(n) + 1, 0);
  R.to.assign(std::size_t(n) + 1, 0);
  R.block.resize(std::size_t(n) + 1);
  for (int i = 1; i <= n; ++i) {
    int a = d.iavdw(i), r = d.iar(a);
    R.block[std::size_t(i)] = d.iarb(a);
    if (i >= d.ifirav(d.nr)) continue;
    R.from[std::size_t(i)] = d.ifirav(std::min(r + 1, d.nr + 1));
    R.to[std::size_t(i)] = d.ifirav(int(std::min<long long>((long long)r + d.irvdw, d.nr)) + 1);
  }
}

// The coordinates of atom a in structure slot s, or null when it has none
// there: an atom without coordinates makes no steric pair in that slot.
inline const double* placed(const double* X, int s, int a) {
  const double* x = X + 3 * (std::size_t(s) * telvadata.na + a);
  return hascoo(x) ? x : nullptr;
}

// Whether atoms a and b lie within the box h and the squared distance cut2
// in one of the structure slots.
inline bool close(const double* X, const std::vector<int>& slots, int a, int b, double h, double cut2) {
  for (int s : slots) {
    const double *xa = placed(X, s, a), *xb = placed(X, s, b);
    if (!xa || !xb) continue;
    double dx = xa[0] - xb[0], dy = xa[1] - xb[1], dz = xa[2] - xb[2];
    if (std::fabs(dx) > h || std::fabs(dy) > h || std::fabs(dz) > h) continue;
    if (dx * dx + dy * dy + dz * dz <= cut2) return true;
  }
  return false;
}

// The reference: every position against every later position of its range.
void allpairs(const std::vector<int>& slots, const std::vector<double>& h, double cut2, const Ranges& R,
              std::vector<std::uint32_t>& keys) {
  const auto& d = telvadata;
  const double* X = &d.coo(1, 0);
  for (int i = 1; i < d.ifirav(d.nr); ++i) {
    int a = d.iavdw(i);
    for (int j = R.from[std::size_t(i)]; j < R.to[std::size_t(i)]; ++j) {
      int b = d.iavdw(j);
      if (std::abs(d.iarb(a) - d.iarb(b)) <= 1) continue;
      if (close(X, slots, a, b, h[std::size_t(i)], cut2)) keys.push_back(std::uint32_t(i) << 16 | std::uint32_t(j));
    }
  }
}

// ---- cell grid ----
// Cells of width w at least half the largest box half-width: two atoms within
// the box lie at most kSub cells apart along each axis. Atoms without
// coordinates in the slot stay out of its grid. Cell coordinates are clamped
// to 16 bits around a robust centre, so atoms far away share border cells,
// which keeps the search exact. Occupied cells are found by sorting 48-bit
// cell keys, so memory and time grow with the atoms only.
constexpr std::int64_t kHalf = 32768;
constexpr int kSub = 1;  // cells per box half-width (2 visits fewer candidates but measured slower)

struct Grid {
  std::vector<std::uint64_t> val, tmp;  // cell key << 16 | position
  std::vector<double> x, y, z;          // coordinates in cell order
  std::vector<double> blk;              // residue blocks in cell order
  std::vector<int> pos;                 // positions in cell order
  std::vector<std::uint64_t> ckey;      // occupied cells, ascending
  std::vector<int> cstart;              // their first index in cell order; sentinel at the end
};

// Median of a sample of the finite values (0 when there are none).
double centre(std::vector<double>& v) {
  if (v.empty()) return 0.0;
  auto mid = v.begin() + std::ptrdiff_t(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

inline std::uint64_t cellof(double x, double o, double w) {
  double t = (x - o) / w;
  std::int64_t c;
  if (!(t >= double(-kHalf))) c = -kHalf;  // also NaN
  else if (t >= double(kHalf - 1)) c = kHalf - 1;
  else c = std::int64_t(std::floor(t));
  return std::uint64_t(c + kHalf);
}

// Stable LSD radix sort of val by bits 16..63, a byte at a time; a byte that
// is the same in every value is skipped.
void sortcells(Grid& g) {
  std::size_t n = g.val.size();
  g.tmp.resize(n);
  for (int shift = 16; shift < 64; shift += 8) {
    std::size_t count[257] = {};
    for (std::uint64_t v : g.val) ++count[((v >> shift) & 0xff) + 1];
    bool one = false;
    for (int b = 1; b <= 256; ++b)
      if (count[b] == n) one = true;
    if (one) continue;
    for (int b = 0; b < 256; ++b) count[b + 1] += count[b];
    for (std::uint64_t v : g.val) g.tmp[count[(v >> shift) & 0xff]++] = v;
    g.val.swap(g.tmp);
  }
}

void buildgrid(Grid& g, const double* X, int slot, double w, const std::vector<int>& block) {
  const auto& d = telvadata;
  int n = d.navdw;
  auto at = [&](int p) { return placed(X, slot, d.iavdw(p)); };
  double o[3];
  std::vector<double> sample;
  int step = std::max(1, n / 63);
  for (int m = 0; m < 3; ++m) {
    sample.clear();
    for (int p = 1; p <= n; p += step)
      if (at(p) && std::isfinite(at(p)[m])) sample.push_back(at(p)[m]);
    o[m] = centre(sample);
  }
  g.val.clear();
  for (int p = 1; p <= n; ++p) {
    const double* c = at(p);
    if (!c) continue;
    std::uint64_t key = cellof(c[2], o[2], w) << 32 | cellof(c[1], o[1], w) << 16 | cellof(c[0], o[0], w);
    g.val.push_back(key << 16 | std::uint64_t(p));
  }
  sortcells(g);
  n = int(g.val.size());
  g.x.resize(std::size_t(n)), g.y.resize(std::size_t(n)), g.z.resize(std::size_t(n)), g.pos.resize(std::size_t(n));
  g.blk.resize(std::size_t(n));
  g.ckey.clear(), g.cstart.clear();
  for (int k = 0; k < n; ++k) {
    std::uint64_t v = g.val[std::size_t(k)], key = v >> 16;
    int p = int(v & 0xffff);
    const double* c = at(p);
    g.x[std::size_t(k)] = c[0], g.y[std::size_t(k)] = c[1], g.z[std::size_t(k)] = c[2], g.pos[std::size_t(k)] = p;
    g.blk[std::size_t(k)] = double(block[std::size_t(p)]);
    if (g.ckey.empty() || g.ckey.back() != key) g.ckey.push_back(key), g.cstart.push_back(k);
  }
  g.cstart.push_back(n);
}

// The indices v of [vb, ve) in cell order whose atom lies within the box h
// and the squared distance cut2 of atom u and in a residue block more than
// one away, into buf (branch-free, two at a time where the processor has
// SSE2: most candidates fail). The arithmetic is that of the all-pairs scan,
// operation for operation. Returns their number.
inline int near(const Grid& g, int u, int vb, int ve, double h, double cut2, int* buf) {
  const double *X = g.x.data(), *Y = g.y.data(), *Z = g.z.data(), *B = g.blk.data();
  const double xu = X[u], yu = Y[u], zu = Z[u], bu = B[u];
  int m = 0, v = vb;
#if defined(__SSE2__)
  const __m128d ux = _mm_set1_pd(xu), uy = _mm_set1_pd(yu), uz = _mm_set1_pd(zu), hh = _mm_set1_pd(h),
                cc = _mm_set1_pd(cut2), sign = _mm_set1_pd(-0.0), ub = _mm_set1_pd(bu), one = _mm_set1_pd(1.0);
  for (; v + 1 < ve; v += 2) {
    __m128d dx = _mm_sub_pd(ux, _mm_loadu_pd(X + v)), dy = _mm_sub_pd(uy, _mm_loadu_pd(Y + v)),
            dz = _mm_sub_pd(uz, _mm_loadu_pd(Z + v));
    __m128d ok = _mm_and_pd(_mm_cmple_pd(_mm_andnot_pd(sign, dx), hh), _mm_cmple_pd(_mm_andnot_pd(sign, dy), hh));
    ok = _mm_and_pd(ok, _mm_cmple_pd(_mm_andnot_pd(sign, dz), hh));
    ok = _mm_and_pd(ok, _mm_cmpgt_pd(_mm_andnot_pd(sign, _mm_sub_pd(ub, _mm_loadu_pd(B + v))), one));
    __m128d d2 = _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), _mm_mul_pd(dz, dz));
    int bits = _mm_movemask_pd(_mm_and_pd(ok, _mm_cmple_pd(d2, cc)));
    buf[m] = v;
    m += bits & 1;
    buf[m] = v + 1;
    m += bits >> 1;
  }
#endif
  for (; v < ve; ++v) {
    double dx = xu - X[v], dy = yu - Y[v], dz = zu - Z[v];
    bool ok = (std::fabs(dx) <= h) & (std::fabs(dy) <= h) & (std::fabs(dz) <= h) &
              (dx * dx + dy * dy + dz * dz <= cut2) & (std::fabs(bu - B[v]) > 1.0);
    buf[m] = v;
    m += int(ok);
  }
  return m;
}

// Every pair of positions in the same or neighbouring cells, each once (a
// cell meets itself and the half of its neighbours that follow it), that
// passes the box test with the earlier position's half-width h (at most
// hmax), the distance test and the range and block tests.
void cellpairs(const Grid& g, const std::vector<double>& h, double hmax, double cut2, const Ranges& R,
               std::vector<std::uint32_t>& keys) {
  static std::vector<int> buf;
  buf.resize(g.pos.size() + 1);
  const int K = int(g.ckey.size());
  // Rows of cells (dz, dy) of the following half: dz = 0 with dy > 0, dz > 0.
  constexpr int kRows = kSub + kSub * (2 * kSub + 1);
  int rz[kRows], ry[kRows], ptr[kRows], spanb[kRows], spane[kRows];
  for (int dz = 0, r = 0; dz <= kSub; ++dz)
    for (int dy = dz == 0 ? 1 : -kSub; dy <= kSub; ++dy, ++r) rz[r] = dz, ry[r] = dy, ptr[r] = 0;
  auto accept = [&](int u, int v) {
    int p = g.pos[std::size_t(u)], q = g.pos[std::size_t(v)];
    if (p > q) std::swap(p, q);
    double hp = h[std::size_t(p)];
    if (hp < hmax) {
      double dx = g.x[std::size_t(u)] - g.x[std::size_t(v)], dy = g.y[std::size_t(u)] - g.y[std::size_t(v)],
             dz = g.z[std::size_t(u)] - g.z[std::size_t(v)];
      if (std::fabs(dx) > hp || std::fabs(dy) > hp || std::fabs(dz) > hp) return;
    }
    if (q < R.from[std::size_t(p)] || q >= R.to[std::size_t(p)]) return;
    if (std::abs(R.block[std::size_t(p)] - R.block[std::size_t(q)]) <= 1) return;
    keys.push_back(std::uint32_t(p) << 16 | std::uint32_t(q));
  };
  for (int k = 0; k < K; ++k) {
    std::uint64_t key = g.ckey[std::size_t(k)];
    std::int64_t cx = std::int64_t(key & 0xffff), cy = std::int64_t(key >> 16 & 0xffff),
                 cz = std::int64_t(key >> 32);
    int b = g.cstart[std::size_t(k)], e = g.cstart[std::size_t(k) + 1];
    // Same row: the rest of the cell itself and the next kSub cells along x.
    int c0 = k + 1;
    const std::uint64_t last = key + std::uint64_t(std::min<std::int64_t>(kSub, 2 * kHalf - 1 - cx));
    while (c0 < K && g.ckey[std::size_t(c0)] <= last) ++c0;
    int e0 = g.cstart[std::size_t(c0)];
    int ns = 0;
    for (int r = 0; r < kRows; ++r) {
      std::int64_t y = cy + ry[r], z = cz + rz[r];
      if (y < 0 || y >= 2 * kHalf || z >= 2 * kHalf) continue;
      std::uint64_t row = std::uint64_t(z) << 32 | std::uint64_t(y) << 16;
      std::uint64_t lo = row | std::uint64_t(std::max<std::int64_t>(cx - kSub, 0));
      std::uint64_t hi = row | std::uint64_t(std::min<std::int64_t>(cx + kSub, 2 * kHalf - 1));
      int& c = ptr[r];
      while (c < K && g.ckey[std::size_t(c)] < lo) ++c;
      int c2 = c;
      while (c2 < K && g.ckey[std::size_t(c2)] <= hi) ++c2;
      if (c2 > c) spanb[ns] = g.cstart[std::size_t(c)], spane[ns++] = g.cstart[std::size_t(c2)];
    }
    for (int u = b; u < e; ++u) {
      int m = near(g, u, u + 1, e0, hmax, cut2, buf.data());
      for (int i = 0; i < m; ++i) accept(u, buf[std::size_t(i)]);
      for (int s = 0; s < ns; ++s) {
        m = near(g, u, spanb[s], spane[s], hmax, cut2, buf.data());
        for (int i = 0; i < m; ++i) accept(u, buf[std::size_t(i)]);
      }
    }
  }
}

// Sorts the pair keys (counting sorts by the later, then by the earlier
// position) and drops repeats.
void sortkeys(std::vector<std::uint32_t>& keys, int n) {
  static std::vector<std::uint32_t> tmp;
  static std::vector<int> count;
  tmp.resize(keys.size());
  for (int shift : {0, 16}) {
    count.assign(std::size_t(n) + 2, 0);
    for (std::uint32_t k : keys) ++count[((k >> shift) & 0xffff) + 1];
    for (int i = 0; i <= n; ++i) count[std::size_t(i) + 1] += count[std::size_t(i)];
    for (std::uint32_t k : keys) tmp[std::size_t(count[(k >> shift) & 0xffff]++)] = k;
    keys.swap(tmp);
  }
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

// DUOMARK_STRAIGHTFORWARD=1 builds the regular pairs by the all-pairs scan
// (the reference; both give the same list).
bool straightforward() { return ugtenv("DUOMARK_STRAIGHTFORWARD") == "1"; }

// Close pairs of residues at least two blocks apart over the structure slots
// `slots`: box half-width `box` (plus the earlier atom's radius when
// `perradius`), squared distance limit `cut2`.
void closepairs(const std::vector<int>& slots, double box, bool perradius, double cut2) {
  const auto& d = telvadata;
  static std::vector<std::uint32_t> keys;
  static std::vector<double> h;
  static Ranges R;
  static Grid g;
  keys.clear();
  if (d.wvdw > 0.0 && d.irvdw > 0 && d.navdw > 1) {
    int n = d.navdw;
    ranges(R);
    h.resize(std::size_t(n) + 1);
    double hmax = 0.0;
    bool finite = true;
    for (int i = 1; i <= n; ++i) {
      h[std::size_t(i)] = perradius ? d.arad(d.iavdw(i)) + box : box;
      hmax = std::max(hmax, h[std::size_t(i)]);
      finite = finite && std::isfinite(h[std::size_t(i)]);
    }
    // Cells need a finite box (a radius set to infinity or NaN): then all pairs.
    if (straightforward() || !finite) {
      allpairs(slots, h, cut2, R, keys);
    } else {
      const double* X = &d.coo(1, 0);
      double w = hmax > 0.0 ? hmax * (1.0 + 1e-6) / kSub : 1.0;
      for (int s : slots) {
        buildgrid(g, X, s, w, R.block);
        cellpairs(g, h, hmax, cut2, R, keys);
      }
      sortkeys(keys, n);
    }
  }
  setregular(keys);
}

}  // namespace

void setsvw() {
  auto& d = telvadata;
  CovalentGeometry covalent;
  d.nsvw = 0;
  d.nsvw0 = 0;
  std::vector<int> p;
  std::vector<double> lim;
  if (d.navdw >= 2) {
    for (int i = 1; i < d.navdw; ++i) {
      int a = d.iavdw(i), r = d.iar(a);
      for (int j = i + 1; j < d.ifirav(r + 1); ++j) addspecial(p, lim, a, d.iavdw(j));
    }
    d.nsvw0 = int(lim.size());
    for (int i = 1; i < d.ifirav(d.nr); ++i) {
      int a = d.iavdw(i), r = d.iarb(a);
      if (r > d.nr || r < 1) continue;
      for (int j = d.ifirav(r + 1); j < d.ifirav(std::min(r + 2, d.nr + 1)); ++j) {
        int b = d.iavdw(j);
        if (d.iarb(b) <= d.nr) addspecial(p, lim, a, b);
      }
    }
  }
  d.nsvw = int(lim.size());
  d.isvwa.release(), d.svw.release();
  if (d.nsvw > 0) {
    d.isvwa.alloc(2, d.nsvw);
    d.svw.alloc(d.nsvw);
    std::copy(p.begin(), p.end(), d.isvwa.data());
    std::copy(lim.begin(), lim.end(), d.svw.data());
  }
}

void setlvw() {
  auto& d = telvadata;
  ++d.nlvw;
  d.nvfcn = d.nfcn;
  d.nvdw = d.nvdws;
  closepairs({0}, d.vdwcut, false, d.vdwcut * d.vdwcut);
}

void alllvw() {
  auto& d = telvadata;
  d.nvdw = d.nvdws;
  double r = 0.0;
  for (int i = 1; i <= d.navdw; ++i) r = std::max(r, d.arad(d.iavdw(i)));
  r += double(0.01f);
  std::vector<int> slots;
  for (int k = 1; k <= d.nsstr; ++k) slots.push_back(d.isstr(k));
  closepairs(slots, r, true, 4.0 * r * r);
}

void updvdw(int mode) {
  auto& d = telvadata;
  if (d.nvdw <= d.nlol) return;
  int since = d.nfcn - d.nvfcn;
  bool rebuild = mode == 0 || since >= d.nvrep;
  if (!rebuild) {
    if (since < d.minrep) return;
    for (int k = 1; k <= d.ndfree && k <= int(refang.size()); ++k)
      if (std::fabs(d.dval(k) - refang[k - 1]) > d.ddev) {
        rebuild = true;
        break;
      }
  }
  if (!rebuild) return;
  saveref();
  gener();
  setlvw();
}

// Reference angles of inifcn's first build.
void saverefang() { saveref(); }
