// Pair orders for the schedule builders: conflict counts and sorts, grouping
// by end type, colouring and clique partition of the pair-conflict graph,
// regrouping by class size and the full enumeration of flag patterns.
#include <algorithm>
#include <vector>

#include "labelling/labutil.h"
#include "labelling/plainline.h"
#include "labelling/uniquepairs_search.h"
#include "model/telvadata.h"

namespace uniquepairs {

namespace {

constexpr int kColourDim = 50;

std::string resname(int t) {
  if (t >= 1 && t <= telvadata.naa) return telvadata.aanam(t);
  return "";
}

// Grows an order-like array so that entries 1..n exist.
void ensure(order_t& a, int n) {
  // Grows but never shrinks; new entries are 0, and existing ones keep their values.
  if (a.size() < n) a.v.resize(n, 0);
}

struct colourmatrix {
  std::vector<int> m = std::vector<int>(kColourDim * kColourDim, 0);
  // An index outside the matrix yields a dummy cell that is zeroed on each such access, so the
  // read gives 0 (no colour) and a write is lost.
  int& at(int f, int e) {
    static int dump = 0;
    if (f < 1 || f > kColourDim || e < 1 || e > kColourDim) return dump = 0;
    return m[(f - 1) * kColourDim + (e - 1)];
  }
};

// Colours the pairs of the order greedily: each takes the smallest colour
// from 1 up that no earlier adjacent pair holds.
void colour_greedy(const selection& pairs, const order_t& order, const occmat& uniqs,
                   order_t& colours, int t) {
  colourmatrix cm;
  int n = pairs.count;
  if (n < 1) return;
  // Order entries are used as pair numbers unchecked, so they must lie in 1..pairs.count. Colours
  // are stored under the pair number, not the position in the order.
  int p1 = order[1];
  cm.at(pairs.front[p1], pairs.end[p1]) = 1;
  colours[p1] = 1;
  if (n < 2) return;
  std::vector<char> used(n + 2, 0);
  for (int k = 2; k <= n; ++k) {
    int p = order[k];
    std::fill(used.begin(), used.end(), 0);
    for (int j = 1; j <= k - 1; ++j) {
      int q = order[j];
      if (isadjacent(uniqs, pairs.front[p], pairs.end[p], pairs.front[q], pairs.end[q], t)) {
        int c = cm.at(pairs.front[q], pairs.end[q]);
        if (c >= 1 && c <= n + 1) used[c] = 1;
      }
    }
    int c = 1;
    while (c <= n && used[c]) ++c;
    cm.at(pairs.front[p], pairs.end[p]) = c;
    colours[p] = c;
  }
}

}  // namespace

// Each type pair that occurs more than once counts as one conflict, however often it occurs: a
// count of 2 at (3,5) adds one to conflicts[3], frontc[3] and endc[5].
void getconflictsperaminoacid(const occmat& uniqs, int ntypes, typearr& conflicts, typearr* frontc,
                              typearr* endc) {
  conflicts.fill(0);
  if (frontc) frontc->fill(0);
  if (endc) endc->fill(0);
  int n = std::min(ntypes, kTypes);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      if (uniqs.at(i, j) > 1) {
        ++conflicts[i];
        if (frontc) ++(*frontc)[i];
        if (endc) ++(*endc)[j];
      }
}

// The separate front and end counts are used when both are given; otherwise both types of a pair
// read the common table. Keys are laid out by pair number, not by what order holds on entry. Types
// outside the table add 0.
void sortpairsbyconflicts(const selection& pairs, order_t& order, const typearr& conflicts,
                          bool ascending, const typearr* frontc, const typearr* endc) {
  int n = pairs.count;
  if (n < 1) return;
  ensure(order, n);
  auto get = [](const typearr& a, int t) { return (t >= 1 && t <= kTypes) ? a[t] : 0; };
  std::vector<int> key(n);
  for (int i = 1; i <= n; ++i) {
    int f = pairs.front[i], e = pairs.end[i];
    key[i - 1] = (frontc && endc) ? get(*frontc, f) + get(*endc, e)
                                  : get(conflicts, f) + get(conflicts, e);
  }
  lab_utils::sortthispls(&order[1], key.data(), n, ascending);
}

// Lists the pairs by end type in the sequence of types, keeping pair order within a type. Pairs
// whose end type is not listed are left out, and a type listed twice appends its pairs twice,
// hence the growth inside the loop.
void shuffleaminoacids(const selection& pairs, const int* types, int ntypes, order_t& order) {
  int pos = 1;
  ensure(order, pairs.count);
  for (int k = 0; k < ntypes; ++k)
    for (int i = 1; i <= pairs.count; ++i)
      if (pairs.end[i] == types[k]) {
        ensure(order, pos);
        order[pos++] = i;
      }
}

// Two pairs in one sample also label their crossed combinations: for (1,2) and (3,4) these are
// (3,2) and (1,4). They conflict when either occurs more than t times; t = 0 makes a single
// occurrence enough.
bool isadjacent(const occmat& uniqs, int front1, int end1, int front2, int end2, int t) {
  return uniqs.at(front2, end1) > t || uniqs.at(front1, end2) > t;
}

void vertex_color_greedy(const selection& pairs, const order_t& order, const occmat& uniqs,
                         order_t& colours, int t) {
  ensure(colours, pairs.count);
  colour_greedy(pairs, order, uniqs, colours, t);
}

// Colours at threshold 0, then rewrites order so that colour classes alternate. With pairs 1, 2, 3
// in one class and 4 in another, the order becomes 1, 4, 2, 3. Colours stay indexed by pair
// number.
void vertex_color_suggest(const selection& pairs, order_t& order, order_t& colours,
                          const occmat& uniqs) {
  int n = pairs.count;
  ensure(colours, std::max(kOrderMax, n));
  ensure(order, n);
  for (int i = 1; i <= std::max(kOrderMax, n); ++i) colours[i] = 0;
  if (n < 1) return;
  colour_greedy(pairs, order, uniqs, colours, 0);
  // Classes by size, largest first, then one pair of each class per sweep.
  std::vector<int> size(n, 0), pos(n);
  for (int c = 1; c <= n; ++c) pos[c - 1] = c;
  for (int i = 1; i <= n; ++i) {
    int c = colours[i];
    if (c >= 1 && c <= n) ++size[c - 1];
  }
  lab_utils::sortthispls(pos.data(), size.data(), n, false);
  std::vector<int> neworder;
  std::vector<char> placed(n + 1, 0);
  neworder.reserve(n);
  while ((int)neworder.size() < n) {
    std::size_t before = neworder.size();
    for (int k = 0; k < n && (int)neworder.size() < n; ++k) {
      int cls = pos[k];
      for (int i = 1; i <= n; ++i) {
        int p = order[i];
        if (p >= 1 && p <= n && !placed[p] && colours[p] == cls) {
          placed[p] = 1;
          neworder.push_back(p);
          break;
        }
      }
    }
    if (neworder.size() == before) break;  // order entries outside 1..n
  }
  for (int i = 1; i <= (int)neworder.size(); ++i) order[i] = neworder[i - 1];
}

// Splits the pairs into groups whose members all conflict with one another, built greedily, so the
// number of groups need not be minimal. On return order[k] is a pair and cliques[k] the group of
// that pair: cliques goes by position, unlike the colours above.
void findcliques(const occmat& uniqs, const selection& pairs, int t, order_t& cliques,
                 order_t& order) {
  int n = pairs.count;
  for (int i = 1; i <= n; ++i)
    plain::Line().s(resname(pairs.front[i])).s(resname(pairs.end[i])).put();
  if (n < 1) return;
  ensure(cliques, n);
  ensure(order, n);
  auto adj = [&](int i, int j) {
    return isadjacent(uniqs, pairs.front[i], pairs.end[i], pairs.front[j], pairs.end[j], t);
  };
  std::vector<int> clq(n + 1, 0), conf(n), idx(n);
  std::vector<char> cand(n + 1, 0);
  int c = 0;
  for (;;) {
    ++c;
    bool all = true;
    for (int i = 1; i <= n; ++i)
      if (clq[i] <= 0) all = false;
    if (all) break;
    // Each round starts with all unassigned pairs as candidates and places at least one, so the
    // outer loop ends.
    for (int i = 1; i <= n; ++i) cand[i] = clq[i] == 0;
    for (;;) {
      bool any = false;
      for (int i = 1; i <= n; ++i) any = any || cand[i];
      if (!any) break;
      for (int i = 1; i <= n; ++i) {
        conf[i - 1] = 0;
        if (!cand[i]) continue;
        for (int j = 1; j <= n; ++j)
          if (adj(i, j)) ++conf[i - 1];
      }
      // The sort permutes idx along with the counts, so it must be reset to 1..n before each sort.
      for (int i = 1; i <= n; ++i) idx[i - 1] = i;
      lab_utils::sortthispls(idx.data(), conf.data(), n, false);
      int p = 0;
      // Pairs that are no longer candidates have count 0 and can tie with a candidate without
      // conflicts, so the first sorted entry may not be usable.
      for (int k = 0; k < n && p == 0; ++k)
        if (cand[idx[k]]) p = idx[k];
      clq[p] = c;
      cand[p] = 0;
      // Dropping the pairs that do not conflict with p keeps the group a clique as it grows.
      for (int i = 1; i <= n; ++i)
        if (cand[i] && !adj(p, i)) cand[i] = 0;
    }
  }
  std::vector<int> keys(clq.begin() + 1, clq.end());
  for (int i = 1; i <= n; ++i) idx[i - 1] = i;
  lab_utils::sortthispls(idx.data(), keys.data(), n, true);
  for (int k = 1; k <= n; ++k) {
    int p = idx[k - 1];
    plain::Line().i(p).i(keys[k - 1]).s(resname(pairs.front[p])).s(resname(pairs.end[p])).put();
  }
  for (int k = 1; k <= n; ++k) {
    order[k] = idx[k - 1];
    cliques[k] = keys[k - 1];
  }
}

// Prints one line per pattern of flags k to 39, which is 2^(40-k) lines: 4 from k = 38, but 2^39
// from k = 1. The last flag keeps the caller's value. The array is passed by value, so a branch
// cannot disturb its caller; k must be in 1..40.
void recursive_enumeration(std::array<bool, 40> flags, int k) {
  if (k == 40) {
    plain::Line l;
    for (bool f : flags) l.l(f);
    l.put();
    return;
  }
  flags[k - 1] = true;
  recursive_enumeration(flags, k + 1);
  flags[k - 1] = false;
  recursive_enumeration(flags, k + 1);
}

}  // namespace uniquepairs

namespace lab_utils {

// Regroups the positions so that the largest class comes first, moving order and classes together;
// class numbers are kept. Classes 1, 1, 2, 2, 2 become 2, 2, 2, 1, 1 with sizes 3, 3, 3, 2, 2.
// Here classes goes by position, as findcliques returns it.
void sort_by_kardinality(uniquepairs::order_t& classes, uniquepairs::order_t& order, int n,
                         uniquepairs::order_t& sizes) {
  if (n < 1) return;
  std::vector<int> size(n + 1, 0), pos(n + 1, 0);
  for (int c = 1; c <= n; ++c) pos[c] = c;
  for (int j = 1; j <= n; ++j)
    if (classes[j] >= 1 && classes[j] <= n) ++size[classes[j]];
  // Both loops run over the full range; with this comparison the exchanges leave the sizes in
  // descending order, and pos follows them.
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      if (size[j] < size[i]) {
        std::swap(size[i], size[j]);
        std::swap(pos[i], pos[j]);
      }
  for (int i = 1; i <= sizes.size(); ++i) sizes[i] = 0;
  if (sizes.size() < n) sizes.v.resize(n, 0);
  std::vector<int> neworder, newclass, newsize;
  for (int k = 1; k <= n; ++k) {
    int c = pos[k];
    for (int j = 1; j <= n; ++j)
      if (classes[j] == c) {
        neworder.push_back(order[j]);
        newclass.push_back(c);
        newsize.push_back(size[k]);
      }
  }
  for (int i = 1; i <= (int)neworder.size(); ++i) {
    order[i] = neworder[i - 1];
    classes[i] = newclass[i - 1];
    sizes[i] = newsize[i - 1];
  }
}

}  // namespace lab_utils
