// Multiple-assignment groups of distance restraints, and the group
// comparison that peaks share.
#include "model/restrgroups.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "mervol/messages.h"

void dcopoi(int from) {
  Telvadata& t = telvadata;
  int head = 0;
  for (int i = std::max(from, 1); i <= t.ndco; ++i) {
    if (t.dco(i) != 0.0) {
      // A head holds the size of its group, a member the negative distance back to its head:
      // bounds 5.0, 0, 0, 4.0 give 3, -1, -2, 1.
      t.indco(i) = 1;
      head = i;
    } else if (head == 0) {
      fatmsg("Illegal ambiguous distance restraint.");
    } else {
      ++t.indco(head);
      t.indco(i) = head - i;
    }
  }
}

namespace {

// Ordering the atoms within each pair and then the pairs turns the multiset comparison into plain
// equality: (7,3), (2,9) and (9,2), (3,7) both become (2,9), (3,7).
std::vector<std::pair<int, int>> pairsof(const IArr& atoms, int h, int n) {
  std::vector<std::pair<int, int>> v(n);
  for (int k = 0; k < n; ++k) {
    int a = atoms(1, h + k), b = atoms(2, h + k);
    v[k] = {std::min(a, b), std::max(a, b)};
  }
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace

bool samepairs(const IArr& ptr, const IArr& atoms, int i, int j) {
  int n = ptr(i), m = ptr(j);
  // The sign test drops continuation lines, whose pointers are negative, and keeps pairsof from
  // being asked for a negative size.
  if (std::min(n, m) < 0 || n != m || i == j) return false;
  return pairsof(atoms, i, n) == pairsof(atoms, j, n);
}

bool dcoeq(int i, int j) {
  const Telvadata& t = telvadata;
  return samepairs(t.indco, t.idcoa, i, j);
}

std::vector<std::vector<int>> pairgroups(const IArr& ptr, const IArr& atoms, int nrec,
                                         const std::vector<int>& heads) {
  using Key = std::vector<std::pair<int, int>>;
  std::vector<Key> keys(heads.size());
  for (size_t k = 0; k < heads.size(); ++k) {
    const int h = heads[k];
    // A group size that would run past nrec is cut to the records that exist, and a negative
    // pointer gives an empty key.
    const int n = std::max(0, std::min(ptr(h), nrec - h + 1));
    keys[k] = pairsof(atoms, h, n);
  }
  std::vector<size_t> order(heads.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  // Equal keys end up side by side, and breaking ties by head number leaves each group ascending
  // without a second sort.
  std::sort(order.begin(), order.end(), [&](size_t x, size_t y) {
    return keys[x] != keys[y] ? keys[x] < keys[y] : heads[x] < heads[y];
  });
  std::vector<std::vector<int>> groups;
  for (size_t k = 0; k < order.size(); ++k) {
    if (k == 0 || keys[order[k]] != keys[order[k - 1]]) groups.emplace_back();
    groups.back().push_back(heads[order[k]]);
  }
  std::sort(groups.begin(), groups.end(), [](const auto& x, const auto& y) { return x[0] < y[0]; });
  return groups;
}

std::vector<std::vector<int>> dcogroups(const std::vector<int>& heads) {
  const Telvadata& t = telvadata;
  return pairgroups(t.indco, t.idcoa, t.ndco, heads);
}
