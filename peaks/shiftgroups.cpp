// Shift groups of list 1: the presence rule for pseudo-atoms and their
// members, the choice of atoms that receive random-coil values, the collapse
// of degenerate groups and the median of peak positions.
#include <algorithm>
#include <cmath>

#include "model/telvadata.h"
#include "peaks/shiftops.h"

namespace {

// Written by collapse over the entry numbers of members it folds away; being below 1, it reads as
// absent in shiftentries.
constexpr int kDeleted = -999999;

bool bonded(int h, int a) {
  const Telvadata& d = telvadata;
  for (int k = 1; k <= d.nbond(h); ++k)
    if (d.ibond(k, h) == a) return true;
  return false;
}

int bondedprotons(int h) {
  const Telvadata& d = telvadata;
  int n = 0;
  for (int k = 1; k <= d.nbond(h); ++k) n += d.iael(d.ibond(k, h)) == 1;
  return n;
}

// Methyl groups and proton pairs on two carbons (aromatic rings) take their
// value as a pseudo-atom; other groups take values per member.
bool pseudovalue(int q) {
  const Telvadata& d = telvadata;
  int h = d.iah(q);
  if (h < 1) return false;
  if (d.nqa(q) == 3 && bondedprotons(h) == 3) return true;
  // Looking at the first member is enough: in a pair on one carbon it is bonded to h, so the pair
  // takes values per member.
  return d.nqa(q) == 2 && d.iael(h) == 6 && !bonded(h, d.iqa(1, q));
}

}  // namespace

Flags shiftentries() {
  const Telvadata& d = telvadata;
  Flags pres(size_t(d.na) + 1, 0);
  for (int a = 1; a <= d.na; ++a) pres[size_t(a)] = d.iprot(a, 1) >= 1;
  return pres;
}

void presence(Flags& p) {
  const Telvadata& d = telvadata;
  const int na = d.na;
  for (int q = 1; q <= na; ++q)
    if (p[size_t(q)] && d.iael(q) == 0)
      for (int k = 1; k <= d.nqa(q); ++k) p[size_t(d.iqa(k, q))] = 1;
  // Runs after the downward pass, so a pseudo-atom marked here through one member does not cover
  // the siblings: with one proton of a pair present, the other stays absent.
  for (int a = 1; a <= na; ++a) {
    int q = d.iaq(a);
    if (!p[size_t(a)] || q < 1) continue;
    p[size_t(q)] = 1;
    if (d.iaq(q) >= 1) p[size_t(d.iaq(q))] = 1;
  }
  for (int a = 1; a <= na; ++a) {
    int q = d.iaq(a);
    if (p[size_t(a)] || q < 1) continue;
    // The outer pseudo-atom is tested too because q may already have been marked earlier in this
    // loop; its members must still become present when the whole group has no shift.
    int outer = d.iaq(q);
    if (!p[size_t(q)] || (outer >= 1 && !p[size_t(outer)])) p[size_t(a)] = 1;
  }
}

void absentforvalues(Flags& p) {
  const Telvadata& d = telvadata;
  const int na = d.na;
  for (int q = 1; q <= na; ++q) {
    if (d.iael(q) != 0 || p[size_t(q)] || pseudovalue(q)) continue;
    p[size_t(q)] = 1;
    // The atoms a pseudo-atom represents belong to its residue.
    int r = d.iar(q);
    for (int b = d.ifira(r); b < d.ifira(r + 1); ++b)
      if (d.iaq(b) == q) p[size_t(b)] = 0;
  }
  // Order matters in these three loops: all heavy atoms become present, those carrying an absent
  // atom are cleared, and those with an entry of their own are restored.
  for (int a = 1; a <= na; ++a)
    if (d.iael(a) > 1) p[size_t(a)] = 1;
  for (int b = 1; b <= na; ++b)
    if (!p[size_t(b)] && d.iah(b) >= 1) p[size_t(d.iah(b))] = 0;
  for (int a = 1; a <= na; ++a)
    if (d.iael(a) > 1 && d.iprot(a, 1) >= 1) p[size_t(a)] = 1;
}

int collapse(const DArr<bool>& mask, double tol) {
  Telvadata& d = telvadata;
  int groups = 0;
  for (int q = 1; q <= d.na; ++q) {
    const int n = d.nqa(q);
    if (!mask(q) || n < 1) continue;
    bool all = true;
    double sum = 0.0;
    for (int k = 1; k <= n && all; ++k) {
      int m = d.iqa(k, q);
      // A shift above 900 counts as none. The loop then stops with a partial sum, which is never
      // used.
      all = d.iprot(m, 1) >= 1 && d.shift(m, 1) <= 900.0;
      sum += d.shift(m, 1);
    }
    if (!all) continue;
    const double mean = sum / n;
    double lo = 1e30, hi = -1e30;
    bool within = true;
    for (int k = 1; k <= n; ++k) {
      int m = d.iqa(k, q);
      within = within && std::fabs(d.shift(m, 1) - mean) <= tol;
      lo = std::min(lo, d.shift(m, 1) - d.dshift(m, 1));
      hi = std::max(hi, d.shift(m, 1) + d.dshift(m, 1));
    }
    if (!within) continue;
    d.iprot(q, 1) = d.iprot(d.iqa(1, q), 1);
    d.shift(q, 1) = mean;
    // The error spans every member's own error range: shifts 1.20 and 1.24 with errors 0.02 give
    // mean 1.22, range 1.18 to 1.26 and error 0.04.
    d.dshift(q, 1) = std::max(mean - lo, hi - mean);
    // Only now may the members be cleared, since the pseudo-atom takes its entry number from the
    // first one.
    for (int k = 1; k <= n; ++k) {
      int m = d.iqa(k, q);
      d.iprot(m, 1) = kDeleted, d.shift(m, 1) = kNoShift, d.dshift(m, 1) = 0.0;
    }
    ++groups;
  }
  return groups;
}

// The spread is measured from `shift`, not from the median: 1, 2, 3, 8 with shift 2 give median
// 2.5 and spread 6.
void medspread(std::vector<double>& v, double shift, double& median, double& spread) {
  std::sort(v.begin(), v.end());
  const size_t k = v.size();
  median = k % 2 ? v[k / 2] : (v[k / 2 - 1] + v[k / 2]) / 2.0;
  spread = std::max(std::fabs(v.front() - shift), std::fabs(v.back() - shift));
}
