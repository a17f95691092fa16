// Layered orthogonal range tree over the peaks of a measured spectrum
// (rangetree_class): build, box search and release.
#pragma once
#include <cstdint>
#include <vector>

// One tree over n points of ndim dimensions, held in flat arrays.
//
// A level indexes a set of points in one dimension k: their coordinates k in
// ascending order (splitval) and their peak numbers in the same order. Its
// binary tree is implicit: a node is a position range [lo, hi], lo < hi, with
// key mid = (lo + hi) / 2, left child [lo, mid], right child [mid+1, hi].
// Below the last dimension every inner node has an associated level of
// dimension k+1 over the points of its range (assoc(mid)); every position
// carries the one-point chain of its point over the dimensions k+1..ndim,
// which is the point itself (its peak number), checked coordinate by
// coordinate from the tree's copy of the points. On the last dimension the
// peak numbers are the level's pos array.
struct rangetree {
  struct level {
    std::int64_t off = 0;   // first entry in vals / ids
    std::int64_t koff = -1; // first entry in kids, -1 when there is no assoc
    int n = 0;
    int k = 0;              // dimension of the level
  };
  int ndim = 0;
  int npoints = 0;
  std::vector<double> pts;         // pts[(id - 1) * ndim + d - 1]: coordinate d of peak id
  std::vector<level> levels;       // levels[0] is the root when the tree is built
  std::vector<double> vals;        // splitval of every level
  std::vector<std::int32_t> ids;   // peak numbers in splitval order
  std::vector<std::int32_t> kids;  // per level: assoc(1..n-1) as level indices, -1 empty
};

// A level of a built tree as seen from outside (tests, printouts).
struct rtlevel {
  const rangetree* t = nullptr;
  int idx = -1;  // -1: an empty record
  bool empty() const { return idx < 0; }
  int n() const { return empty() ? 0 : t->levels[idx].n; }
  int dim() const { return t->levels[idx].k; }
  double splitval(int i) const { return t->vals[t->levels[idx].off + i - 1]; }
  // Peak number at position i (pos on the last dimension, else the point of
  // the position's one-point chain).
  int id(int i) const { return t->ids[t->levels[idx].off + i - 1]; }
  bool has_assoc() const { return !empty() && t->levels[idx].koff >= 0; }
  // assoc(m), 1 <= m <= n; entry n and entries of a level without assoc are empty.
  rtlevel assoc(int m) const;
};

namespace rangetree_class {

// Builds the tree over n points: coords[(j - 1) * ndim + d - 1] is coordinate
// d of point j, whose peak number is j. Needs n >= 1.
void build(rangetree& tree, const double* coords, int ndim, int n);
// The root level (empty record when the tree is not built).
rtlevel root(const rangetree& tree);
// Releases everything; the record is empty afterwards.
void del_rangetree(rangetree& tree);
// Bytes held by the tree's arrays.
std::size_t memory(const rangetree& tree);

// Sorts entries left..right of the (key, id) pairs by key ascending: Hoare
// partition around the middle key, so equal keys end in an order fixed by the
// input order alone.
struct keyid {
  double key;
  std::int32_t id;
};
void quicksortrt(keyid* a, int left, int right);

// Box search. box(d, 1) = lo[d - 1], box(d, 2) = hi[d - 1], both inclusive, for
// d = 1..q with q = tree.ndim. The result list follows the caller's layout:
// result[0] is the entry where the next hit goes (2 at the start), hits are
// entries 2..result[0]-1, i.e. result[1..]. The caller sizes it n + 1.
void get_range(const rangetree& tree, const double* lo, const double* hi, std::int32_t* result);

// The split node of [low, high] in a sorted array of n values (1-based):
// split key, left and right end; all three equal p when the search ends in a
// single position p; split 1, left 1, right n for n < 2.
void find_split(const double* splitval, int n, double low, double high, int& split, int& left, int& right);

}  // namespace rangetree_class
