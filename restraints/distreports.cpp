// The reports, corrections and tests of the distance-restraint list: counts
// per residue, network score, duplicate pairs, pseudo-atom corrections,
// random falsification and special steric lower limits.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/numutil.h"
#include "mervol/textutil.h"
#include "model/lookup.h"
#include "model/restrgroups.h"
#include "model/telvadata.h"
#include "restraints/restraints.h"
#include "structure/target.h"

namespace {

int resof(int line, int side) { return telvadata.iar(telvadata.idcoa(side, line)); }

int rangeclass(int line) {
  const int dr = std::abs(resof(line, 1) - resof(line, 2));
  return dr == 0 ? 0 : dr == 1 ? 1 : dr <= 5 ? 2 : 3;
}

// Whether the residues of a line lie in two molecules (`mol` as
// molecule_of_residues gives it): the residues between them, linkers
// among them, say nothing of its range.
bool intermolecular(int line, const std::vector<int>& mol) {
  const int r1 = resof(line, 1), r2 = resof(line, 2);
  if (r1 < 1 || r2 < 1 || size_t(r1) >= mol.size() || size_t(r2) >= mol.size()) return false;
  return mol[size_t(r1)] != mol[size_t(r2)];
}

}  // namespace

void dstat(const DArr<bool>& mask) {
  const Telvadata& d = telvadata;
  // A complex counts its intermolecular lines in a class of their own.
  std::vector<int> mol;
  const int classes = molecule_of_residues(mol) > 1 ? 5 : 4;
  putlin(2, classes == 5 ? "Residue  intra short med long inter" : "Residue  intra short med long");
  int total[5] = {0, 0, 0, 0, 0};
  // Counts of each residue from one pass over the lines: a line counts at
  // both of its residues (once when they are the same), in the total once.
  std::vector<std::array<int, 5>> n(size_t(std::max(d.nr, 0)) + 1, {0, 0, 0, 0, 0});
  for (int i = 1; i <= d.ndco; ++i) {
    if (!mask(i)) continue;
    const int r1 = resof(i, 1), r2 = resof(i, 2);
    const int c = classes == 5 && intermolecular(i, mol) ? 4 : rangeclass(i);
    if (r1 >= 1 && r1 <= d.nr) ++n[size_t(r1)][size_t(c)], ++total[c];
    if (r2 != r1 && r2 >= 1 && r2 <= d.nr) ++n[size_t(r2)][size_t(c)];
  }
  // Counts of a large list may fill their columns; addcol keeps them apart.
  auto counts = [classes](std::string line, const int* c) {
    for (int k = 0; k < classes; ++k) textio::addcol(line, textio::fmtiw(c[k], 5));
    return line;
  };
  for (int r = 1; r <= d.nr; ++r) {
    const std::string head = textio::fmta(textutil::rtrim(d.rnam(r)), 5) + textio::fmtiw(d.ir(r), 3);
    putlin(4, strp(counts(head, n[size_t(r)].data())));
  }
  putlin(4, classes == 5 ? "----------------------------------" : "----------------------------");
  putlin(2, strp(counts("Total   ", total)));
}

void dcheck(const DArr<bool>& mask) {
  const Telvadata& d = telvadata;
  // Lines counted by their residue pair and by their atom pair: a score sums
  // the lines of the nine neighbouring residue pairs, less those of its own
  // atom pair. The terms 1, 1/2 and 1/4 add up exactly in any order.
  std::map<std::pair<int, int>, int> byres, byatoms;
  auto sorted = [&](int i, int& a1, int& a2, int& rlo, int& rhi) {
    a1 = d.idcoa(1, i), a2 = d.idcoa(2, i);
    sorta(a1, a2);
    rlo = std::min(d.iar(a1), d.iar(a2)), rhi = std::max(d.iar(a1), d.iar(a2));
  };
  for (int j = 1; j <= d.ndco; ++j) {
    int b1, b2, slo, shi;
    sorted(j, b1, b2, slo, shi);
    ++byres[{slo, shi}], ++byatoms[{b1, b2}];
  }
  auto count = [](const std::map<std::pair<int, int>, int>& m, int x, int y) {
    const auto it = m.find({x, y});
    return it == m.end() ? 0 : it->second;
  };
  // Only medium- and long-range lines are scored, and intermolecular ones
  // (however close their residues stand in the sequence): without one the
  // report says so, with no heading over nothing.
  std::vector<int> mol;
  const bool complex = molecule_of_residues(mol) > 1;
  std::vector<int> scored;
  for (int i = 1; i <= d.ndco; ++i) {
    if (!mask(i)) continue;
    int a1, a2, rlo, rhi;
    sorted(i, a1, a2, rlo, rhi);
    if (rhi - rlo > 2 || (complex && intermolecular(i, mol))) scored.push_back(i);
  }
  if (scored.empty()) {
    putlin(2, complex ? "No medium- or long-range or intermolecular distance restraints selected."
                      : "No medium- or long-range distance restraints selected.");
    return;
  }
  putlin(2, "Distance restraint                     Score");
  for (int i : scored) {
    int a1, a2, rlo, rhi;
    sorted(i, a1, a2, rlo, rhi);
    double score = 0.0;
    for (int dlo = -1; dlo <= 1; ++dlo)
      for (int dhi = -1; dhi <= 1; ++dhi)
        score += count(byres, rlo + dlo, rhi + dhi) *
                 double(1.0f / float((std::abs(dlo) + 1) * (std::abs(dhi) + 1)));
    score -= count(byatoms, a1, a2);
    // The further lines of an ambiguous restraint hold no bound (0): the
    // kind is that of the restraint's first line.
    const int head = d.indco(i) < 0 ? i + d.indco(i) : i;
    const bool upper = d.dco(head >= 1 ? head : i) > 0.0;
    putlin(2, strn(upper ? "Upper" : "Lower", -5) + " " + strp(adescr(a1)) + " - " +
                  strp(adescr(a2)) + realf(score, 7, 2));
  }
}

void dcompare(const DArr<bool>& mask) {
  const Telvadata& d = telvadata;
  int hist[21] = {};
  std::vector<int> heads;
  for (int i = 1; i <= d.ndco; ++i)
    if (mask(i) && d.indco(i) > 0) heads.push_back(i);
  // Each head meets the later heads of its group, in line order.
  const std::vector<std::vector<int>> groups = dcogroups(heads);
  std::vector<std::pair<int, int>> at(size_t(d.ndco) + 1, {-1, 0});  // group, position
  for (size_t g = 0; g < groups.size(); ++g)
    for (size_t k = 0; k < groups[g].size(); ++k) at[size_t(groups[g][k])] = {int(g), int(k)};
  const bool listed = inflev() >= 4;
  for (int i : heads) {
    const std::vector<int>& g = groups[size_t(at[size_t(i)].first)];
    for (size_t k = size_t(at[size_t(i)].second) + 1; k < g.size(); ++k) {
      const int j = g[k];
      if (listed) {
        int a1 = d.idcoa(1, i), a2 = d.idcoa(2, i);
        sorta(a1, a2);
        putlin(4, strn(adescr(a1), 14) + " - " + strn(adescr(a2), 14) + realf(d.dco(i), 7, 2) +
                      realf(d.dco(j), 7, 2) + " # " + intp(i) + " " + intp(j));
      }
      // The magnitude of the bound keeps pairs of lower limits in the histogram.
      const double b = std::fabs(d.dco(i));
      const double x = b > 0.0 ? 20.0 * std::fabs(d.dco(i) - d.dco(j)) / b : 20.0;
      ++hist[x >= 20.0 ? 20 : int(x)];
    }
  }
  putlin(2, "----------------------------");
  putlin(2, "Differences in distance bounds:@/");
  putlin(2, "  %%   Number of restraints");
  for (int k = 0; k <= 20; ++k) putlin(2, intn(5 * k, 3) + intn(hist[k], 8));
}

void dcorrect(const DArr<bool>& mask) {
  Telvadata& d = telvadata;
  int n = 0;
  for (int i = 1; i <= d.ndco; ++i) {
    if (!mask(i) || d.dco(i) <= 0.0) continue;
    const double corr = d.pacorr(d.idcoa(1, i)) + d.pacorr(d.idcoa(2, i));
    d.dco(i) += corr;
    if (corr > 0.0001) ++n;
  }
  putlin(2, "Pseudo atom corrections added to " + plural(n, "upper limit") + ".");
}

void dfalsify(const DArr<bool>& mask, double fraction, double shiftdev, int resshift) {
  Telvadata& d = telvadata;
  std::vector<int> lines;
  for (int i = 1; i <= d.ndco; ++i)
    if (mask(i)) lines.push_back(i);
  const int m = int(lines.size());
  const int nf = nintclamp(m * fraction, 0, m);
  // Without a shift list every shift counts as missing.
  auto shiftof = [&](int a) { return d.npkl >= 1 && d.shift.allocated() ? d.shift(a, 1) : kNoShift; };
  int seed = 1;
  for (int k = 0; k < nf && m > 0; ++k) {
    const int line = lines[size_t(std::lround((m - 1) * ran1(seed)))];
    const int s = 1 + int(std::lround(ran1(seed)));
    const int x = d.idcoa(s, line), y = d.idcoa(3 - s, line);
    const long lo = std::max(1L, long(d.iar(x)) - resshift), hi = std::min(long(d.nr), long(d.iar(x)) + resshift);
    std::vector<int> cand;
    for (int a = d.ifira(int(lo)); a < d.ifira(int(hi) + 1); ++a)
      if (a != x && a != y && d.iael(a) < 2 && std::fabs(shiftof(a) - shiftof(x)) <= shiftdev) cand.push_back(a);
    const int c = int(cand.size());
    if (c > 0) d.idcoa(s, line) = cand[size_t(std::lround((c - 1) * ran1(seed)))];
  }
  putlin(2, intp(nf) + " assignments falsified.");
}

void dvdw(const DArr<bool>& first, const DArr<bool>& second, double limit, double increment, int lo, int hi) {
  Telvadata& d = telvadata;
  const long n = d.navdw;
  int count = 0;
  for (long i = 1; i < n; ++i) {
    const int ai = d.iavdw(int(i));
    if (!first(ai)) continue;
    const long rlo = long(d.iar(ai)) + lo, rhi = long(d.iar(ai)) + hi;
    if (rlo > d.nr || rhi < 1 || rlo > rhi) continue;
    // The list is ordered by residue: only positions of residues rlo..rhi.
    const long jlo = std::max(i + 1, long(d.ifirav(int(std::max(rlo, 1L)))));
    const long jhi = d.ifirav(int(std::min(rhi, long(d.nr))) + 1) - 1;
    for (long j = jlo; j <= jhi; ++j) {
      const int aj = d.iavdw(int(j));
      if (!second(aj) || d.iar(aj) < rlo || d.iar(aj) > rhi) continue;
      const double v = d.vdwlol.get(int(i), int(j));
      d.vdwlol.set(int(i), int(j), limit >= 0.0 ? limit : v + increment);
      ++count;
    }
  }
  setsvw();
  setlev();
  putlin(2, plural(count, "steric lower limit") + " set.");
}
