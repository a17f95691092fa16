// Steric pair lists: the special pairs fixed by the covalent geometry and the
// regular pairs close in the current (or any selected) structure, appended to
// the level list, with their refresh schedule during a run.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define DUOMARK_X86_DISPATCH 1
#include <immintrin.h>
#endif

#include "mervol/sysos.h"
#include "model/drange.h"
#include "model/geometry.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "structure/target.h"

namespace {

std::vector<double> refang;  // dval(1..ndfree) at the last regular-pair build
// dval(-6..ndfree) of the coordinates a rebuild generated, while the next
// evaluation may still take them.
std::vector<double> gendval;
bool generated = false;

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

// The regular pairs of the last build and their limits, with the version
// of the steric limits they were taken at: most pairs of a build were in the
// last one, and their limits are taken from there. The key list ends in
// four kEnd, the limits in as many spare ones.
constexpr std::uint32_t kEnd = 0xffffffffu;
struct LastPairs {
  std::vector<std::uint32_t> keys{kEnd, kEnd, kEnd, kEnd};
  std::vector<double> lim;
  std::uint64_t version = 0;
};
LastPairs last;

// Replaces the regular part of the level list (after nvdws) by the position
// pairs keys[0..nk) (earlier position << 16 | later position, ascending),
// with their limits from the steric limits (or the last build's, when
// `reuse`). Takes the keys, and leaves another buffer in their place.
void setregular(std::vector<std::uint32_t>& keys, int nk, bool reuse) {
  auto& d = telvadata;
  const int n0 = d.nvdws, n = n0 + nk;
  // The restraint and special entries 1..n0 stay where they are.
  d.ia1.setextent(n), d.ia2.setextent(n), d.bound.setextent(n), d.bound2.setextent(n);
  int *A1 = d.ia1.data() + n0, *A2 = d.ia2.data() + n0;
  double *B = d.bound.data() + n0, *B2 = d.bound2.data() + n0;
  // at[p]: the atom at position p (at[0] unused).
  static std::vector<int> at;
  at.resize(std::size_t(d.navdw) + 1);
  std::copy_n(d.iavdw.data() + (1 - d.iavdw.lbound()), d.navdw, at.data() + 1);
  const int* pos = at.data();
  static std::vector<int> miss;
  miss.resize(std::size_t(nk));
  const std::uint32_t* K = keys.data();
  const std::uint64_t version = d.vdwlol.version();
  if (!reuse || version == 0 || version != last.version) last.keys.assign(4, kEnd), last.lim.assign(4, 0.0);
  // A pair of the last build takes its limit from there (O and OL end in
  // four kEnd and spare limits), a new one is set aside. Most pairs are the next
  // one of the last build: that is a branch, so the cursor's next value does
  // not wait for the comparison.
  const std::uint32_t* O = last.keys.data();
  const double* OL = last.lim.data();
  int* M = miss.data();
  int nm = 0;
  std::size_t j = 0;
  for (int k = 0; k < nk; ++k) {
    const std::uint32_t key = K[k];
    double b;
    if (O[j] == key) [[likely]] {
      b = OL[j++];
    } else {
      // Past the pairs of the last build that are gone (O ascending, four
      // entries read at a time: one branch where there are fewer), then
      // this pair taken or set aside without a branch.
      std::size_t c;
      do {
        c = std::size_t(O[j] < key) + std::size_t(O[j + 1] < key) + std::size_t(O[j + 2] < key) +
            std::size_t(O[j + 3] < key);
        j += c;
      } while (c == 4);
      const bool taken = O[j] == key;
      b = OL[j];
      j += std::size_t(taken);
      M[nm] = k;
      nm += int(!taken);
    }
    A1[k] = pos[key >> 16], A2[k] = pos[key & 0xffffu], B[k] = b, B2[k] = b * b;
  }
  for (int i = 0; i < nm; ++i) {
    const int k = M[i];
    const double b = d.vdwlol.get(int(K[k] >> 16), int(K[k] & 0xffffu));
    B[k] = b, B2[k] = b * b;
  }
  d.nvdw = n;
  if (reuse) {
    if (keys.size() < std::size_t(nk) + 4) keys.resize(std::size_t(nk) + 4);
    std::fill_n(keys.begin() + nk, 4, kEnd);
    last.keys.swap(keys);
    last.lim.assign(B, B + nk);
    last.lim.insert(last.lim.end(), 4, 0.0);
    last.version = version;
  }
}

// The later positions each list position may pair with: [from, to), the
// residues 1 to irvdw further on (empty for the last residue).
struct Ranges {
  std::vector<int> from, to;
};

void ranges(Ranges& R) {
  const auto& d = telvadata;
  int n = d.navdw;
  R.from.assign(std::size_t(n) + 1, 0);
  R.to.assign(std::size_t(n) + 1, 0);
  for (int i = 1; i <= n; ++i) {
    int a = d.iavdw(i), r = d.iar(a);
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

// ---- residue boxes ----
// The steric atoms of a residue are one run of list positions, within their
// bounding box and the sphere around it. A pair can pass the distance test
// only when the boxes of its residues lie within the cut-off of each other,
// and an atom only when it lies within the cut-off of the other residue's
// box. The boxes only skip work: every pair left is put to the tests of the
// all-pairs scan, operation for operation, so both build the same list, and
// the pairs come out in its order (earlier, then later position ascending)
// without a sort. A residue with a coordinate beyond kFar or not finite has
// no box (nor sphere) and skips nothing, so rounding stays far below the
// slack kSlack of every box test.
constexpr double kFar = 1e6;
constexpr double kSlack = 1e-6;
constexpr double kNone = std::numeric_limits<double>::infinity();
// Room past the last entry of the vector loops' arrays: they read and
// write blocks of eight.
constexpr int kPad = 8;

struct Scan {
  // Members: the list positions that take part, ascending, with their
  // coordinates and residue blocks; those of residue r are
  // [first[r], first[r + 1]).
  std::vector<int> pos, first;
  std::vector<double> x, y, z, b;
  // Residue spheres (radius kNone: no sphere) around the centres of the
  // residues' bounding boxes, the boxes' half-widths, and block ranges.
  std::vector<double> sx, sy, sz, sr, hx, hy, hz, bmin, bmax;
  // Up to two distinct blocks of each residue (bv[2r], bv[2r + 1]), and how
  // many there are (3: more than two).
  std::vector<double> bv;
  std::vector<int> nbv;
  std::vector<int> cand;  // residues that may hold partners of the current one
  std::vector<int> near;  // room for them (only grows: no clearing per residue)
  // Boxes around runs of kRun consecutive residues (run k: residues kRun k
  // to kRun k + kRun - 1): centres and half-widths; half-width infinite
  // where a residue with members has no box, negative infinite where none
  // has members.
  std::vector<double> kx, ky, kz, khx, khy, khz;
  // Partners of the current residue's atoms, ascending: members, and their
  // coordinates relative to go and blocks in single precision.
  std::vector<int> pm;
  std::vector<std::uint32_t> pp;  // their list positions
  std::vector<float> fx, fy, fz, fb;
  // Every member's coordinates relative to go and block in single
  // precision; ge bounds the offsets of the members of residues with a
  // sphere.
  std::vector<float> gx, gy, gz, gb;
  double go[3] = {0.0, 0.0, 0.0}, ge = 0.0;
  // Cells over the residue centres (large molecules): key, residue; sorted.
  std::vector<std::pair<std::uint64_t, int>> cell;
  std::vector<int> wide;  // residues without a sphere
  double w = 0.0, o[3] = {0.0, 0.0, 0.0}, rmax = 0.0;
};

// The box, block range and coordinate sum of members [k, m) (see members).
struct Extent {
  double lo[3] = {kNone, kNone, kNone}, hi[3] = {-kNone, -kNone, -kNone}, blo = kNone, bhi = -kNone, sum = 0.0;
};

// Members k.. one at a time. A coordinate that is not a number leaves the
// box as it is and makes the sum not a number.
inline void extent1(const Scan& S, int k, int m, Extent& e) {
  for (; k < m; ++k) {
    const double x = S.x[std::size_t(k)], y = S.y[std::size_t(k)], z = S.z[std::size_t(k)], b = S.b[std::size_t(k)];
    e.sum += (x + y) + z;
    e.lo[0] = std::min(e.lo[0], x), e.lo[1] = std::min(e.lo[1], y), e.lo[2] = std::min(e.lo[2], z);
    e.hi[0] = std::max(e.hi[0], x), e.hi[1] = std::max(e.hi[1], y), e.hi[2] = std::max(e.hi[2], z);
    e.blo = std::min(e.blo, b), e.bhi = std::max(e.bhi, b);
  }
}

#if defined(DUOMARK_X86_DISPATCH)
const bool haveavx2 = __builtin_cpu_supports("avx2");

// The least (Op 0), greatest (1) or sum (2) of the four lanes of v.
template <int Op>
__attribute__((target("avx2"))) inline double lanes(__m256d v) {
  const auto op = [](__m128d a, __m128d b) {
    if constexpr (Op == 0) return _mm_min_pd(a, b);
    else if constexpr (Op == 1) return _mm_max_pd(a, b);
    else return _mm_add_pd(a, b);
  };
  const __m128d a = op(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
  return _mm_cvtsd_f64(op(a, _mm_unpackhi_pd(a, a)));
}

// extent1, four members at a time (the rest one at a time). The minima and
// maxima keep the comparisons of extent1, so a coordinate that is not a
// number takes no part in them either; the sum adds in another order, but
// of finite values within the box limits it stays finite, and it is not a
// number whenever one of them is not.
__attribute__((target("avx2"))) void extent4(const Scan& S, int k, int m, Extent& e) {
  const double *X = S.x.data(), *Y = S.y.data(), *Z = S.z.data(), *B = S.b.data();
  __m256d lx = _mm256_set1_pd(kNone), ly = lx, lz = lx, bl = lx, hx = _mm256_set1_pd(-kNone), hy = hx, hz = hx,
          bh = hx, sum = _mm256_setzero_pd();
  for (; k + 4 <= m; k += 4) {
    const __m256d x = _mm256_loadu_pd(X + k), y = _mm256_loadu_pd(Y + k), z = _mm256_loadu_pd(Z + k),
                  b = _mm256_loadu_pd(B + k);
    sum = _mm256_add_pd(sum, _mm256_add_pd(_mm256_add_pd(x, y), z));
    // min(c, l) is c < l ? c : l, as std::min(l, c).
    lx = _mm256_min_pd(x, lx), ly = _mm256_min_pd(y, ly), lz = _mm256_min_pd(z, lz), bl = _mm256_min_pd(b, bl);
    hx = _mm256_max_pd(x, hx), hy = _mm256_max_pd(y, hy), hz = _mm256_max_pd(z, hz), bh = _mm256_max_pd(b, bh);
  }
  // The lanes hold no value that is not a number: any order of reduction.
  e.lo[0] = lanes<0>(lx), e.lo[1] = lanes<0>(ly), e.lo[2] = lanes<0>(lz), e.blo = lanes<0>(bl);
  e.hi[0] = lanes<1>(hx), e.hi[1] = lanes<1>(hy), e.hi[2] = lanes<1>(hz), e.bhi = lanes<1>(bh);
  e.sum = lanes<2>(sum);
  extent1(S, k, m, e);
}
#endif

// Members and residue boxes of structure slot `slot`; a residue's sphere is
// the one around its box. With `radii`, also rmax: the greatest distance of
// a member from its residue's centre (residues with a box); with `wide`,
// the boxes four members at a time.
void members(Scan& S, const double* X, int slot, bool radii, bool wide) {
  const auto& d = telvadata;
  const int nr = d.nr, n = d.navdw;
  // Members 0..m-1 (at most n), and room for the blocks of eight read past
  // the last.
  for (auto* v : {&S.x, &S.y, &S.z, &S.b}) v->resize(std::size_t(n) + kPad);
  S.pos.resize(std::size_t(n) + kPad);
  S.first.resize(std::size_t(nr) + 2);
  // Room for the blocks of four read past the last residue.
  for (auto* v : {&S.sx, &S.sy, &S.sz, &S.sr, &S.hx, &S.hy, &S.hz, &S.bmin, &S.bmax})
    v->resize(std::size_t(nr) + 1 + kPad);
  S.bv.resize(2 * (std::size_t(nr) + 1)), S.nbv.resize(std::size_t(nr) + 1);
  // first[r - 1]: the first list position of residue r; atom[p - 1]: the
  // atom at position p; block[a - lb]: the block of atom a.
  const int* first = d.ifirav.data() + (1 - d.ifirav.lbound());
  const int* atom = d.iavdw.data() + (1 - d.iavdw.lbound());
  const long long* block = d.iarb.data();
  const int lb = d.iarb.lbound();
  const double* C = X + 3 * std::size_t(slot) * std::size_t(d.na);
  int* P = S.pos.data();
  double *SX = S.x.data(), *SY = S.y.data(), *SZ = S.z.data(), *SB = S.b.data();
  int m = 0;
  double r2max = 0.0;
  for (int r = 1; r <= nr; ++r) {
    const int m0 = m;
    S.first[std::size_t(r)] = m0;
    for (int p = first[r - 1], pe = first[r]; p < pe; ++p) {
      const int a = atom[p - 1];
      const double* c = C + 3 * std::size_t(a);
      if (!hascoo(c)) continue;  // no coordinates in this slot: no pair
      P[m] = p, SB[m] = double(block[a - lb]), SX[m] = c[0], SY[m] = c[1], SZ[m] = c[2];
      ++m;
    }
    // The box and block range of the members, and the sum of their
    // coordinates: not a number when one of them is not. (A second pass over
    // the packed members: the first one keeps few values in registers.)
    Extent e;
#if defined(DUOMARK_X86_DISPATCH)
    if (wide) extent4(S, m0, m, e);
    else
#endif
      extent1(S, m0, m, e);
    const double *lo = e.lo, *hi = e.hi, blo = e.blo, bhi = e.bhi, sum = e.sum;
    const std::size_t i = std::size_t(r);
    S.bmin[i] = blo, S.bmax[i] = bhi;
    // Within kFar in every coordinate, and all of them numbers.
    bool near = sum == sum && m > m0;
    for (int k = 0; k < 3; ++k) near = near && lo[k] >= -kFar && hi[k] <= kFar;
    bool third = false;  // a block other than the least and the greatest
    if (blo != bhi)
      for (int k = m0; k < m; ++k) third |= (SB[k] != blo) & (SB[k] != bhi);
    S.bv[2 * i] = blo, S.bv[2 * i + 1] = bhi;
    S.nbv[i] = m == m0 ? 0 : blo == bhi ? 1 : third ? 3 : 2;
    S.sx[i] = (lo[0] + hi[0]) / 2.0, S.sy[i] = (lo[1] + hi[1]) / 2.0, S.sz[i] = (lo[2] + hi[2]) / 2.0;
    if (near) {
      S.hx[i] = (hi[0] - lo[0]) / 2.0, S.hy[i] = (hi[1] - lo[1]) / 2.0, S.hz[i] = (hi[2] - lo[2]) / 2.0;
      S.sr[i] = std::sqrt(S.hx[i] * S.hx[i] + S.hy[i] * S.hy[i] + S.hz[i] * S.hz[i]);
      for (int k = m0; radii && k < m; ++k) {
        const double dx = SX[k] - S.sx[i], dy = SY[k] - S.sy[i], dz = SZ[k] - S.sz[i];
        r2max = std::max(r2max, dx * dx + dy * dy + dz * dz);
      }
    } else {
      S.hx[i] = S.hy[i] = S.hz[i] = S.sr[i] = kNone;
    }
  }
  S.first[std::size_t(nr) + 1] = m;
  S.rmax = std::sqrt(r2max);
}

// Whether every atom of residue r is more than one block from every atom of
// residue t (false when either has more than two blocks).
inline bool blocksapart(const Scan& S, int r, int t) {
  const int nr = S.nbv[std::size_t(r)], nt = S.nbv[std::size_t(t)];
  if (nr > 2 || nt > 2) return false;
  for (int i = 0; i < nr; ++i)
    for (int j = 0; j < nt; ++j)
      if (!(std::fabs(S.bv[2 * std::size_t(r) + std::size_t(i)] - S.bv[2 * std::size_t(t) + std::size_t(j)]) > 1.0))
        return false;
  return true;
}

// The part of a centre offset d beyond the half-widths h of two boxes, 0
// within (not a number becomes 0: near). In this form one maximum
// instruction, without a branch: whether it is positive is anyone's guess.
inline double gap(double d, double h) {
  const double e = std::fabs(d) - h;
  return e > 0.0 ? e : 0.0;
}

// Whether residue t may hold partners of residue r's atoms: blocks not all
// at most one apart, and boxes within the reach of each other (false only
// when all of it is sure: a residue without a box reaches every other). The
// spheres around the boxes first: most residues of the cells around a
// residue are out of reach, and that test is cheaper.
inline bool reaches(const Scan& S, int r, int t, double reach) {
  const std::size_t i = std::size_t(r), j = std::size_t(t);
  const double l = reach + kSlack, dx = S.sx[i] - S.sx[j], dy = S.sy[i] - S.sy[j], dz = S.sz[i] - S.sz[j];
  const double ls = S.sr[i] + S.sr[j] + l;
  if (std::max(S.bmax[j] - S.bmin[i], S.bmax[i] - S.bmin[j]) <= 1.0 || dx * dx + dy * dy + dz * dz > ls * ls)
    return false;
  const double ex = gap(dx, S.hx[i] + S.hx[j]), ey = gap(dy, S.hy[i] + S.hy[j]), ez = gap(dz, S.hz[i] + S.hz[j]);
  return !(ex * ex + ey * ey + ez * ez > l * l);
}

inline bool hasmembers(const Scan& S, int r) { return S.first[std::size_t(r) + 1] > S.first[std::size_t(r)]; }

// Cells of the residue centres for large molecules, as wide as twice the
// greatest distance of a member from its residue's centre (rmax, from
// members) and the reach together: residues with a pair in reach lie in the
// same or neighbouring cells. Residues without a box are listed apart.
// False when the reach gives no finite width.
constexpr int kCellBits = 21;

inline std::uint64_t cellkey(std::int64_t cx, std::int64_t cy, std::int64_t cz) {
  return std::uint64_t(cz) << (2 * kCellBits) | std::uint64_t(cy) << kCellBits | std::uint64_t(cx);
}

inline std::int64_t cellof(double c, double o, double w) { return std::int64_t(std::floor((c - o) / w)); }

bool residuecells(Scan& S, double reach) {
  const int nr = telvadata.nr;
  S.o[0] = S.o[1] = S.o[2] = kNone;
  S.cell.clear(), S.wide.clear();
  for (int r = 1; r <= nr; ++r) {
    if (!hasmembers(S, r)) continue;
    if (S.sr[std::size_t(r)] == kNone) {
      S.wide.push_back(r);
      continue;
    }
    S.o[0] = std::min(S.o[0], S.sx[std::size_t(r)]), S.o[1] = std::min(S.o[1], S.sy[std::size_t(r)]);
    S.o[2] = std::min(S.o[2], S.sz[std::size_t(r)]);
  }
  // Centres lie within 2 kFar of each other: a width of at least that over
  // 2^(kCellBits - 1) keeps every cell coordinate within its bits.
  S.w = std::max(2.0 * S.rmax + reach + 2.0 * kSlack, 2.0 * kFar / double(1 << (kCellBits - 1)));
  if (!std::isfinite(S.w)) return false;
  for (int r = 1; r <= nr; ++r) {
    if (!hasmembers(S, r) || S.sr[std::size_t(r)] == kNone) continue;
    S.cell.emplace_back(cellkey(cellof(S.sx[std::size_t(r)], S.o[0], S.w), cellof(S.sy[std::size_t(r)], S.o[1], S.w),
                                cellof(S.sz[std::size_t(r)], S.o[2], S.w)),
                        r);
  }
  std::sort(S.cell.begin(), S.cell.end());
  return true;
}

// The residues r+1..last of the cells around residue r's and those without
// a sphere, ascending, into S.cand.
void cellneighbours(Scan& S, int r, int last) {
  std::int64_t cx = cellof(S.sx[std::size_t(r)], S.o[0], S.w), cy = cellof(S.sy[std::size_t(r)], S.o[1], S.w),
               cz = cellof(S.sz[std::size_t(r)], S.o[2], S.w);
  S.cand.clear();
  for (std::int64_t z = cz - 1; z <= cz + 1; ++z)
    for (std::int64_t y = cy - 1; y <= cy + 1; ++y) {
      if (z < 0 || y < 0) continue;
      std::uint64_t lo = cellkey(std::max<std::int64_t>(cx - 1, 0), y, z), hi = cellkey(cx + 1, y, z);
      auto it = std::lower_bound(S.cell.begin(), S.cell.end(), std::pair<std::uint64_t, int>(lo, 0));
      for (; it != S.cell.end() && it->first <= hi; ++it)
        if (it->second > r && it->second <= last) S.cand.push_back(it->second);
    }
  for (int t : S.wide)
    if (t > r && t <= last) S.cand.push_back(t);
  std::sort(S.cand.begin(), S.cand.end());
}

// Whether members u (earlier) and q pass the tests of the all-pairs scan:
// box half-width h (one that is not a number fails no box test), squared
// distance cut2, blocks more than one apart; its arithmetic, operation for
// operation.
inline bool exact(const Scan& S, int u, int q, double h, double cut2) {
  const double dx = S.x[std::size_t(u)] - S.x[std::size_t(q)], dy = S.y[std::size_t(u)] - S.y[std::size_t(q)],
               dz = S.z[std::size_t(u)] - S.z[std::size_t(q)];
  if (std::fabs(dx) > h || std::fabs(dy) > h || std::fabs(dz) > h) return false;
  return dx * dx + dy * dy + dz * dz <= cut2 && std::fabs(S.b[std::size_t(u)] - S.b[std::size_t(q)]) > 1.0;
}

// Single-precision coordinates of the members relative to the centre of
// the residue spheres' bounding box.
void singles(Scan& S) {
  const int nr = telvadata.nr;
  double lo[3] = {kNone, kNone, kNone}, hi[3] = {-kNone, -kNone, -kNone};
  for (int r = 1; r <= nr; ++r) {
    const double sr = S.sr[std::size_t(r)];
    if (!hasmembers(S, r) || sr == kNone) continue;
    const double c[3] = {S.sx[std::size_t(r)], S.sy[std::size_t(r)], S.sz[std::size_t(r)]};
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], c[k] - sr), hi[k] = std::max(hi[k], c[k] + sr);
  }
  S.ge = 0.0;
  for (int k = 0; k < 3; ++k) {
    S.go[k] = lo[k] <= hi[k] ? (lo[k] + hi[k]) / 2.0 : 0.0;
    if (lo[k] <= hi[k]) S.ge = std::max(S.ge, (hi[k] - lo[k]) / 2.0);
  }
  // The members, and room for the blocks of eight read past the last.
  const std::size_t n = std::size_t(S.first[std::size_t(nr) + 1]);
  for (auto* v : {&S.gx, &S.gy, &S.gz, &S.gb}) v->resize(n + kPad);
  const double *X = S.x.data(), *Y = S.y.data(), *Z = S.z.data(), *B = S.b.data();
  float *GX = S.gx.data(), *GY = S.gy.data(), *GZ = S.gz.data(), *GB = S.gb.data();
  const double ox = S.go[0], oy = S.go[1], oz = S.go[2];
  for (std::size_t m = 0; m < n; ++m)
    GX[m] = float(X[m] - ox), GY[m] = float(Y[m] - oy), GZ[m] = float(Z[m] - oz), GB[m] = float(B[m]);
}

// The partner test of the gathering: a member within the square root of l2
// of the residue's bounding box (centre c, half-widths h), or one with a
// coordinate that is not a number, is a partner. A partner lies within the
// reach of an atom in the box, so within the reach of the box. In single
// precision: the half-widths and the reach grow by a margin above the
// rounding of offsets within ge + lp (lp bounds a partner's distance from
// the centre).
struct Near {
  float cx, cy, cz, hx, hy, hz, l2;
};

inline Near partnertest(const Scan& S, int r, double reach, double lp) {
  // No box: every member is a partner.
  if (!(lp < kFar)) return {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, std::numeric_limits<float>::infinity()};
  const std::size_t i = std::size_t(r);
  const double m = (S.ge + lp) * 1e-6 + 1e-6, l = reach + kSlack + m;
  return {float(S.sx[i] - S.go[0]), float(S.sy[i] - S.go[1]), float(S.sz[i] - S.go[2]), float(S.hx[i] + m),
          float(S.hy[i] + m),       float(S.hz[i] + m),       float(l * l * (1.0 + 1e-5))};
}

// Beyond the half-width h of the box, 0 within (see gap).
inline float outside(float d, float h) {
  const float e = std::fabs(d) - h;
  return e > 0.0f ? e : 0.0f;
}

// One member q for the partners (see gather8).
inline int gather1(Scan& S, int q, const Near& c, int np) {
  const float x = S.gx[std::size_t(q)], y = S.gy[std::size_t(q)], z = S.gz[std::size_t(q)];
  S.fx[std::size_t(np)] = x, S.fy[std::size_t(np)] = y, S.fz[std::size_t(np)] = z;
  S.fb[std::size_t(np)] = S.gb[std::size_t(q)];
  S.pm[std::size_t(np)] = q, S.pp[std::size_t(np)] = std::uint32_t(S.pos[std::size_t(q)]);
  const float ex = outside(x - c.cx, c.hx), ey = outside(y - c.cy, c.hy), ez = outside(z - c.cz, c.hz);
  return np + int(!(ex * ex + ey * ey + ez * ez > c.l2));
}

constexpr float kAway = 1e30f;  // a coordinate whose square is infinite

// One earlier atom u (list position p, box half-width h) against the
// partners of its residue, in single precision relative to go. The
// coordinates there are off by far less than `margin` of the exact ones, so
// a pair whose single-precision distance is above hi2 (the cut-off plus the
// margin, squared) is not close, one at most lo2 (the cut-off less the
// margin) with every box offset at most hm (h less the margin; negative:
// never) is close, and the rest are put to the tests of the all-pairs scan.
// The blocks are whole numbers: residue numbers, exact in single precision,
// and multiples of nr * nr, which it rounds by less than nr * nr / 8 (chains
// of up to 2,097,151 residues), so blocks more than one apart stay so and
// equal ones equal. Pairs come out in partner order.
struct AtomTest {
  const Scan* S;
  std::uint32_t* out;  // pairs found, at least np + kPad free entries per atom
  int n;               // entries of out used
  int u, p;
  double h, cut2;
  float ux, uy, uz, bu, hi2, lo2, hm;
};

// The box half-width below which a pair is sure to pass the box test of
// half-width h (negative: none).
inline float boxtest(double h, double margin) {
  return h > margin && h < kFar ? float((h - margin) * (1.0 - 1e-5)) : -1.0f;
}

// Sets A to member u.
inline void setatom(AtomTest& A, int u, const double* h, double margin) {
  const Scan& S = *A.S;
  A.u = u, A.p = S.pos[std::size_t(u)], A.h = h[A.p];
  A.hm = boxtest(A.h, margin);
  A.ux = S.gx[std::size_t(u)], A.uy = S.gy[std::size_t(u)], A.uz = S.gz[std::size_t(u)], A.bu = S.gb[std::size_t(u)];
}

inline void emit(AtomTest& A, int j, bool sure) {
  if (sure || exact(*A.S, A.u, A.S->pm[std::size_t(j)], A.h, A.cut2))
    A.out[A.n++] = std::uint32_t(A.p) << 16 | A.S->pp[std::size_t(j)];
}

inline void atomtail(AtomTest& A, int v, int np) {
  const Scan& S = *A.S;
  for (; v < np; ++v) {
    const float dx = A.ux - S.fx[std::size_t(v)], dy = A.uy - S.fy[std::size_t(v)], dz = A.uz - S.fz[std::size_t(v)];
    const float d2 = dx * dx + dy * dy + dz * dz;
    if (!(d2 <= A.hi2) || !(std::fabs(A.bu - S.fb[std::size_t(v)]) > 1.0f)) continue;
    emit(A, v, d2 <= A.lo2 && std::fabs(dx) <= A.hm && std::fabs(dy) <= A.hm && std::fabs(dz) <= A.hm);
  }
}

inline void atomtest4(AtomTest& A, int np) {
  int v = 0;
#if defined(__SSE2__)
  const Scan& S = *A.S;
  const __m128 vx = _mm_set1_ps(A.ux), vy = _mm_set1_ps(A.uy), vz = _mm_set1_ps(A.uz), vb = _mm_set1_ps(A.bu),
               hi = _mm_set1_ps(A.hi2), lo = _mm_set1_ps(A.lo2), hm = _mm_set1_ps(A.hm), sign = _mm_set1_ps(-0.0f),
               one = _mm_set1_ps(1.0f);
  const float *FX = S.fx.data(), *FY = S.fy.data(), *FZ = S.fz.data(), *FB = S.fb.data();
  for (; v < np; v += 4) {
    __m128 dx = _mm_sub_ps(vx, _mm_loadu_ps(FX + v)), dy = _mm_sub_ps(vy, _mm_loadu_ps(FY + v)),
           dz = _mm_sub_ps(vz, _mm_loadu_ps(FZ + v));
    __m128 d2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
    __m128 ok = _mm_and_ps(_mm_cmple_ps(d2, hi),
                           _mm_cmpgt_ps(_mm_andnot_ps(sign, _mm_sub_ps(vb, _mm_loadu_ps(FB + v))), one));
    unsigned bits = unsigned(_mm_movemask_ps(ok));
    if (!bits) continue;
    __m128 box = _mm_max_ps(_mm_max_ps(_mm_andnot_ps(sign, dx), _mm_andnot_ps(sign, dy)), _mm_andnot_ps(sign, dz));
    unsigned sure = unsigned(_mm_movemask_ps(_mm_and_ps(_mm_cmple_ps(d2, lo), _mm_cmple_ps(box, hm))));
    for (; bits; bits &= bits - 1) {
      const int k = std::countr_zero(bits);
      emit(A, v + k, (sure >> k) & 1u);
    }
  }
#else
  atomtail(A, v, np);
#endif
}

#if defined(DUOMARK_X86_DISPATCH)
// Lane indices of each L-bit mask, packed to the front.
template <int L>
struct Packs {
  alignas(4 * L) std::int32_t lane[1 << L][L];
  Packs() {
    for (unsigned m = 0; m < (1u << L); ++m) {
      int k = 0;
      for (int b = 0; b < L; ++b)
        if (m >> b & 1u) lane[m][k++] = b;
      for (; k < L; ++k) lane[m][k] = 0;
    }
  }
};
const Packs<8> packs;
const Packs<4> packs4;

// The partner gathering of slotpairs for members [qb, qe) of one residue,
// eight at a time: partners (see Near) are appended at np, packed; returns
// the new np.
__attribute__((target("avx2"))) int gather8(Scan& S, int qb, int qe, const Near& c, int np) {
  const __m256 vx = _mm256_set1_ps(c.cx), vy = _mm256_set1_ps(c.cy), vz = _mm256_set1_ps(c.cz),
               hx = _mm256_set1_ps(c.hx), hy = _mm256_set1_ps(c.hy), hz = _mm256_set1_ps(c.hz),
               l2 = _mm256_set1_ps(c.l2), sign = _mm256_set1_ps(-0.0f), zero = _mm256_setzero_ps();
  const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const float *GX = S.gx.data(), *GY = S.gy.data(), *GZ = S.gz.data(), *GB = S.gb.data();
  float *FX = S.fx.data(), *FY = S.fy.data(), *FZ = S.fz.data(), *FB = S.fb.data();
  int* PM = S.pm.data();
  std::uint32_t* PP = S.pp.data();
  for (int q = qb; q < qe; q += 8) {
    const __m256 x = _mm256_loadu_ps(GX + q), y = _mm256_loadu_ps(GY + q), z = _mm256_loadu_ps(GZ + q);
    // The offsets beyond the box (max(0, e) keeps a NaN e).
    const __m256 ex = _mm256_max_ps(zero, _mm256_sub_ps(_mm256_andnot_ps(sign, _mm256_sub_ps(x, vx)), hx)),
                 ey = _mm256_max_ps(zero, _mm256_sub_ps(_mm256_andnot_ps(sign, _mm256_sub_ps(y, vy)), hy)),
                 ez = _mm256_max_ps(zero, _mm256_sub_ps(_mm256_andnot_ps(sign, _mm256_sub_ps(z, vz)), hz));
    const __m256 d2 = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(ex, ex), _mm256_mul_ps(ey, ey)), _mm256_mul_ps(ez, ez));
    // Lanes past qe read the next members or the padding: left out.
    const unsigned valid = qe - q >= 8 ? 0xffu : (1u << (qe - q)) - 1u;
    const unsigned m = unsigned(_mm256_movemask_ps(_mm256_cmp_ps(d2, l2, _CMP_NGT_UQ))) & valid;
    const __m256i idx = _mm256_load_si256(reinterpret_cast<const __m256i*>(packs.lane[m]));
    _mm256_storeu_ps(FX + np, _mm256_permutevar8x32_ps(x, idx));
    _mm256_storeu_ps(FY + np, _mm256_permutevar8x32_ps(y, idx));
    _mm256_storeu_ps(FZ + np, _mm256_permutevar8x32_ps(z, idx));
    _mm256_storeu_ps(FB + np, _mm256_permutevar8x32_ps(_mm256_loadu_ps(GB + q), idx));
    const __m256i qv = _mm256_add_epi32(_mm256_set1_epi32(q), step);
    const __m256i pv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(S.pos.data() + q));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(PM + np), _mm256_permutevar8x32_epi32(qv, idx));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(PP + np), _mm256_permutevar8x32_epi32(pv, idx));
    np += std::popcount(m);
  }
  return np;
}

// The same, eight at a time, where the processor has AVX2. A block whose
// passing pairs are all settled in single precision is stored at once,
// packed, without a branch per pair. Partners from kb on pass the block test
// with every atom of the residue, and when the box is at least the reach
// (`box` false) every pair within lo2 lies within it: those tests are left
// out there.
struct Lanes8 {
  __m256 vx, vy, vz, vb, hi, lo, hm, sign, one;
  __m256i key;
  // The partners, held here: the vector stores may alias anything, so read
  // through S they would be loaded again for every block.
  const float *fx, *fy, *fz, *fb;
  const std::uint32_t* pp;
  std::uint32_t* out;
};

// Some pair of the block of partners v.. within rounding of a limit: the
// pairs passing (bits; sure ones sbits) in order, one by one, after n.
[[gnu::noinline]] int slowblock(AtomTest& A, int v, unsigned bits, unsigned sbits, int n) {
  A.n = n;
  for (unsigned b = bits; b; b &= b - 1) {
    const int k = std::countr_zero(b);
    emit(A, v + k, (sbits >> k) & 1u);
  }
  return A.n;
}

template <bool Box, bool Blocks>
__attribute__((target("avx2"))) inline int block8(AtomTest& A, const Lanes8& L, int v, int n) {
  const __m256 dx = _mm256_sub_ps(L.vx, _mm256_loadu_ps(L.fx + v)), dy = _mm256_sub_ps(L.vy, _mm256_loadu_ps(L.fy + v)),
               dz = _mm256_sub_ps(L.vz, _mm256_loadu_ps(L.fz + v));
  const __m256 d2 =
      _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)), _mm256_mul_ps(dz, dz));
  __m256 ok = _mm256_cmp_ps(d2, L.hi, _CMP_LE_OQ);
  if constexpr (Blocks)
    ok = _mm256_and_ps(ok, _mm256_cmp_ps(_mm256_andnot_ps(L.sign, _mm256_sub_ps(L.vb, _mm256_loadu_ps(L.fb + v))),
                                         L.one, _CMP_GT_OQ));
  __m256 sure = _mm256_and_ps(ok, _mm256_cmp_ps(d2, L.lo, _CMP_LE_OQ));
  if constexpr (Box) {
    const __m256 box = _mm256_max_ps(_mm256_max_ps(_mm256_andnot_ps(L.sign, dx), _mm256_andnot_ps(L.sign, dy)),
                                     _mm256_andnot_ps(L.sign, dz));
    sure = _mm256_and_ps(sure, _mm256_cmp_ps(box, L.hm, _CMP_LE_OQ));
  }
  const unsigned bits = unsigned(_mm256_movemask_ps(ok)), sbits = unsigned(_mm256_movemask_ps(sure));
  if (bits != sbits) [[unlikely]]
    return slowblock(A, v, bits, sbits, n);
  const __m256i idx = _mm256_load_si256(reinterpret_cast<const __m256i*>(packs.lane[sbits]));
  const __m256i keys = _mm256_or_si256(L.key, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(L.pp + v)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(L.out + n), _mm256_permutevar8x32_epi32(keys, idx));
  return n + std::popcount(sbits);
}

// The blocks of one atom (the per-atom lanes of L set): returns the new
// count of pairs n.
template <bool Box>
__attribute__((target("avx2"))) inline int atomtest8(AtomTest& A, const Lanes8& L, int n, int np, int kb) {
  int v = 0;
  for (; v < kb; v += 8) n = block8<Box, true>(A, L, v, n);
  for (; v < np; v += 8) n = block8<Box, false>(A, L, v, n);
  return n;
}

// Members [ub, ue) of one residue (see setatom), eight partners at a time;
// `reach` the cut-off distance. The lanes that stay the same for the
// residue are set once.
__attribute__((target("avx2"))) void atoms8(AtomTest& A, int ub, int ue, const double* h, double margin, int np,
                                            int kb, double reach) {
  const Scan& S = *A.S;
  Lanes8 L{_mm256_setzero_ps(),   _mm256_setzero_ps(),   _mm256_setzero_ps(),
           _mm256_setzero_ps(),   _mm256_set1_ps(A.hi2), _mm256_set1_ps(A.lo2),
           _mm256_setzero_ps(),   _mm256_set1_ps(-0.0f), _mm256_set1_ps(1.0f),
           _mm256_setzero_si256(),
           S.fx.data(),
           S.fy.data(),
           S.fz.data(),
           S.fb.data(),
           S.pp.data(),
           A.out};
  // The count in a register: through A it would make one long chain of
  // stores and loads of all blocks.
  int n = A.n;
  for (int u = ub; u < ue; ++u) {
    const int p = S.pos[std::size_t(u)];
    const double hu = h[p];
    A.u = u, A.p = p, A.h = hu;  // of A, only what the pairs taken one by one need (see emit)
    L.vx = _mm256_set1_ps(S.gx[std::size_t(u)]), L.vy = _mm256_set1_ps(S.gy[std::size_t(u)]);
    L.vz = _mm256_set1_ps(S.gz[std::size_t(u)]), L.vb = _mm256_set1_ps(S.gb[std::size_t(u)]);
    L.key = _mm256_set1_epi32(int(std::uint32_t(p) << 16));
    if (hu >= reach) {
      n = atomtest8<false>(A, L, n, np, kb);
    } else {
      L.hm = _mm256_set1_ps(boxtest(hu, margin));
      n = atomtest8<true>(A, L, n, np, kb);
    }
  }
  A.n = n;
}

// The gaps of one coordinate for four residues or runs: centres c,
// half-widths h (as gap, except that max(0, e) keeps a NaN e: near as well).
__attribute__((target("avx2"))) inline __m256d gap4(__m256d c, __m256d w, const double* sc, const double* sh,
                                                    __m256d sign, __m256d zero) {
  const __m256d d = _mm256_andnot_pd(sign, _mm256_sub_pd(c, _mm256_loadu_pd(sc)));
  return _mm256_max_pd(zero, _mm256_sub_pd(d, _mm256_add_pd(w, _mm256_loadu_pd(sh))));
}

// The mask of the four boxes from index t on (centres x, y, z, half-widths
// hx, hy, hz) whose gap to the box v (centre, then half-widths), squared,
// is beyond l2.
__attribute__((target("avx2"))) inline unsigned far4(const double* x, const double* y,
                                                     const double* z, const double* hx, const double* hy,
                                                     const double* hz, int t, const __m256d* v, __m256d l2) {
  const __m256d sign = _mm256_set1_pd(-0.0), zero = _mm256_setzero_pd();
  const __m256d ex = gap4(v[0], v[3], x + t, hx + t, sign, zero), ey = gap4(v[1], v[4], y + t, hy + t, sign, zero),
                ez = gap4(v[2], v[5], z + t, hz + t, sign, zero);
  const __m256d e2 = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(ex, ex), _mm256_mul_pd(ey, ey)), _mm256_mul_pd(ez, ez));
  return unsigned(_mm256_movemask_pd(_mm256_cmp_pd(e2, l2, _CMP_GT_OQ)));
}

// Boxes around the runs of residues, from the residue boxes. A residue
// without members leaves its run's box as it is; one with members but
// without a box makes it infinite.
constexpr int kRun = 8;

void runs(Scan& S) {
  const int nr = telvadata.nr, nk = nr / kRun + 1;
  // Room for the blocks of four read past the last run.
  for (auto* v : {&S.kx, &S.ky, &S.kz, &S.khx, &S.khy, &S.khz}) v->assign(std::size_t(nk) + 4, 0.0);
  for (int k = 0; k < nk; ++k) {
    double lo[3] = {kNone, kNone, kNone}, hi[3] = {-kNone, -kNone, -kNone};
    bool any = false, whole = false;  // members; one without a box
    for (int t = std::max(1, k * kRun); t <= std::min(nr, k * kRun + kRun - 1); ++t) {
      if (!hasmembers(S, t)) continue;
      const std::size_t j = std::size_t(t);
      any = true;
      if (S.hx[j] == kNone) {
        whole = true;
        continue;
      }
      const double c[3] = {S.sx[j], S.sy[j], S.sz[j]}, h[3] = {S.hx[j], S.hy[j], S.hz[j]};
      for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], c[a] - h[a]), hi[a] = std::max(hi[a], c[a] + h[a]);
    }
    const std::size_t j = std::size_t(k);
    if (!any || whole) {
      S.kx[j] = S.ky[j] = S.kz[j] = 0.0;
      S.khx[j] = S.khy[j] = S.khz[j] = any ? kNone : -kNone;
      continue;
    }
    S.kx[j] = (lo[0] + hi[0]) / 2.0, S.ky[j] = (lo[1] + hi[1]) / 2.0, S.kz[j] = (lo[2] + hi[2]) / 2.0;
    S.khx[j] = (hi[0] - lo[0]) / 2.0, S.khy[j] = (hi[1] - lo[1]) / 2.0, S.khz[j] = (hi[2] - lo[2]) / 2.0;
  }
}

// The residues t in (r, last] whose boxes may hold partners of residue r's
// atoms (the block and box tests of reaches, four at a time), into S.cand.
// Runs of residues whose box is out of reach (by twice the slack: the run's
// box holds the residues' boxes up to rounding) are skipped at once.
__attribute__((target("avx2"))) void nearresidues(Scan& S, int r, int last, double reach) {
  const std::size_t i = std::size_t(r);
  const double l = reach + kSlack, lk = l + kSlack;
  const __m256d v[6] = {_mm256_set1_pd(S.sx[i]), _mm256_set1_pd(S.sy[i]), _mm256_set1_pd(S.sz[i]),
                        _mm256_set1_pd(S.hx[i]), _mm256_set1_pd(S.hy[i]), _mm256_set1_pd(S.hz[i])};
  const __m256d l2 = _mm256_set1_pd(l * l), lk2 = _mm256_set1_pd(lk * lk), vlo = _mm256_set1_pd(S.bmin[i]),
                vhi = _mm256_set1_pd(S.bmax[i]), one = _mm256_set1_pd(1.0);
  const __m128i step = _mm_setr_epi32(0, 1, 2, 3);
  if (S.near.size() < std::size_t(last - r) + 8) S.near.resize(std::size_t(last - r) + 8);
  int* C = S.near.data();
  int nc = 0;
  const int kb = (r + 1) / kRun, ke = last / kRun;
  for (int k0 = kb; k0 <= ke; k0 += 4) {
    // The runs k0.. within reach (lanes past ke left out).
    unsigned runsnear = ~far4(S.kx.data(), S.ky.data(), S.kz.data(), S.khx.data(), S.khy.data(), S.khz.data(),
                              k0, v, lk2) & 0xfu;
    if (ke - k0 < 3) runsnear &= (1u << (ke - k0 + 1)) - 1u;
    for (; runsnear; runsnear &= runsnear - 1) {
      const int k = k0 + std::countr_zero(runsnear);
      const int t1 = std::min(k * kRun + kRun - 1, last);
      for (int t = std::max(k * kRun, r + 1); t <= t1; t += 4) {
        const unsigned far = far4(S.sx.data(), S.sy.data(), S.sz.data(), S.hx.data(), S.hy.data(), S.hz.data(), t,
                                  v, l2);
        const __m256d apart = _mm256_max_pd(_mm256_sub_pd(_mm256_loadu_pd(S.bmax.data() + t), vlo),
                                            _mm256_sub_pd(vhi, _mm256_loadu_pd(S.bmin.data() + t)));
        const unsigned together = unsigned(_mm256_movemask_pd(_mm256_cmp_pd(apart, one, _CMP_LE_OQ)));
        // Lanes past t1 read the next residues or the padding: left out.
        const unsigned valid = t1 - t >= 3 ? 0xfu : (1u << (t1 - t + 1)) - 1u;
        const unsigned m = ~(far | together) & valid;
        const __m128i idx = _mm_load_si128(reinterpret_cast<const __m128i*>(packs4.lane[m]));
        const __m128i tv = _mm_add_epi32(_mm_set1_epi32(t), step);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(C + nc),
                         _mm_castps_si128(_mm_permutevar_ps(_mm_castsi128_ps(tv), idx)));
        nc += std::popcount(m);
      }
    }
  }
  S.cand.assign(C, C + nc);
}

#endif

// The close pairs of structure slot `slot`, written to keys from n on (the
// buffer grows as needed; returns the new count) in the order of
// the all-pairs scan: box half-width h[earlier position], squared distance
// cut2, residues 1 to irvdw apart, blocks more than one apart.
int slotpairs(Scan& S, const double* X, int slot, const std::vector<double>& h, double cut2,
               std::vector<std::uint32_t>& keys, int n) {
  const int nr = telvadata.nr;
  const double reach = std::sqrt(cut2);
  const long long level = telvadata.irvdw;
  // Residue pairs in range: all of them when few, else by cells.
  long long inrange = 0;
  for (int r = 1; r < nr; ++r) inrange += std::min<long long>(r + level, nr) - r;
  const bool many = inrange > 256LL * nr;
#if defined(DUOMARK_X86_DISPATCH)
  // DUOMARK_VECTOR=4 keeps to the loops without AVX2 (to compare both).
  const bool wide = haveavx2 && ugtenv("DUOMARK_VECTOR") != "4";
#else
  const bool wide = false;
#endif
  members(S, X, slot, many, wide);
  singles(S);
  const bool cells = many && residuecells(S, reach);
#if defined(DUOMARK_X86_DISPATCH)
  if (wide) runs(S);
#endif
  const std::size_t nm = S.pos.size();
  for (auto* v : {&S.fx, &S.fy, &S.fz, &S.fb}) v->resize(nm + kPad);
  S.pm.resize(nm + kPad), S.pp.resize(nm + kPad);
  int nout = n;
  for (int r = 1; r < nr; ++r) {
    if (!hasmembers(S, r)) continue;
    const int last = int(std::min<long long>(r + level, nr));
    // The radius of the sphere around the box (kNone: no box). Partners lie
    // within the reach of the box: no further from its centre than lp.
    const double own = S.sr[std::size_t(r)];
    const double lp = own + reach + kSlack;
    // The residues in range whose boxes may reach this one's.
    bool tested = false;
    S.cand.clear();
    if (cells && own != kNone) {
      cellneighbours(S, r, last);
#if defined(DUOMARK_X86_DISPATCH)
    } else if (wide) {
      nearresidues(S, r, last, reach);
      tested = true;
#endif
    } else {
      for (int t = r + 1; t <= last; ++t) S.cand.push_back(t);
    }
    // The partners: their atoms near this residue; those from kb on pass the
    // block test with all of this residue's atoms.
    const Near c = partnertest(S, r, reach, lp);
    // Members of consecutive candidates are one run: gathered together, with
    // fewer loop ends to mispredict.
    int np = 0, kb = 0, rb = 0, re = 0;
    const auto gather = [&] {
#if defined(DUOMARK_X86_DISPATCH)
      if (wide) np = gather8(S, rb, re, c, np);
      else
#endif
        for (int q = rb; q < re; ++q) np = gather1(S, q, c, np);
      rb = re;
    };
    for (int t : S.cand) {
      const int qb = S.first[std::size_t(t)], qe = S.first[std::size_t(t) + 1];
      if (qe <= qb) continue;
      if (!tested && !reaches(S, r, t, reach)) continue;
      if (qb != re) gather(), rb = qb;
      re = qe;
      if (!blocksapart(S, r, t)) gather(), kb = np;
    }
    gather();
    if (np == 0) continue;
    // Partners past the end that fail every test, so the vector loops need
    // no tail.
    for (int j = np; j < np + kPad; ++j) {
      S.fx[std::size_t(j)] = S.fy[std::size_t(j)] = S.fz[std::size_t(j)] = kAway;
      S.fb[std::size_t(j)] = 0.0f, S.pp[std::size_t(j)] = 0;
    }
    const int ub = S.first[std::size_t(r)], ue = S.first[std::size_t(r) + 1];
    const std::size_t need = std::size_t(nout) + std::size_t(ue - ub) * std::size_t(np + kPad);
    if (keys.size() < need) keys.resize(need + need / 4);
    if (own == kNone) {
      // No sphere: every partner to the tests of the all-pairs scan.
      for (int u = ub; u < ue; ++u) {
        const int p = S.pos[std::size_t(u)];
        for (int j = 0; j < np; ++j)
          if (exact(S, u, S.pm[std::size_t(j)], h[std::size_t(p)], cut2))
            keys[std::size_t(nout++)] = std::uint32_t(p) << 16 | S.pp[std::size_t(j)];
      }
      continue;
    }
    // Single precision first (see AtomTest): most pairs are settled there,
    // the rest by the tests of the all-pairs scan. Partners lie within lp of
    // the centre, so their offsets from go within ge + lp.
    const double margin = reach * 1e-5 + (S.ge + lp) * 1e-6 + 1e-6;
    AtomTest A{&S, keys.data(), nout, 0, 0, 0.0, cut2, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    A.hi2 = float((reach + margin) * (reach + margin) * (1.0 + 1e-5));
    A.lo2 = reach > margin ? float((reach - margin) * (reach - margin) * (1.0 - 1e-5)) : -1.0f;
#if defined(DUOMARK_X86_DISPATCH)
    if (wide) {
      atoms8(A, ub, ue, h.data(), margin, np, kb, reach);
      nout = A.n;
      continue;
    }
#endif
    for (int u = ub; u < ue; ++u) {
      setatom(A, u, h.data(), margin);
      atomtest4(A, np);
    }
    nout = A.n;
  }
  return nout;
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
// and has every evaluation generate its coordinates (the reference; both
// give the same lists, coordinates and results).
bool straightforward() { return ugtenv("DUOMARK_STRAIGHTFORWARD") == "1"; }

// Close pairs of residues at least two blocks apart over the structure slots
// `slots`: box half-width `box` (plus the earlier atom's radius when
// `perradius`), squared distance limit `cut2`.
void closepairs(const std::vector<int>& slots, double box, bool perradius, double cut2) {
  const auto& d = telvadata;
  // The pairs found: keys[0..nk) (the buffer only grows).
  static std::vector<std::uint32_t> keys;
  static std::vector<double> h;
  static Ranges R;
  static Scan S;
  int nk = 0;
  const bool reference = straightforward();
  if (d.wvdw > 0.0 && d.irvdw > 0 && d.navdw > 1) {
    int n = d.navdw;
    h.resize(std::size_t(n) + 1);
    for (int i = 1; i <= n; ++i) h[std::size_t(i)] = perradius ? d.arad(d.iavdw(i)) + box : box;
    if (reference) {
      keys.clear();
      ranges(R);
      allpairs(slots, h, cut2, R, keys);
      nk = int(keys.size());
    } else {
      const double* X = &d.coo(1, 0);
      for (int s : slots) nk = slotpairs(S, X, s, h, cut2, keys, nk);
      // Each slot gives its pairs in order; over several, merged.
      if (slots.size() > 1) {
        keys.resize(std::size_t(nk));
        sortkeys(keys, n);
        nk = int(keys.size());
      }
    }
  }
  setregular(keys, nk, !reference);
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
      const int a = d.iavdw(i);
      const long long key = d.iarb(a);
      if (key > d.nr || key < 1) continue;
      const int r = int(key);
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
  // Wide: a first check set up as minus a huge update interval must not overflow.
  long long since = static_cast<long long>(d.nfcn) - d.nvfcn;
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
  // The evaluation that follows may take these coordinates (reusecoords).
  gendval.assign(&d.dval(-6), &d.dval(-6) + (d.ndfree + 7));
  generated = true;
}

bool reusecoords(bool take) {
  // The reference (DUOMARK_STRAIGHTFORWARD=1) generates them again.
  if (!generated || !take || straightforward()) return generated = false;
  generated = false;
  auto& d = telvadata;
  if (d.i0styp > 1 || gendval.size() != std::size_t(d.ndfree + 7)) return false;
  // The generation renormalises the quaternion dval(-3..0) first: the
  // coordinates are the same when it would leave every angle as the last
  // generation did (the arithmetic of renorm).
  const double q = std::sqrt(d.dval(0) * d.dval(0) + d.dval(-1) * d.dval(-1) + d.dval(-2) * d.dval(-2) +
                             d.dval(-3) * d.dval(-3));
  double r[4];
  const double f = 1.0 / q;
  for (int k = -3; k <= 0; ++k) r[k + 3] = q > 0.0 ? d.dval(k) * f : d.dval(k);
  const double* v = &d.dval(-6);
  for (int k = 0; k < 3; ++k)
    if (v[k] != gendval[std::size_t(k)]) return false;
  for (int k = 3; k < 7; ++k)
    if (r[k - 3] != gendval[std::size_t(k)]) return false;
  for (int k = 7; k < d.ndfree + 7; ++k)
    if (v[k] != gendval[std::size_t(k)]) return false;
  for (int k = -3; k <= 0; ++k) d.dval(k) = r[k + 3];
  return true;
}

// Reference angles of inifcn's first build.
void saverefang() { saveref(); }
