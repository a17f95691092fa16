// Small 1-based fixed and resizable arrays used by the labelling engine, so
// that the index formulas keep their natural 1-based form.
#pragma once
#include <cassert>
#include <cstddef>
#include <vector>

namespace lab {

// Fixed array of N values indexed 1..N.
template <class T, int N>
struct Arr1 {
  T v[N]{};
  T& operator[](int i) { assert(i >= 1 && i <= N); return v[i - 1]; }
  const T& operator[](int i) const { assert(i >= 1 && i <= N); return v[i - 1]; }
  static constexpr int size() { return N; }
  T* data() { return v; }
  const T* data() const { return v; }
  void fill(const T& x) { for (auto& e : v) e = x; }
};

// Fixed matrix R by C indexed (1..R, 1..C), stored row by row.
template <class T, int R, int C>
struct Mat1 {
  T v[R * C]{};
  T& operator()(int i, int j) { assert(i >= 1 && i <= R && j >= 1 && j <= C); return v[(i - 1) * C + (j - 1)]; }
  const T& operator()(int i, int j) const { assert(i >= 1 && i <= R && j >= 1 && j <= C); return v[(i - 1) * C + (j - 1)]; }
  static constexpr int rows() { return R; }
  static constexpr int cols() { return C; }
  void fill(const T& x) { for (auto& e : v) e = x; }
};

// Resizable array indexed 1..size().
template <class T>
struct Vec1 {
  std::vector<T> v;
  T& operator[](int i) { assert(i >= 1 && i <= (int)v.size()); return v[i - 1]; }
  const T& operator[](int i) const { assert(i >= 1 && i <= (int)v.size()); return v[i - 1]; }
  int size() const { return (int)v.size(); }
  bool empty() const { return v.empty(); }
  void assign(int n, const T& x) { v.assign(n < 0 ? 0 : (std::size_t)n, x); }
  void clear() { v.clear(); v.shrink_to_fit(); }
};

// Square integer matrix of run-time extent n, indexed (1..n, 1..n): the
// occurrence matrix is 21 by 21 for the search and 50 by 50 for commands.
struct IMat {
  int n = 0;
  std::vector<int> v;
  IMat() = default;
  explicit IMat(int ext) : n(ext), v((std::size_t)ext * ext, 0) {}
  void resize(int ext) { n = ext; v.assign((std::size_t)ext * ext, 0); }
  int extent() const { return n; }
  int& operator()(int i, int j) { assert(i >= 1 && i <= n && j >= 1 && j <= n); return v[(std::size_t)(i - 1) * n + (j - 1)]; }
  int operator()(int i, int j) const { assert(i >= 1 && i <= n && j >= 1 && j <= n); return v[(std::size_t)(i - 1) * n + (j - 1)]; }
  // Value at (i, j), 0 outside the matrix.
  int at(int i, int j) const { return (i >= 1 && i <= n && j >= 1 && j <= n) ? v[(std::size_t)(i - 1) * n + (j - 1)] : 0; }
  void fill(int x) { for (auto& e : v) e = x; }
};

}  // namespace lab
