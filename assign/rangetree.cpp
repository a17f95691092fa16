// Layered range tree: build from a point matrix, box search, release.
#include "assign/rangetree.h"

#include <map>
#include <tuple>
#include <utility>

rtlevel rtlevel::assoc(int m) const {
  const rangetree::level& L = t->levels[idx];
  if (L.koff < 0 || m < 1 || m >= L.n) return {t, -1};
  return {t, t->kids[L.koff + m - 1]};
}

namespace rangetree_class {

void quicksortrt(keyid* a, int left, int right) {
  // The two parts of a partition are disjoint, so recursing into the smaller
  // one and looping on the larger gives the order of sorting them one after
  // the other, with a stack depth of at most log2 n.
  while (left < right) {
    int i = left, j = right;
    const double pivot = a[(left + right) / 2 - 1].key;
    do {
      while (a[i - 1].key < pivot) ++i;
      while (pivot < a[j - 1].key) --j;
      if (i <= j) {
        std::swap(a[i - 1], a[j - 1]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (j - left < right - i) {
      if (left < j) quicksortrt(a, left, j);
      left = i;
    } else {
      if (i < right) quicksortrt(a, i, right);
      right = j;
    }
  }
}

namespace {

// Exact sizes of a tree, so that the flat arrays are allocated once: they
// depend only on the point count and the number of dimensions.
struct Sizes {
  std::int64_t entries = 0, levels = 0, kids = 0;
  Sizes& operator+=(const Sizes& o) {
    entries += o.entries, levels += o.levels, kids += o.kids;
    return *this;
  }
};

class Counter {
 public:
  // A level over n points with d dimensions still to index.
  Sizes level(int d, int n) {
    auto key = std::make_pair(d, n);
    if (auto f = lev_.find(key); f != lev_.end()) return f->second;
    Sizes s{n, 1, 0};
    if (d > 1 && n >= 2) {
      s.kids += n - 1;
      s += inner(d - 1, n);
    }
    return lev_[key] = s;
  }

 private:
  // Sum over the inner nodes of a range of n positions of the level over the
  // node's points with d dimensions. Children have ceil(n/2) and floor(n/2).
  Sizes inner(int d, int n) {
    if (n < 2) return {};
    auto key = std::make_pair(d, n);
    if (auto f = in_.find(key); f != in_.end()) return f->second;
    Sizes s = level(d, n);
    s += inner(d, (n + 1) / 2);
    s += inner(d, n / 2);
    return in_[key] = s;
  }
  std::map<std::pair<int, int>, Sizes> lev_, in_;
};

int init_knot(rangetree& t, std::vector<keyid>& a, int k);

// Fills the associated levels of the inner node [lo, hi] and of every inner
// node below it: the associated tree first, then the left and right subtree.
void build_assoc(rangetree& t, int idx, int lo, int hi) {
  const int mid = (lo + hi) / 2;
  const rangetree::level L = t.levels[idx];
  int child;
  {
    std::vector<keyid> c(hi - lo + 1);
    for (int j = lo; j <= hi; ++j) {
      const std::int32_t id = t.ids[L.off + j - 1];
      c[j - lo] = {t.pts[std::size_t(id - 1) * t.ndim + L.k], id};
    }
    child = init_knot(t, c, L.k + 1);
  }
  t.kids[L.koff + mid - 1] = child;
  if (lo < mid) build_assoc(t, idx, lo, mid);
  if (hi > mid + 1) build_assoc(t, idx, mid + 1, hi);
}

// Builds a level of dimension k over the pairs (key = coordinate k), which
// it sorts in place; returns the level's index.
int init_knot(rangetree& t, std::vector<keyid>& a, int k) {
  const int n = int(a.size());
  quicksortrt(a.data(), 1, n);
  const int idx = int(t.levels.size());
  t.levels.push_back({std::int64_t(t.vals.size()), -1, n, k});
  for (const keyid& e : a) {
    t.vals.push_back(e.key);
    t.ids.push_back(e.id);
  }
  if (k == t.ndim || n == 1) return idx;
  t.levels[idx].koff = std::int64_t(t.kids.size());
  t.kids.resize(t.kids.size() + std::size_t(n - 1), -1);
  build_assoc(t, idx, 1, n);
  return idx;
}

// The search of one level with the box, appending to the result list.
struct Search {
  const rangetree& t;
  const double* lo;
  const double* hi;
  std::int32_t* res;

  void append(std::int32_t id) { res[res[0]++ - 1] = id; }

  void position(const rangetree::level& L, int p) {
    const double v = t.vals[L.off + p - 1];
    if (!(lo[L.k - 1] <= v && v <= hi[L.k - 1])) return;
    const std::int32_t id = t.ids[L.off + p - 1];
    // The one-point chain of the position: the point's further coordinates.
    const double* c = &t.pts[std::size_t(id - 1) * t.ndim];
    for (int d = L.k + 1; d <= t.ndim; ++d)
      if (!(lo[d - 1] <= c[d - 1] && c[d - 1] <= hi[d - 1])) return;
    append(id);
  }

  void node(const rangetree::level& L, int a, int b) {
    if (L.k < t.ndim) {
      run(t.kids[L.koff + (a + b) / 2 - 1]);
    } else {
      for (int p = a; p <= b; ++p) append(t.ids[L.off + p - 1]);
    }
  }

  void either(const rangetree::level& L, int a, int b) {
    if (a == b) position(L, a);
    else node(L, a, b);
  }

  void run(int idx) {
    const rangetree::level& L = t.levels[idx];
    const double low = lo[L.k - 1], high = hi[L.k - 1];
    const double* sv = &t.vals[L.off];
    int m, l, r;
    find_split(sv, L.n, low, high, m, l, r);
    if (l == r) {
      position(L, l);
      return;
    }
    if (sv[l - 1] >= low && sv[r - 1] <= high) {
      node(L, l, r);
      return;
    }
    int a = l, b = m;
    while (a < b) {
      const int c = (a + b) / 2;
      if (sv[c - 1] < low) {
        a = c + 1;
      } else {
        either(L, c + 1, b);
        b = c;
      }
    }
    position(L, a);
    a = m + 1, b = r;
    while (a < b) {
      const int c = (a + b) / 2;
      if (sv[c - 1] > high) {
        b = c;
      } else {
        either(L, a, c);
        a = c + 1;
      }
    }
    position(L, a);
  }
};

}  // namespace

void find_split(const double* splitval, int n, double low, double high, int& split, int& left, int& right) {
  int l = 1, r = n;
  if (n < 2) {
    split = 1, left = 1, right = n;
    return;
  }
  while (l < r) {
    const int m = (l + r) / 2;
    if (splitval[m - 1] < low) {
      l = m + 1;
    } else if (splitval[m - 1] > high) {
      r = m;
    } else {
      split = m, left = l, right = r;
      return;
    }
  }
  split = left = right = l;
}

void build(rangetree& tree, const double* coords, int ndim, int n) {
  del_rangetree(tree);
  tree.ndim = ndim;
  tree.npoints = n;
  if (n < 1) return;
  tree.pts.assign(coords, coords + std::size_t(ndim) * n);
  const Sizes s = Counter().level(ndim, n);
  tree.levels.reserve(std::size_t(s.levels));
  tree.vals.reserve(std::size_t(s.entries));
  tree.ids.reserve(std::size_t(s.entries));
  tree.kids.reserve(std::size_t(s.kids));
  std::vector<keyid> a(n);
  for (int j = 1; j <= n; ++j) a[j - 1] = {coords[std::size_t(j - 1) * ndim], j};
  init_knot(tree, a, 1);
}

rtlevel root(const rangetree& tree) { return {&tree, tree.levels.empty() ? -1 : 0}; }

void del_rangetree(rangetree& tree) { tree = rangetree{}; }

std::size_t memory(const rangetree& t) {
  return t.pts.capacity() * sizeof(double) + t.levels.capacity() * sizeof(rangetree::level) +
         t.vals.capacity() * sizeof(double) + t.ids.capacity() * sizeof(std::int32_t) +
         t.kids.capacity() * sizeof(std::int32_t);
}

void get_range(const rangetree& tree, const double* lo, const double* hi, std::int32_t* result) {
  if (tree.levels.empty()) return;
  Search{tree, lo, hi, result}.run(0);
}

}  // namespace rangetree_class
