// Dynamic arrays of rank 1 to 3 with Fortran-style lower bounds (1 by default),
// column-major, grown by the common growth rule of mervol/dynarray.h.
#pragma once
#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

#include "mervol/dynarray.h"

template <class T>
class DArr {
 public:
  DArr() = default;
  DArr(const DArr& o) { *this = o; }
  DArr(DArr&&) noexcept = default;
  DArr& operator=(DArr&&) noexcept = default;
  DArr& operator=(const DArr& o) {
    if (this == &o) return *this;
    rank_ = o.rank_;
    alloc_ = o.alloc_;
    for (int d = 0; d < 3; ++d) lo_[d] = o.lo_[d], ext_[d] = o.ext_[d];
    n_ = cap_ = o.n_;
    p_.reset(n_ ? new T[n_] : nullptr);
    std::copy(o.p_.get(), o.p_.get() + n_, p_.get());
    return *this;
  }

  bool allocated() const { return alloc_; }
  int rank() const { return rank_; }
  // Extent of dimension d (1-based); 0 when unallocated.
  int extent(int d = 1) const { return alloc_ ? ext_[d - 1] : 0; }
  int lbound(int d = 1) const { return lo_[d - 1]; }
  int ubound(int d = 1) const { return lo_[d - 1] + extent(d) - 1; }
  std::size_t size() const { return n_; }
  // Entries the storage holds, at least size(): room to grow into.
  std::size_t reserved() const { return cap_; }
  T* data() { return p_.get(); }
  const T* data() const { return p_.get(); }

  // Allocation with explicit bounds; a negative extent counts as 0. New
  // entries are value-initialised (zero, false, empty).
  void allocb(int lo1, int hi1) { set(1, lo1, hi1, 1, 0, 1, 0); }
  void allocb(int lo1, int hi1, int lo2, int hi2) { set(2, lo1, hi1, lo2, hi2, 1, 0); }
  void allocb(int lo1, int hi1, int lo2, int hi2, int lo3, int hi3) {
    set(3, lo1, hi1, lo2, hi2, lo3, hi3);
  }
  void alloc(int n1) { allocb(1, n1); }
  void alloc(int n1, int n2) { allocb(1, n1, 1, n2); }
  void alloc(int n1, int n2, int n3) { allocb(1, n1, 1, n2, 1, n3); }
  // Rank 1, entries left unset: for large tables the caller fills at once.
  void allocraw(int n1) {
    std::size_t n = std::size_t(std::max(n1, 0));
    p_.reset(n ? new T[n] : nullptr);
    n_ = cap_ = n, rank_ = 1, alloc_ = true;
    lo_[0] = lo_[1] = lo_[2] = 1;
    ext_[0] = int(n), ext_[1] = ext_[2] = 1;
  }
  // Rank 1, lower bound 1: extent n1 (at least 0), entries 1..min(old
  // extent, n1) kept. The storage is reused while it holds n1 entries and
  // otherwise grown to a quarter more than asked: for lists rebuilt often
  // at changing lengths. New entries are left unset.
  void setextent(int n1) {
    std::size_t n = std::size_t(std::max(n1, 0));
    bool keep = alloc_ && rank_ == 1 && lo_[0] == 1;
    if (!keep || n > cap_ || (n > 0 && !p_)) {
      std::size_t c = n + n / 4;
      std::unique_ptr<T[]> p(c ? new T[c] : nullptr);
      if (keep && p_) std::copy(p_.get(), p_.get() + std::min(n_, n), p.get());
      p_ = std::move(p);
      cap_ = c;
    }
    n_ = n, rank_ = 1, alloc_ = true;
    lo_[0] = lo_[1] = lo_[2] = 1;
    ext_[0] = int(n), ext_[1] = ext_[2] = 1;
  }
  // Rank 1, or rank 2 with `rows` entries per record (rows 0: rank 1), lower
  // bounds 1, the record index last: the record extent becomes t (at least
  // 0), records 1..k survive and records k+1..t are value-initialised, as in
  // an exact reallocation. Only the storage behind it differs: a growth
  // beyond the storage takes half as much again as the storage held, so that
  // a table filled one record at a time is moved a logarithmic number of
  // times; a shrink reallocates exactly and frees the rest.
  void resize_records(int rows, int t, int k) {
    const int r = rows > 0 ? 2 : 1;
    t = std::max(t, 0), k = std::clamp(k, 0, t);
    const bool same = alloc_ && rank_ == r && lo_[0] == 1 && lo_[1] == 1 && (r == 1 || ext_[0] == rows);
    if (!same) {
      DArr b;
      if (r == 1) b.alloc(t);
      else b.alloc(rows, t);
      k = std::min(k, alloc_ ? extent(r) : 0);
      for (int j = 1; j <= k; ++j) {
        if (r == 1) b(j) = std::move((*this)(j));
        for (int i = 1; i <= rows; ++i) b(i, j) = std::move((*this)(i, j));
      }
      *this = std::move(b);
      return;
    }
    const std::size_t per = std::size_t(std::max(rows, 1));
    const std::size_t need = per * std::size_t(t), keep = std::min(per * std::size_t(k), n_);
    if (need > cap_ || need < n_) {
      std::size_t c = need > cap_ ? std::max(need, per * (cap_ / per + cap_ / per / 2)) : need;
      std::unique_ptr<T[]> p(c ? new T[c] : nullptr);
      for (std::size_t i = 0; i < keep; ++i) p[i] = std::move(p_[i]);
      p_ = std::move(p);
      cap_ = c;
    }
    for (std::size_t i = keep; i < need; ++i) p_[i] = T();
    n_ = need;
    if (r == 1) ext_[0] = t;
    else ext_[1] = t;
  }
  // Rank 1 or 2 with the record index last: the record extent becomes t
  // (0 .. the extent), records 1..t kept. The storage stays as it is, so
  // that a table cut back and filled again is not moved; resize_records
  // value-initialises the records it grows into.
  void cut_records(int t) {
    if (!alloc_ || rank_ > 2) return;
    const int d = rank_ == 2 ? 1 : 0;
    t = std::clamp(t, 0, ext_[d]);
    n_ = std::size_t(t) * (d == 1 ? std::size_t(ext_[0]) : 1);
    ext_[d] = t;
  }
  // Frees storage beyond the entries in use.
  void fit() {
    if (cap_ == n_) return;
    std::unique_ptr<T[]> p(n_ ? new T[n_] : nullptr);
    for (std::size_t i = 0; i < n_; ++i) p[i] = std::move(p_[i]);
    p_ = std::move(p);
    cap_ = n_;
  }
  void release() {
    p_.reset();
    n_ = cap_ = 0;
    alloc_ = false;
    rank_ = 0;
    for (int d = 0; d < 3; ++d) lo_[d] = 1, ext_[d] = 0;
  }
  void fill(const T& v) { std::fill(p_.get(), p_.get() + n_, v); }

  T& operator()(int i) { return p_[i - lo_[0]]; }
  const T& operator()(int i) const { return p_[i - lo_[0]]; }
  T& operator()(int i, int j) { return p_[idx(i, j)]; }
  const T& operator()(int i, int j) const { return p_[idx(i, j)]; }
  T& operator()(int i, int j, int k) { return p_[idx(i, j) + std::size_t(k - lo_[2]) * ext_[0] * ext_[1]]; }
  const T& operator()(int i, int j, int k) const {
    return p_[idx(i, j) + std::size_t(k - lo_[2]) * ext_[0] * ext_[1]];
  }
  // Pointer to the column (i, j) starts at, for rank-2 arrays.
  T* col(int j) { return p_.get() + std::size_t(j - lo_[1]) * ext_[0]; }
  const T* col(int j) const { return p_.get() + std::size_t(j - lo_[1]) * ext_[0]; }

  // The growth rule (growrule) on rank 1, lower bound 1: entries
  // 1..min(c, n) survive. Returns true when the table was allocated or its
  // extent changed. A table trimmed with margin 0 keeps no spare storage.
  bool grow(int n, int m) {
    int t, c = extent(1);
    if (!growrule(alloc_, c, n, m, t)) {
      if (m == 0) fit();
      return false;
    }
    if (!alloc_) {
      alloc(t);
      return true;
    }
    resize_records(0, t, std::min(c, n));
    return true;
  }
  // The growth rule (growrule2) on rank 2: sizes n by p with margins m and q.
  bool grow2(int n, int p, int m, int q) {
    if (!alloc_) {
      alloc(std::max(n + m, 0), std::max(p + q, 0));
      return true;
    }
    int c = extent(1), d = extent(2);
    if (!growrule2(true, c, d, n, p, m, q)) return false;
    DArr tmp;
    tmp.alloc(std::max(n + m, 0), std::max(p + q, 0));
    int k = std::min(c, n), l = std::min(d, p);
    for (int j = 1; j <= l; ++j)
      for (int i = 1; i <= k; ++i) tmp(i, j) = std::move((*this)(i, j));
    *this = std::move(tmp);
    return true;
  }

 private:
  std::size_t idx(int i, int j) const {
    return std::size_t(i - lo_[0]) + std::size_t(j - lo_[1]) * ext_[0];
  }
  void set(int r, int l1, int h1, int l2, int h2, int l3, int h3) {
    int e1 = std::max(h1 - l1 + 1, 0);
    int e2 = r >= 2 ? std::max(h2 - l2 + 1, 0) : 1;
    int e3 = r >= 3 ? std::max(h3 - l3 + 1, 0) : 1;
    std::size_t n = std::size_t(e1) * e2 * e3;
    std::unique_ptr<T[]> p(n ? new T[n]() : nullptr);
    p_ = std::move(p);
    n_ = cap_ = n;
    rank_ = r;
    alloc_ = true;
    lo_[0] = l1, lo_[1] = l2, lo_[2] = l3;
    ext_[0] = e1, ext_[1] = e2, ext_[2] = e3;
  }

  std::unique_ptr<T[]> p_;
  std::size_t n_ = 0, cap_ = 0;  // entries in use, entries held
  int rank_ = 0;
  bool alloc_ = false;
  int lo_[3] = {1, 1, 1};
  int ext_[3] = {0, 0, 0};
};
