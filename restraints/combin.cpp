// Pairwise combination of distance restraints into ambiguous ones
// (`combin`) and the removal of redundant restraints (`modmul`).
#include <algorithm>
#include <cmath>
#include <vector>

#include "mervol/messages.h"
#include "mervol/numutil.h"
#include "model/drange.h"
#include "model/restrgroups.h"
#include "model/telvadata.h"
#include "restraints/restraints.h"

namespace {

// The exponent is rounded to single precision before it is widened. Replacing it by a double -1/6
// would change the combined bounds in their last digits.
const double kSixth = double(-1.0f / 6.0f);

// The sort key of candidate restraint i.
double levelkey(int i) {
  // The smallest residue separation of the restraint's lines ranks first, and beyond 8 it is
  // rounded down to a multiple of 4. The mean residue number over nr, at most 1, orders restraints
  // of equal separation. Residues 10 and 23 of 100 have separation 13, taken as 12, and give 99988
  // + 33/200 = 99988.165.
  const Telvadata& d = telvadata;
  const int n = d.indco(i);
  int s = 1 << 30;
  long sum = 0;
  for (int k = 0; k < n; ++k) {
    const int r1 = d.iar(d.idcoa(1, i + k)), r2 = d.iar(d.idcoa(2, i + k));
    s = std::min(s, std::abs(r1 - r2));
    sum += r1 + r2;
  }
  if (s > 8) s -= s % 4;
  return (100000 - s) + double(float(sum) / float(2LL * n * d.nr));
}

// Works in two passes: the first sums the supports per residue pair in a full nr by nr table, the
// second gives each candidate the table sums of all its lines. Only the first three lines of a
// restraint feed the table. The keys come back in the order of cand.
std::vector<double> residuekeys(const std::vector<int>& cand) {
  const Telvadata& d = telvadata;
  std::vector<double> tab(size_t(d.nr) * d.nr, 0.0);
  auto at = [&](int r1, int r2) -> double& { return tab[size_t(r1 - 1) + size_t(r2 - 1) * d.nr]; };
  for (int i : cand)
    for (int k = 0; k < std::min(3, d.indco(i)); ++k) {
      const int r1 = d.iar(d.idcoa(1, i + k)), r2 = d.iar(d.idcoa(2, i + k));
      at(r1, r2) += d.supdco(i + k);
      // Both halves of the table are filled, so the order of the two residues does not matter on
      // reading. The test keeps a pair within one residue from being added twice.
      if (r1 != r2) at(r2, r1) += d.supdco(i + k);
    }
  std::vector<double> key;
  for (int i : cand) {
    double s = 0.0;
    for (int k = 0; k < d.indco(i); ++k) s += at(d.iar(d.idcoa(1, i + k)), d.iar(d.idcoa(2, i + k)));
    key.push_back(s);
  }
  return key;
}

// Appends the lines of restraints p and q as one new restraint.
void combine(int p, int q, int distance, double weightkeep) {
  Telvadata& d = telvadata;
  const int np = d.indco(p), nq = d.indco(q), first = d.ndco + 1;
  const double b = combound(distance, d.dco(p), d.dco(q));
  alodco(d.ndco + np + nq, 1000);
  for (int k = 0; k < np; ++k) copdco(p + k, ++d.ndco);
  for (int k = 0; k < nq; ++k) copdco(q + k, ++d.ndco);
  double w = 0.0;
  for (int t = first; t <= d.ndco; ++t) {
    d.idcpk(t) = d.idcpk(q);
    // Only the first line carries the bound; the 0 on the others marks them as further assignments
    // of the same restraint.
    d.dco(t) = t == first ? b : 0.0;
    w = t == first ? d.weidco(t) : std::max(w, d.weidco(t));
  }
  // combin has already multiplied the originals by weightkeep, and the copies took the scaled
  // weights. Dividing restores them: a weight of 1 with factor 0.5 was stored as 0.5 and becomes 1
  // again.
  if (weightkeep > 0.0) w /= weightkeep;
  if (std::fabs(w - 1.0) < double(0.001f)) w = 1.0;
  for (int t = first; t <= d.ndco; ++t) d.weidco(t) = w;
}

}  // namespace

// Two bounds of 4.0 give 4.0 for the maximum (3), 4.0 for the averaged sum (2) and about 3.56 for
// the plain sum of inverse sixth powers.
double combound(int distance, double dp, double dq) {
  if (distance == 3) return std::max(dp, dq);
  double s = std::pow(dp, -6.0) + std::pow(dq, -6.0);
  if (distance == 2) s /= 2.0;
  return std::pow(s, kSixth);
}

// Pairs high ranks with low ones. For combination 2 and m = 3 the pairs are 1-6, 2-5 and 3-4.
// Otherwise each j takes one member from each quarter of 4m restraints: m = 2 and j = 1 give 1-3,
// 1-6, 1-8 and 3-6. With equal the first pair becomes 3-8, so that each of the four is used
// exactly twice.
int combpairs(int combination, bool equal, int j, int m, int first[4], int second[4]) {
  if (combination == 2) {
    first[0] = j, second[0] = 2 * m + 1 - j;
    return 1;
  }
  const int a = j, b = m + j, c = 3 * m + 1 - j, dd = 4 * m + 1 - j;
  const int f[4] = {equal ? b : a, a, a, b}, s[4] = {equal ? dd : b, c, dd, c};
  for (int k = 0; k < 4; ++k) first[k] = f[k], second[k] = s[k];
  return 4;
}

// On the original lines mask ends up meaning "drop": it is cleared for the restraints that stay,
// and the closing loop copies everything else forward.
void combin(DArr<bool>& mask, int distance, int combination, int sort, bool equal, double suplow,
            double suphigh, double weightkeep) {
  Telvadata& d = telvadata;
  const int entry = d.ndco;
  std::vector<int> cand;
  for (int i = 1; i <= d.ndco; ++i)
    if (d.indco(i) > 0 && mask(i) && d.qfdco(i) <= 1.0) cand.push_back(i);
  std::vector<double> key;
  if (sort == 3) {
    key = residuekeys(cand);
  } else {
    for (int i : cand) key.push_back(sort == 1 ? levelkey(i) : d.supdco(i));
  }
  // The keys are negated around the sort so that the highest comes first, then restored for the
  // comparison with the support limits.
  for (double& k : key) k = -k;
  std::vector<int> idx;
  rsort(key, idx);
  for (double& k : key) k = -k;
  int unchanged = 0, deleted = 0;
  std::vector<int> list;
  for (size_t k = 0; k < key.size(); ++k) {
    const int i = cand[idx[k] - 1];
    if (key[k] < suplow) {
      ++deleted;
    } else if (key[k] >= suphigh) {
      mask(i) = false;
      ++unchanged;
    } else {
      list.push_back(i);
    }
  }
  // With a positive weightkeep the originals stay beside their combinations at a scaled weight.
  // This must come before combine, which divides the factor out again.
  if (weightkeep > 0.0)
    for (int i : list) {
      mask(i) = false;
      for (int k = 0; k < d.indco(i); ++k) d.weidco(i + k) *= weightkeep;
    }
  // Only whole groups can be combined. The surplus is taken from the front, where the keys are
  // highest: 10 restraints in groups of 4 leave the first 2 unchanged and give m = 2.
  const int g = combination == 1 ? 4 : 2, rest = int(list.size()) % g;
  for (int k = 0; k < rest; ++k) mask(list[k]) = false;
  unchanged += rest;
  const std::vector<int> lp(list.begin() + rest, list.end());
  const int m = int(lp.size()) / g;
  for (int j = 1; j <= m; ++j) {
    int f[4], s[4];
    const int np = combpairs(combination, equal, j, m, f, s);
    for (int k = 0; k < np; ++k) combine(lp[f[k] - 1], lp[s[k] - 1], distance, weightkeep);
  }
  // combine sets the bounds of the new lines only, so the line counts are rebuilt before the loop
  // below relies on them.
  if (d.ndco > 0) dcopoi();
  int n = 0;
  for (int i = 1; i <= d.ndco; ++i) {
    if (d.indco(i) <= 0 || (i <= entry && mask(i))) continue;
    for (int k = 0; k < d.indco(i); ++k) copdco(i + k, ++n);
  }
  d.ndco = n;
  alodco(n, 0);
  if (n > 0) dcopoi();
  putlin(2, plural(int(cand.size()), "restraint") + ": " + intp(unchanged) + " unchanged, " +
                intp(int(lp.size())) + " combined, " + intp(deleted) + " deleted.");
}

namespace {

// True when both atoms lie in one unit or one atom lies on the axis of the other's unit; turning
// about that axis cannot change their distance.
bool fixedline(int a, int b) {
  const Telvadata& d = telvadata;
  const int ua = d.iaunit(a), ub = d.iaunit(b);
  return ua == ub || a == d.ida(2, ub) || a == d.ida(3, ub) || b == d.ida(2, ua) || b == d.ida(3, ua);
}

// One line whose distance range already satisfies the bound is enough. An upper limit of 6.0 is
// met by a range of 2.0 to 5.5, and a lower limit of 2.0, stored as -2.0, by a range that starts
// at 2.5.
bool neverviolated(int h) {
  const Telvadata& d = telvadata;
  const double b = d.dco(h);
  for (int k = 0; k < d.indco(h); ++k) {
    double lo, hi;
    prange(d.idcoa(1, h + k), d.idcoa(2, h + k), lo, hi);
    if ((b >= 0.0 && b >= hi) || (b < 0.0 && lo >= -b)) return true;
  }
  return false;
}

}  // namespace

void modmul() {
  Telvadata& d = telvadata;
  int before = 0;
  for (int i = 1; i <= d.ndco; ++i) before += d.indco(i) > 0;
  // Duplicates meet only within their group of equal restraints. Taken in
  // line order, a group keeps at most one upper and one lower limit alive, so
  // each restraint meets only the one earlier survivor of its kind, as in a
  // comparison with every earlier restraint.
  std::vector<int> heads;
  for (int i = 1; i <= d.ndco; ++i)
    if (d.indco(i) > 0) heads.push_back(i);
  for (const std::vector<int>& g : dcogroups(heads)) {
    int alive[2] = {0, 0};  // upper, lower limit
    for (int i : g) {
      if (!(d.dco(i) != 0.0) || std::isnan(d.dco(i))) continue;
      // A reference, so that the assignments below update the survivor of this kind for the rest
      // of the group.
      int& j = alive[d.dco(i) > 0.0 ? 0 : 1];
      if (j == 0) {
        // The smaller stored value survives, which is the tighter limit for both kinds: 4.0 beats
        // 5.0, and a lower limit of 3.0, stored as -3.0, beats -2.0. Of two equal ones the later
        // stays. A count of 0 marks the loser for the loops below.
        j = i;
      } else if (d.dco(i) > d.dco(j)) {
        d.indco(i) = 0;
      } else {
        d.indco(j) = 0;
        j = i;
      }
    }
  }
  for (int i = 1; i <= d.ndco; ++i) {
    if (d.indco(i) <= 0) continue;
    bool drop = false;
    for (int k = 0; k < d.indco(i) && !drop; ++k) drop = fixedline(d.idcoa(1, i + k), d.idcoa(2, i + k));
    if (drop || neverviolated(i)) d.indco(i) = 0;
  }
  // Whole restraints move forward. n never passes the line being read, so no unread line is
  // overwritten.
  int n = 0, left = 0;
  for (int i = 1; i <= d.ndco; ++i) {
    if (d.indco(i) <= 0) continue;
    ++left;
    const int m = d.indco(i);
    for (int k = 0; k < m; ++k) copdco(i + k, ++n);
  }
  d.ndco = n;
  putlin(2, plural(before - left, "distance restraint") + " deleted.");
}
