// Sorting, searching, random numbers, day count, SVD and erfc.
#include "mervol/numutil.h"

#include <algorithm>
#include <cmath>
#include <climits>

#include "mervol/messages.h"
#include "mervol/textutil.h"

namespace {

// Numeric helpers that work on the caller's arrays, counting positions from 1 and returning 0 from
// a lookup that finds nothing. The sorts are thin wrappers that hand key access to one quicksort,
// which carries an index array along with the keys. The random generators share file-level state,
// while the first generator's value stays with the caller in `idum`; a value <= 0 asks for
// seeding, and both parts are needed to repeat a sequence. The linear algebra is a pair: svd
// factors a matrix in place, and svdbs solves systems with the factors.
constexpr int kStack = 30;

using textutil::rtrim;

// The common quicksort over positions 1..n. `less(i, piv)`/`greater(i, piv)`
// compare the key at position i with the saved pivot, `save(p)` copies the
// key at position p as the pivot and `swap(i, j)` exchanges two keys.
template <class Save, class Less, class Greater, class Swap>
void qsort1(int* idx, int n, bool keep, Save save, Less less, Greater greater, Swap swap) {
  if (n < 1) return;
  // With `keep` the caller's idx is permuted as it stands, so it can carry row numbers from an
  // earlier sort. Otherwise it starts as 1..n and ends as the original positions: keys 3 1 2 give
  // idx 2 3 1.
  if (!keep)
    for (int i = 1; i <= n; ++i) idx[i - 1] = i;
  // Holds the ranges still to be sorted. The larger part is stacked and the smaller one sorted
  // first, so the range at work at least halves with each push and the depth grows only with the
  // base-2 logarithm of n.
  int lstack[kStack], rstack[kStack];
  int sp = 0;
  lstack[sp] = 1;
  rstack[sp] = n;
  ++sp;
  while (sp > 0) {
    --sp;
    int l = lstack[sp], r = rstack[sp];
    while (l < r) {
      // The pivot is copied because the swaps below may move the key it came from.
      save((l + r) / 2);
      int i = l, j = r;
      do {
        while (less(i)) ++i;
        while (greater(j)) --j;
        // Both scans also stop at keys equal to the pivot, which keeps them inside the range.
        // Equal keys may therefore change places: the sort is not stable. When i equals j the swap
        // changes nothing, but the steps are needed to end the loop.
        if (i <= j) {
          swap(i, j);
          std::swap(idx[i - 1], idx[j - 1]);
          ++i;
          --j;
        }
      } while (i <= j);
      if (j - l < r - i) {
        if (i < r) {
          if (sp >= kStack) fatmsg("Sort stack overflow.");
          lstack[sp] = i;
          rstack[sp] = r;
          ++sp;
        }
        r = j;
      } else {
        if (l < j) {
          if (sp >= kStack) fatmsg("Sort stack overflow.");
          lstack[sp] = l;
          rstack[sp] = j;
          ++sp;
        }
        l = i;
      }
    }
  }
}

// Lexicographic comparison of two m-tuples: -1, 0 or 1.
int cmptuple(const int* a, const int* b, int m) {
  for (int k = 0; k < m; ++k) {
    if (a[k] < b[k]) return -1;
    if (a[k] > b[k]) return 1;
  }
  return 0;
}

// Generator state shared by ran1 and gasdev.
constexpr int IM1 = 2147483563, IM2 = 2147483399, IMM1 = IM1 - 1, IA1 = 40014, IA2 = 40692,
              IQ1 = 53668, IQ2 = 52774, IR1 = 12211, IR2 = 3791, NTAB = 32,
              NDIV = 1 + IMM1 / NTAB;
constexpr double AM = 4.656613428188905e-10, RNMX = 0.9999998800000043;
// Shuffle table, used at 1..NTAB; entry 0 is never drawn from.
int g_iv[NTAB + 1] = {};
int g_iy = 0;
constexpr int kIdum2Start = 123456789;  // the second generator before any seed
int g_idum2 = kIdum2Start;
// True while g_gset holds the second deviate of a pair, which the next gasdev call can return
// without drawing numbers.
bool g_iset = false;
double g_gset = 0.0;

// Computes IA1 * idum mod IM1 without leaving 32 bits: idum is split by IQ1 = IM1 / IA1, with IR1
// as the remainder, so neither product overflows. A negative difference is brought back by adding
// IM1 once.
void step1(int& idum) {
  int k = idum / IQ1;
  idum = IA1 * (idum - k * IQ1) - k * IR1;
  if (idum < 0) idum += IM1;
}

}  // namespace

void isort(int* a, int* idx, int n, bool keep) {
  int piv = 0;
  qsort1(
      idx, n, keep, [&](int p) { piv = a[p - 1]; }, [&](int i) { return a[i - 1] < piv; },
      [&](int j) { return a[j - 1] > piv; }, [&](int i, int j) { std::swap(a[i - 1], a[j - 1]); });
}

void isort2(int* key, int* idx, int n, bool keep) { isortm(key, idx, 2, n, keep); }

// Sorts n tuples of m consecutive ints, the first int being the most significant. Whole tuples
// move, so the pivot needs a buffer of m ints. With m or n below 1 neither key nor idx is touched.
void isortm(int* key, int* idx, int m, int n, bool keep) {
  if (m < 1) return;
  std::vector<int> piv(m);
  // The offset is formed in size_t, since m * (i - 1) may exceed an int.
  auto at = [&](int i) { return key + static_cast<size_t>(m) * (i - 1); };
  qsort1(
      idx, n, keep, [&](int p) { std::copy(at(p), at(p) + m, piv.begin()); },
      [&](int i) { return cmptuple(at(i), piv.data(), m) < 0; },
      [&](int j) { return cmptuple(at(j), piv.data(), m) > 0; },
      [&](int i, int j) { std::swap_ranges(at(i), at(i) + m, at(j)); });
}

void rsort(double* a, int* idx, int n, bool keep) {
  double piv = 0;
  qsort1(
      idx, n, keep, [&](int p) { piv = a[p - 1]; }, [&](int i) { return a[i - 1] < piv; },
      [&](int j) { return a[j - 1] > piv; }, [&](int i, int j) { std::swap(a[i - 1], a[j - 1]); });
}

void isort(std::vector<int>& a, std::vector<int>& idx, bool keep) {
  // With `keep`, idx should already have one entry per key: entries added here are 0.
  idx.resize(a.size());
  isort(a.data(), idx.data(), static_cast<int>(a.size()), keep);
}

void rsort(std::vector<double>& a, std::vector<int>& idx, bool keep) {
  idx.resize(a.size());
  rsort(a.data(), idx.data(), static_cast<int>(a.size()), keep);
}

// Bisection that returns a position from 1, or 0. In the ascending table 10 20 30, x = 25 gives 2
// with `nearest` and 0 without it; x = 5 gives 0 either way. Among equal entries of an ascending
// table the last is found.
int lookr(double x, const double* table, int n, bool nearest) {
  if (n < 1) return 0;
  const bool desc = table[0] > table[n - 1];
  // The bounds start just outside the table; jm lies strictly between them, so positions 0 and n +
  // 1 are never read.
  int jl = 0, ju = n + 1;
  while (ju - jl > 1) {
    int jm = (jl + ju) / 2;
    bool up = desc ? x < table[jm - 1] : x >= table[jm - 1];
    (up ? jl : ju) = jm;
  }
  if (nearest) return jl;
  return jl >= 1 && table[jl - 1] == x ? jl : 0;
}

int looks(const std::string& word, const std::string* table, int n, bool nearest) {
  if (n < 1) return 0;
  // Trailing blanks count neither in the word nor in the table, so blank-padded entries match. The
  // table must be ordered by the trimmed strings.
  const std::string w = rtrim(word);
  const bool desc = rtrim(table[0]) > rtrim(table[n - 1]);
  int jl = 0, ju = n + 1;
  while (ju - jl > 1) {
    int jm = (jl + ju) / 2;
    const std::string t = rtrim(table[jm - 1]);
    bool up = desc ? w < t : w >= t;
    (up ? jl : ju) = jm;
  }
  if (nearest) return jl;
  return jl >= 1 && rtrim(table[jl - 1]) == w ? jl : 0;
}

double ran1(int& idum) {
  if (idum <= 0) {
    // Negated in 64 bits because the negative of the smallest int does not fit an int. The clamp
    // turns seed 0 into 1, as a multiplicative generator would stay at 0 for ever.
    long long s = -static_cast<long long>(idum);
    idum = static_cast<int>(std::clamp<long long>(s, 1, INT_MAX));
    g_idum2 = idum;
    // Runs 40 steps: the first 8 only warm up the generator, the other 32 fill the table from
    // entry 32 down to 1.
    for (int j = NTAB + 8; j >= 1; --j) {
      step1(idum);
      if (j <= NTAB) g_iv[j] = idum;
    }
    g_iy = g_iv[1];
  }
  step1(idum);
  int k = g_idum2 / IQ2;
  g_idum2 = IA2 * (g_idum2 - k * IQ2) - k * IR2;
  if (g_idum2 < 0) g_idum2 += IM2;
  // g_iy is at most IMM1 and NDIV is just above IMM1 / 32, so j stays within 1..32. The previous
  // output picks the entry, which is then replaced by the first generator's new value.
  int j = 1 + g_iy / NDIV;
  g_iy = g_iv[j] - g_idum2;
  g_iv[j] = idum;
  if (g_iy < 1) g_iy += IMM1;
  // AM is 1 / IM1 and g_iy is at least 1 here, so the result is above 0; the cap RNMX keeps it
  // below 1.
  return std::min(AM * g_iy, RNMX);
}

int nintclamp(double x, int lo, int hi) {
  // Both tests are negated so that a NaN fails the first and gives lo. Past them x lies strictly
  // between the bounds and is rounded with halves away from zero: 2.5 gives 3.
  if (!(x > lo)) return lo;
  if (!(x < hi)) return hi;
  return static_cast<int>(std::lround(x));
}

// Polar method: a random point inside the unit circle yields two normal deviates, one returned and
// one kept for the next call. A negative idum ignores the kept one, so that the sequence restarts
// with the seed.
double gasdev(int& idum) {
  if (g_iset && idum >= 0) {
    g_iset = false;
    return g_gset;
  }
  double p, q, r;
  do {
    p = 2.0 * ran1(idum) - 1.0;
    q = 2.0 * ran1(idum) - 1.0;
    // Points outside the circle are rejected, and so is the centre, where the logarithm has no
    // finite value.
    r = p * p + q * q;
  } while (r >= 1.0 || r == 0.0);
  double f = std::sqrt(-2.0 * std::log(r) / r);
  g_gset = p * f;
  g_iset = true;
  return q * f;
}

// ran1_state and ran1_setstate copy NTAB + 1 entries, so both arrays must have the same size.
static_assert(sizeof(Ran1State::iv) == sizeof(g_iv));

// The snapshot lacks the caller's idum, which must be saved and restored with it to continue the
// same sequence.
Ran1State ran1_state() {
  Ran1State s{};
  std::copy(g_iv, g_iv + NTAB + 1, s.iv);
  s.iy = g_iy;
  s.idum2 = g_idum2;
  s.iset = g_iset;
  s.gset = g_gset;
  return s;
}

void ran1_setstate(const Ran1State& s) {
  std::copy(s.iv, s.iv + NTAB + 1, g_iv);
  g_iy = s.iy;
  g_idum2 = s.idum2;
  g_iset = s.iset;
  g_gset = s.gset;
}

Ran1State ran1_start() {
  Ran1State s{};
  s.idum2 = kIdum2Start;
  return s;
}

void gasdev_fill(int& idum, double* out, long n) {
  // Seeding is left to gasdev; once idum is positive the loop below takes over. A kept deviate may
  // be used up first when idum is 0.
  long k = 0;
  while (k < n && idum <= 0) out[k++] = gasdev(idum);  // re-seeding calls
  if (k == n) return;
  // The state lives in locals while the loop runs; the arithmetic is that of
  // ran1 and gasdev, so the deviates are the same as from n single calls.
  int id = idum, id2 = g_idum2, iy = g_iy;
  int iv[NTAB + 1];
  std::copy(g_iv, g_iv + NTAB + 1, iv);
  bool iset = g_iset;
  double gset = g_gset;
  auto uni = [&]() {
    int q = id / IQ1;
    id = IA1 * (id - q * IQ1) - q * IR1;
    if (id < 0) id += IM1;
    q = id2 / IQ2;
    id2 = IA2 * (id2 - q * IQ2) - q * IR2;
    if (id2 < 0) id2 += IM2;
    int j = 1 + iy / NDIV;
    iy = iv[j] - id2;
    iv[j] = id;
    if (iy < 1) iy += IMM1;
    return std::min(AM * iy, RNMX);
  };
  // A deviate kept by an earlier call comes out first, as it would from gasdev.
  if (iset && k < n) out[k++] = gset, iset = false;
  // The accepted points of the polar method are found in chunks without a
  // branch on acceptance; the logarithms and roots of the previous chunk are
  // computed in the same loop, where they overlap the serial generator.
  constexpr int kChunk = 256;
  // Two chunks used in turn: one is filled while the other is turned into deviates. Each holds p,
  // q and r in rows of kChunk, which the code addresses through one flat pointer.
  double pt[2][3][kChunk];
  int cur = 0;
  // Pairs needed, rounded up: 5 missing deviates take 3 pairs, and the sixth value is kept in gset
  // for the next call.
  long need = (n - k + 1) / 2, done = 0, ready = 0;
  auto emit = [&] {
    const double* c = &pt[cur ^ 1][0][0];
    double r = c[2 * kChunk + done];
    double f = std::sqrt(-2.0 * std::log(r) / r);
    // q before p, the order in which gasdev returns a pair.
    out[k++] = c[kChunk + done] * f;
    if (k < n) out[k++] = c[done] * f;
    else gset = c[done] * f, iset = true;
    ++done;
  };
  while (need > 0) {
    long want = std::min<long>(need, kChunk), got = 0;
    need -= want;
    double* c = &pt[cur][0][0];
    while (got < want) {
      double p = 2.0 * uni() - 1.0;
      double q = 2.0 * uni() - 1.0;
      double r = p * p + q * q;
      // The point is stored before it is judged. A rejected one leaves `got` unchanged and is
      // overwritten by the next, so no more uniforms are drawn than single calls would take.
      c[got] = p, c[kChunk + got] = q, c[2 * kChunk + got] = r;
      got += (r < 1.0) & (r != 0.0);
      if (done < ready) emit();
    }
    while (done < ready) emit();
    // The previous chunk must be emptied by now, because the next round overwrites it.
    cur ^= 1, ready = want, done = 0;
  }
  while (done < ready) emit();
  idum = id, g_idum2 = id2, g_iy = iy, g_iset = iset, g_gset = gset;
  std::copy(iv, iv + NTAB + 1, g_iv);
}

// Days from 1 January 1970, which is day 0; earlier dates are negative. There is no year 0: -1 is
// the year before 1, so a negative year is raised by one, also in the caller's variable.
int numday(int& year, int month, int day) {
  if (year < 0) ++year;
  int jy = year, jm;
  if (month > 2) {
    jm = month + 1;
  } else {
    // January and February count as months 13 and 14 of the previous year, which puts the leap day
    // at the end of the counted year.
    jy = year - 1;
    jm = month + 13;
  }
  // The volatile floats force rounding to single precision before the cut to int. For 2000, 0.01f
  // * 2000 rounds to 20, while the product in higher precision lies just below and would be cut to
  // 19.
  volatile float f1 = 365.25f * static_cast<float>(jy);
  volatile float f2 = 30.6001f * static_cast<float>(jm);
  int jul = static_cast<int>(f1) + static_cast<int>(f2) + day + 1720995;
  // Dates from 15 October 1582 on get the Gregorian correction, earlier ones stay Julian. For 1
  // January 1970, ja is 19 and the correction 2 - 19 + 4 = -13.
  if (day + 31 * (month + 12 * year) >= 15 + 31 * (10 + 12 * 1582)) {
    volatile float f3 = 0.01f * static_cast<float>(jy);
    int ja = static_cast<int>(f3);
    volatile float f4 = 0.25f * static_cast<float>(ja);
    jul += 2 - ja + static_cast<int>(f4);
  }
  return jul - 2440588;
}

namespace {
double sign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }
}  // namespace

// Factors the m by n matrix a into U * diag(w) * transpose(V). U overwrites a, and v receives V
// itself, not its transpose. Matrices are stored by columns, with mp and np as the column strides.
// The values in w are not sorted. False means that some value did not converge.
bool svd(double* a_, int m, int n, int mp, int np, double* w_, double* v_) {
  if (n > 100) fatmsg("Singular value decomposition of more than 100 columns.");
  auto a = [&](int i, int j) -> double& { return a_[(i - 1) + static_cast<size_t>(j - 1) * mp]; };
  auto v = [&](int i, int j) -> double& { return v_[(i - 1) + static_cast<size_t>(j - 1) * np]; };
  auto w = [&](int i) -> double& { return w_[i - 1]; };
  // Indexed from 1, hence the limit of 100 columns checked above.
  double rv1[101];
  int l = 1, nm = 1;
  double g = 0.0, scale = 0.0, anorm = 0.0, s, f, h, c, x, y, z;
  bool converged = true;
  // Householder reflections from left and right reduce a to bidiagonal form: the diagonal goes to
  // w, the elements above it to rv1. The reflection vectors stay in a for the two accumulation
  // loops below.
  for (int i = 1; i <= n; ++i) {
    l = i + 1;
    rv1[i] = scale * g;
    g = s = scale = 0.0;
    if (i <= m) {
      // Scaling by the column's absolute sum keeps the squares from overflowing or vanishing; a
      // zero column needs no reflection.
      for (int k = i; k <= m; ++k) scale += std::fabs(a(k, i));
      if (scale != 0.0) {
        for (int k = i; k <= m; ++k) {
          a(k, i) /= scale;
          s += a(k, i) * a(k, i);
        }
        f = a(i, i);
        // g takes the sign opposite to f, so f - g adds magnitudes and loses no digits.
        g = -sign(std::sqrt(s), f);
        h = f * g - s;
        a(i, i) = f - g;
        for (int j = l; j <= n; ++j) {
          s = 0.0;
          for (int k = i; k <= m; ++k) s += a(k, i) * a(k, j);
          f = s / h;
          for (int k = i; k <= m; ++k) a(k, j) += f * a(k, i);
        }
        for (int k = i; k <= m; ++k) a(k, i) *= scale;
      }
    }
    w(i) = scale * g;
    g = s = scale = 0.0;
    if (i <= m && i != n) {
      for (int k = l; k <= n; ++k) scale += std::fabs(a(i, k));
      if (scale != 0.0) {
        for (int k = l; k <= n; ++k) {
          a(i, k) /= scale;
          s += a(i, k) * a(i, k);
        }
        f = a(i, l);
        g = -sign(std::sqrt(s), f);
        h = f * g - s;
        a(i, l) = f - g;
        for (int k = l; k <= n; ++k) rv1[k] = a(i, k) / h;
        for (int j = l; j <= m; ++j) {
          s = 0.0;
          for (int k = l; k <= n; ++k) s += a(j, k) * a(i, k);
          for (int k = l; k <= n; ++k) a(j, k) += s * rv1[k];
        }
        for (int k = l; k <= n; ++k) a(i, k) *= scale;
      }
    }
    // Size of the matrix, against which the iteration below judges what is negligible.
    anorm = std::max(anorm, std::fabs(w(i)) + std::fabs(rv1[i]));
  }
  // Builds V from the row reflections, last to first; g and l carry over from the step before.
  for (int i = n; i >= 1; --i) {
    if (i < n) {
      if (g != 0.0) {
        // Two divisions instead of one by a product that might underflow.
        for (int j = l; j <= n; ++j) v(j, i) = (a(i, j) / a(i, l)) / g;
        for (int j = l; j <= n; ++j) {
          s = 0.0;
          for (int k = l; k <= n; ++k) s += a(i, k) * v(k, j);
          for (int k = l; k <= n; ++k) v(k, j) += s * v(k, i);
        }
      }
      for (int j = l; j <= n; ++j) v(i, j) = v(j, i) = 0.0;
    }
    v(i, i) = 1.0;
    g = rv1[i];
    l = i;
  }
  // Builds U in place from the column reflections, also last to first, since each step overwrites
  // the vector it uses.
  for (int i = std::min(m, n); i >= 1; --i) {
    l = i + 1;
    g = w(i);
    for (int j = l; j <= n; ++j) a(i, j) = 0.0;
    if (g != 0.0) {
      g = 1.0 / g;
      for (int j = l; j <= n; ++j) {
        s = 0.0;
        for (int k = l; k <= m; ++k) s += a(k, i) * a(k, j);
        f = (s / a(i, i)) * g;
        for (int k = i; k <= m; ++k) a(k, j) += f * a(k, i);
      }
      for (int j = i; j <= m; ++j) a(j, i) *= g;
    } else {
      for (int j = i; j <= m; ++j) a(j, i) = 0.0;
    }
    a(i, i) += 1.0;
  }
  // QR iteration on the bidiagonal form, one singular value at a time from the last; each rotation
  // is also applied to the columns of a and v.
  for (int k = n; k >= 1; --k) {
    for (int its = 1; its <= 30; ++its) {
      bool flag = true;
      for (l = k; l >= 1; --l) {
        nm = l - 1;
        // True when rv1[l] is too small to change anorm in a sum. rv1[1] is 0, so the search ends
        // at l = 1 before w(0) would be read.
        if (std::fabs(rv1[l]) + anorm == anorm) {
          flag = false;
          break;
        }
        if (std::fabs(w(nm)) + anorm == anorm) break;
      }
      // Here w(nm) is negligible but rv1[l] is not: rotations against column nm remove rv1[l], so
      // the block can be split.
      if (flag) {
        c = 0.0;
        s = 1.0;
        for (int i = l; i <= k; ++i) {
          f = s * rv1[i];
          rv1[i] = c * rv1[i];
          if (std::fabs(f) + anorm == anorm) break;
          g = w(i);
          h = std::sqrt(f * f + g * g);
          w(i) = h;
          h = 1.0 / h;
          c = g * h;
          s = -f * h;
          for (int j = 1; j <= m; ++j) {
            y = a(j, nm);
            z = a(j, i);
            a(j, nm) = y * c + z * s;
            a(j, i) = z * c - y * s;
          }
        }
      }
      z = w(k);
      // The block has shrunk to one value, which has converged. A negative one is made positive by
      // negating its column of v, which leaves the product unchanged.
      if (l == k) {
        if (z < 0.0) {
          w(k) = -z;
          for (int j = 1; j <= n; ++j) v(j, k) = -v(j, k);
        }
        break;
      }
      // The failure is reported and the work goes on with the next value, so w, a and v are filled
      // even when the result is false.
      if (its == 30) {
        errmsg("SVDCMP: No convergence in 30 iterations");
        converged = false;
      }
      x = w(l);
      nm = k - 1;
      y = w(nm);
      g = rv1[nm];
      h = rv1[k];
      // Shift taken from the bottom 2 by 2 part of the block, to speed up convergence.
      f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
      g = std::sqrt(f * f + 1.0);
      f = ((x - z) * (x + z) + h * ((y / (f + sign(g, f))) - h)) / x;
      c = s = 1.0;
      for (int j = l; j <= nm; ++j) {
        int i = j + 1;
        g = rv1[i];
        y = w(i);
        h = s * g;
        g = c * g;
        z = std::sqrt(f * f + h * h);
        rv1[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y *= c;
        for (int jj = 1; jj <= n; ++jj) {
          x = v(jj, j);
          z = v(jj, i);
          v(jj, j) = x * c + z * s;
          v(jj, i) = z * c - x * s;
        }
        z = std::sqrt(f * f + h * h);
        w(j) = z;
        // With z = 0 the previous c and s are kept, as any rotation will do.
        if (z != 0.0) {
          z = 1.0 / z;
          c = f * z;
          s = h * z;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        for (int jj = 1; jj <= m; ++jj) {
          y = a(jj, j);
          z = a(jj, i);
          a(jj, j) = y * c + z * s;
          a(jj, i) = z * c - y * s;
        }
      }
      rv1[l] = 0.0;
      rv1[k] = f;
      w(k) = x;
    }
  }
  return converged;
}

// Solves a * x = b from the factors of svd, in the least-squares sense, as V * diag(1/w) *
// transpose(U) * b.
void svdbs(const double* u, const double* w, const double* v, int m, int n, int mp, int np,
           const double* b, double* x) {
  std::vector<double> tmp(n + 1, 0.0);
  for (int j = 1; j <= n; ++j) {
    double s = 0.0;
    // A w of exactly 0 contributes nothing instead of dividing by zero. Tiny values are used as
    // they are, so the caller must set those it regards as noise to 0 beforehand.
    if (w[j - 1] != 0.0) {
      for (int i = 1; i <= m; ++i) s += u[(i - 1) + static_cast<size_t>(j - 1) * mp] * b[i - 1];
      s /= w[j - 1];
    }
    tmp[j] = s;
  }
  for (int j = 1; j <= n; ++j) {
    double s = 0.0;
    for (int jj = 1; jj <= n; ++jj) s += v[(j - 1) + static_cast<size_t>(jj - 1) * np] * tmp[jj];
    x[j - 1] = s;
  }
}

// Complementary error function by a fitted exponential in t. At x = 0, t is 1 and the coefficients
// add up to about 0, so the result is about 1.
double erfcc(double x) {
  double z = std::fabs(x);
  double t = 1.0 / (1.0 + 0.5 * z);
  double ans =
      t * std::exp(-z * z - 1.26551223 +
                   t * (1.00002368 +
                        t * (0.37409196 +
                             t * (0.09678418 +
                                  t * (-0.18628806 +
                                       t * (0.27886807 +
                                            t * (-1.13520398 +
                                                 t * (1.48851587 +
                                                      t * (-0.82215223 + t * 0.17087277)))))))));
  // The fit covers |x| only; negative x follows from erfc(-x) = 2 - erfc(x).
  return x >= 0.0 ? ans : 2.0 - ans;
}
