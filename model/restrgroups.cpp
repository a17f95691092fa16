// Multiple-assignment groups of distance restraints, and the group
// comparison that peaks share.
#include "model/restrgroups.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "mervol/messages.h"

void dcopoi() {
  Telvadata& t = telvadata;
  int head = 0;
  for (int i = 1; i <= t.ndco; ++i) {
    if (t.dco(i) != 0.0) {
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
  if (std::min(n, m) < 0 || n != m || i == j) return false;
  return pairsof(atoms, i, n) == pairsof(atoms, j, n);
}

bool dcoeq(int i, int j) {
  const Telvadata& t = telvadata;
  return samepairs(t.indco, t.idcoa, i, j);
}
