// Minimum-distance matching of measured to noisy shift pairs, the kernel of
// the shift-pair convergence test; depends on nothing else of the program.
#pragma once
#include <cstddef>
#include <vector>

// Minimum-distance matching of n measured to n noisy shift pairs: greedy
// (smallest distance first, ties to the lowest measured and then noisy
// index), then at most 5 passes of pair exchanges and one pass of three-way
// rotations, each test on the partners as they stand.
class PairMatch {
 public:
  // Distances d(i, j) between measured pair i and noisy pair j, 0-based,
  // row-major n x n.
  void match(const std::vector<float>& d, int n);
  // m[i]: the noisy pair matched to measured pair i (0-based).
  const std::vector<int>& partners() const { return m_; }

 private:
  void greedy();
  void exchanges();
  void rotations();
  void rotate(int i, int j, int k, int a, int b, int c);
  float dist(int i, int j) const { return d_[std::size_t(i) * n_ + j]; }

  const float* d_ = nullptr;
  int n_ = 0;
  std::vector<int> m_;
  std::vector<float> dt_;   // transposed distances: dt_[j*n+i] = d(i, j)
  std::vector<float> p_;    // p_[r*n+k] = d(r, m(k))
  std::vector<float> dm_;   // dm_[k] = d(k, m(k))
  float maxdm_ = 0.0f;      // the largest of dm_
  std::vector<float> rmin_, cmin_;  // row and column minima of d
  std::vector<float> rowmin_;
  std::vector<int> rowarg_;
  std::vector<char> freei_, freej_;
};
