// Dynamic arrays of rank 1 and 2 with 1-based indices (or a chosen lower
// bound) and the one growth rule by which run-time tables grow and shrink.
#pragma once
#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <string>

#include "mervol/messages.h"

// The decision of the growth rule for requested size n and margin m on a
// table of capacity c: returns true when the table must be (re)allocated,
// with t its new capacity (n + m, at least 0). An unallocated table is always
// allocated; an allocated one with m > 0 grows only when c < n, with m = 0
// takes exactly n, with m < 0 stays unchanged.
inline bool growrule(bool allocated, int c, int n, int m, int& t) {
  t = std::max(n + m, 0);
  if (!allocated) return true;
  if (m > 0) return n > c;
  if (m == 0) return n != c;
  return false;
}

// The same decision for a rank-2 table of extents c by d, requested n by p
// with margins m and q: the rule is applied with max(m, q) to both extents.
inline bool growrule2(bool allocated, int c, int d, int n, int p, int m, int q) {
  if (!allocated) return true;
  const int mm = std::max(m, q);
  if (mm > 0) return c < n || d < p;
  if (mm == 0) return c != n || d != p;
  return false;
}

template <class T>
class DynArray {
 public:
  bool allocated() const { return alloc_; }
  int rank() const { return rank_; }
  // Extent of dimension d (1 or 2); 0 when unallocated.
  int extent(int d = 1) const { return alloc_ ? (d == 1 ? e1_ : e2_) : 0; }
  int capacity() const { return extent(1); }
  int lbound() const { return lo_; }
  int ubound() const { return lo_ + extent(1) - 1; }
  T& operator()(int i) { return p_[i - lo_]; }
  const T& operator()(int i) const { return p_[i - lo_]; }
  T& operator()(int i, int j) { return p_[(i - 1) + static_cast<std::size_t>(j - 1) * e1_]; }
  const T& operator()(int i, int j) const {
    return p_[(i - 1) + static_cast<std::size_t>(j - 1) * e1_];
  }
  T* data() { return p_.get(); }
  const T* data() const { return p_.get(); }
  void release() { *this = DynArray(); }

  // Allocates lower bound lo to upper bound hi (rank 1) or e1 by e2 (rank 2);
  // new entries are value-initialised. Failure is fatal.
  void allocate(int lo, int hi) { set(1, lo, std::max(hi - lo + 1, 0), 1); }
  void allocate2(int e1, int e2) { set(2, 1, std::max(e1, 0), std::max(e2, 0)); }

 private:
  void set(int rank, int lo, int e1, int e2) {
    const std::size_t n = static_cast<std::size_t>(e1) * e2;
    T* p = nullptr;
    try {
      p = n ? new T[n]() : nullptr;
    } catch (const std::bad_alloc&) {
      aloerr("alloc", __LINE__);
    }
    p_.reset(p);
    alloc_ = true;
    rank_ = rank;
    lo_ = lo;
    e1_ = e1;
    e2_ = e2;
  }

  std::unique_ptr<T[]> p_;
  bool alloc_ = false;
  int rank_ = 1;
  int lo_ = 1;
  int e1_ = 0, e2_ = 0;
};

// Rank 1, lower bound 1: the growth rule; entries 1..min(c, n) survive.
template <class T>
void aloarr(DynArray<T>& a, int n, int m) {
  int t;
  if (!growrule(a.allocated(), a.capacity(), n, m, t)) return;
  if (!a.allocated()) {
    a.allocate(1, t);
    return;
  }
  const int k = std::min(a.capacity(), n);
  DynArray<T> b;
  b.allocate(1, t);
  for (int i = 1; i <= k; ++i) b(i) = std::move(a(i));
  a = std::move(b);
}

inline void ialo(DynArray<int>& a, int n, int m) { aloarr(a, n, m); }
inline void ralo(DynArray<double>& a, int n, int m) { aloarr(a, n, m); }
inline void lalo(DynArray<bool>& a, int n, int m) { aloarr(a, n, m); }
inline void salo(DynArray<std::string>& a, int n, int m) { aloarr(a, n, m); }

// Rank 2: sizes n by p with margins m and q; the decision uses max(m, q), the
// new shape is (n + m) by (p + q) and the block min(c, n) by min(d, p) survives.
template <class T>
void aloarr2(DynArray<T>& a, int n, int p, int m, int q) {
  const int e1 = std::max(n + m, 0), e2 = std::max(p + q, 0);
  if (!a.allocated()) {
    a.allocate2(e1, e2);
    return;
  }
  const int c = a.extent(1), d = a.extent(2);
  if (!growrule2(true, c, d, n, p, m, q)) return;
  DynArray<T> b;
  b.allocate2(e1, e2);
  const int k = std::min(c, n), l = std::min(d, p);
  for (int j = 1; j <= l; ++j)
    for (int i = 1; i <= k; ++i) b(i, j) = std::move(a(i, j));
  a = std::move(b);
}

inline void ialo2(DynArray<int>& a, int n, int p, int m, int q) { aloarr2(a, n, p, m, q); }
inline void ralo2(DynArray<double>& a, int n, int p, int m, int q) { aloarr2(a, n, p, m, q); }
inline void lalo2(DynArray<bool>& a, int n, int p, int m, int q) { aloarr2(a, n, p, m, q); }
inline void salo2(DynArray<std::string>& a, int n, int p, int m, int q) {
  aloarr2(a, n, p, m, q);
}

// Integers spanning lower bound b to n + m. A different lower bound (an empty
// array counts as 1) reallocates without keeping anything; otherwise the
// growth rule on the upper bound u: entries b..min(n, u) survive.
inline void ialol(DynArray<int>& a, int b, int n, int m) {
  const int lb = a.capacity() == 0 ? 1 : a.lbound();
  if (!a.allocated() || lb != b) {
    a.allocate(b, n + m);
    return;
  }
  const int u = a.ubound();
  if (m > 0 ? u >= n : (m == 0 ? u == n : true)) return;
  DynArray<int> c;
  c.allocate(b, n + m);
  for (int i = b; i <= std::min(n, u); ++i) c(i) = a(i);
  a = std::move(c);
}

// Unconditional resize of an allocated text array to n entries keeping the
// first k; k beyond the old or the new extent is a programming error.
inline void salob(DynArray<std::string>& a, int n, int k) {
  n = std::max(n, 0);
  if (!a.allocated() || k < 0 || k > a.capacity() || k > n)
    fatmsg("Illegal size in text array resize.");
  DynArray<std::string> b;
  b.allocate(1, n);
  for (int i = 1; i <= k; ++i) b(i) = std::move(a(i));
  a = std::move(b);
}

// Rank-2 form of salob: n by p keeping the block k by l.
inline void salo2b(DynArray<std::string>& a, int n, int p, int k, int l) {
  n = std::max(n, 0);
  p = std::max(p, 0);
  if (!a.allocated() || k < 0 || l < 0 || k > a.extent(1) || l > a.extent(2) || k > n || l > p)
    fatmsg("Illegal size in text array resize.");
  DynArray<std::string> b;
  b.allocate2(n, p);
  for (int j = 1; j <= l; ++j)
    for (int i = 1; i <= k; ++i) b(i, j) = std::move(a(i, j));
  a = std::move(b);
}
