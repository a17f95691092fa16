// Optimal-range overlay: residue removal passes driven by the ensemble RMSD,
// and the residue-pair clustering variant with its grouping routines.
#include "analysis/overlay.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/armsd.h"
#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/outfile.h"
#include "mervol/numutil.h"
#include "model/geometry.h"
#include "model/needs.h"
#include "model/ranges.h"

const char* const olypairFile = "overlay_pairs.txt";

namespace {

Telvadata& T() { return telvadata; }

// Characters of an output line after the indentation of four, and the room
// that the figures after a range text take at most.
constexpr size_t kLineWidth = 400 - 4;
constexpr size_t kFiguresWidth = 80;

bool selected(const Telvadata& d, int a) {
  return a >= d.asel.lbound() && a <= d.asel.ubound() && d.asel(a);
}

// "No structures selected." / "No atoms selected." checks shared by both
// variants; false after an error.
bool ready() {
  const Telvadata& d = T();
  if (d.nsstr == 0) {
    errmsg(nostructures());
    return false;
  }
  bool any = false;
  for (int a = 1; a <= d.na && !any; ++a) any = selected(d, a);
  if (d.na == 0 || !any) {
    errmsg("No atoms selected.");
    return false;
  }
  return true;
}

// Segments follow residue indices; gaps = segments - 1, never below 0.
// flags runs 1..nr+1 with entry nr+1 false.
int gaps(const LArr& flags, int nr) {
  int seg = 0;
  for (int r = 1; r <= nr; ++r)
    if (flags(r) && !flags(r + 1)) ++seg;
  return seg > 1 ? seg - 1 : 0;
}

int count(const LArr& flags, int nr) {
  int n = 0;
  for (int r = 1; r <= nr; ++r) n += flags(r) ? 1 : 0;
  return n;
}

// A range text too long for one output line goes on over further lines,
// broken after a comma and indented under its start; the last line keeps
// room for the figures.
void rangeLine(const std::string& head, const LArr& flags, double rms, int g, int level) {
  const Telvadata& d = T();
  const std::string text = ranges(flags, d.ir, d.nr);
  auto figures = [&] {
    return ": RMSD " + realf(rms, 0, 2) + " A, " + plural(g, "gap") + ", " + plural(count(flags, d.nr), "residue") +
           ".";
  };
  const std::string line = head + text + figures();
  if (fmtstr(line).size() <= kLineWidth) return putlin(level, line);
  clrarg();
  const std::string indent(head.size(), ' ');
  std::string cur = head;
  for (size_t pos = 0; pos < text.size();) {
    const size_t comma = text.find(", ", pos);
    const std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma + 1 - pos);
    if (cur.size() > indent.size()) {
      if (cur.size() + 1 + item.size() > kLineWidth - kFiguresWidth) {
        putlin(level, cur);
        cur = indent;
      } else {
        cur += ' ';
      }
    }
    cur += item;
    pos = comma == std::string::npos ? text.size() : comma + 2;
  }
  putlin(level, cur + figures());
}

// Clears the atoms of residue r in mask; returns how many were set.
int clearResidue(LArr& mask, int r) {
  const Telvadata& d = T();
  int m = 0;
  for (int a = d.ifira(r); a < d.ifira(r + 1); ++a)
    if (mask(a)) {
      mask(a) = false;
      ++m;
    }
  return m;
}

int countResidue(const LArr& mask, int r) {
  const Telvadata& d = T();
  int m = 0;
  for (int a = d.ifira(r); a < d.ifira(r + 1); ++a) m += mask(a) ? 1 : 0;
  return m;
}

// The work copy of asel over 1..na (asel may be shorter than na).
LArr selectionMask() {
  const Telvadata& d = T();
  LArr mask;
  mask.alloc(d.na);
  for (int a = 1; a <= d.na; ++a) mask(a) = selected(d, a);
  return mask;
}

// Scores of one pass (step 3.4): RMSD gain of removing each residue.
std::vector<double> scores(const LArr& sel, LArr& flags, const LArr& keep, double rms, int g,
                           double gap) {
  const Telvadata& d = T();
  std::vector<double> s(size_t(d.nr), 0.0);
  LArr work;
  for (int i = 1; i <= d.nr; ++i) {
    if (!flags(i) || (i <= keep.ubound() && keep(i))) continue;
    work = sel;
    clearResidue(work, i);
    double v = rms - armsd(work, 0);
    flags(i) = false;
    const int g2 = gaps(flags, d.nr);
    flags(i) = true;
    if (g2 > g) v *= gap;
    else if (g2 < g) v = 100.0;
    s[size_t(i - 1)] = v;
  }
  return s;
}

bool kept(const LArr& keep, int r) { return r <= keep.ubound() && r >= keep.lbound() && keep(r); }

// Leaves the selected atoms without coordinates in a selected structure out
// of the mask and says how many: they take no part in a fit, and a residue
// of them alone would stay in every range as if it fitted perfectly.
void unplaced(LArr& mask) {
  const Telvadata& d = T();
  int n = 0;
  for (int a = 1; a <= d.na; ++a) {
    if (!mask(a)) continue;
    bool all = true;
    for (int k = 1; k <= d.nsstr && all; ++k) all = hascoo(a, d.isstr(k));
    if (!all) mask(a) = false, ++n;
  }
  if (n > 0) putlin(2, plural(n, "selected atom") + " without coordinates in a selected structure left out.");
}

// The refusal when too few atoms are left for a fit.
void toofew() {
  if (T().nsstr < 2)
    errmsg("One structure selected: an overlay needs two or more.");
  else
    errmsg("Fewer than 4 selected atoms have coordinates in every selected structure: no range.");
}

void setNsel(const LArr& sel) {
  Telvadata& d = T();
  int n = 0;
  for (int a = 1; a <= d.na; ++a) n += sel(a) ? 1 : 0;
  d.nsel = n;
}

}  // namespace

void ovrlay(const LArr& keep, double gap, double decrease) {
  if (!ready()) return;
  Telvadata& d = T();
  const int nr = d.nr;
  LArr sel = selectionMask();
  unplaced(sel);
  LArr flags;
  flags.alloc(nr + 1);
  int nsel = 0;
  for (int r = 1; r <= nr; ++r) {
    const int m = countResidue(sel, r);
    flags(r) = m > 0;
    nsel += m;
  }
  // Narrowing asel is what the caller sees; it always covers 1..na here.
  auto store = [&] {
    d.asel = sel;
    setNsel(sel);
  };
  double rms = 0.0;
  int g = 0;
  // The pass before: a pass that leaves too few atoms for a fit ends the
  // search with the range it started from.
  LArr lastsel, lastflags;
  for (bool first = true;; first = false) {
    g = gaps(flags, nr);
    rms = armsd(sel, 0);
    if (rms < 0.0 && first) {
      toofew();
      return;
    }
    if (rms < 0.0) {
      sel = lastsel, flags = lastflags;
      g = gaps(flags, nr);
      rms = armsd(sel, 0);
      break;
    }
    lastsel = sel, lastflags = flags;
    rangeLine("Range ", flags, rms, g, 4);
    std::vector<double> s = scores(sel, flags, keep, rms, g, gap);
    std::vector<int> idx;
    rsort(s, idx);
    const int before = nsel;
    const int last = int(std::max(1LL, 19LL * nr / 20));
    for (int k = nr; k >= last; --k) {
      const int r = idx[size_t(k - 1)];
      const int m = countResidue(sel, r);
      if (nsel > 0 && s[size_t(k - 1)] >= m * decrease / nsel) {
        clearResidue(sel, r);
        flags(r) = false;
        nsel -= m;
      }
    }
    for (int i = 1; i <= nr; ++i) {
      if (!flags(i) || kept(keep, i)) continue;
      if ((i == 1 || !flags(i - 1)) && (i == nr || !flags(i + 1))) {
        nsel -= clearResidue(sel, i);
        flags(i) = false;
      }
    }
    if (nsel == before) break;
  }
  store();
  rangeLine("Optimal range ", flags, rms, g, 2);
}

void clustr(const DArr<double>& d, int n, IArr& cl) {
  double dmin = 1.0e10, dmax = 0.0;
  bool any = false;
  for (int i = 1; i < n; ++i)
    for (int j = i + 1; j <= n; ++j) {
      const double v = d(i, j);
      if (v < 0.0) continue;
      any = true;
      dmin = std::min(dmin, v);
      dmax = std::max(dmax, v);
    }
  cl.alloc(std::max(n, 0));
  std::vector<char> joined(size_t(std::max(n, 0)) + 1, 0);
  if (!any) return;
  int counter = 0;
  const double f = std::exp(double(0.05f) * (std::log(dmax) - std::log(dmin)));
  // Equal values, or a smallest value of 0, give no growth: the threshold
  // would never pass dmax, so every pair with a value joins in one step.
  const bool grows = std::isfinite(f) && f > 1.0;
  double b = dmin;
  for (;;) {
    const double t = grows ? b * f : HUGE_VAL;
    for (int i = 1; i < n; ++i)
      for (int j = i + 1; j <= n; ++j) {
        const double v = d(i, j);
        if (v < 0.0 || !(b <= v && (v < t || !grows))) continue;
        const bool ji = joined[size_t(i)] != 0, jj = joined[size_t(j)] != 0;
        if (!ji && !jj) {
          cl(i) = cl(j) = ++counter;
        } else if (!ji) {
          cl(i) = cl(j);
        } else if (!jj) {
          cl(j) = cl(i);
        } else if (cl(i) != cl(j)) {
          const int a = std::min(cl(i), cl(j)), z = std::max(cl(i), cl(j));
          for (int k = 1; k <= n; ++k)
            if (cl(k) == z) cl(k) = a;
        }
        joined[size_t(i)] = joined[size_t(j)] = 1;
      }
    b = t;
    if (!grows || t > dmax) break;
  }
}

void upgma(const DArr<double>& d, int n, IArr& order) {
  order.alloc(std::max(n, 0));
  for (int i = 1; i <= n; ++i) order(i) = i;
  if (n < 2) return;
  DArr<double> dd;
  dd.alloc(2 * n, 2 * n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) dd(i, j) = d(i, j);
  std::vector<int> size(size_t(2 * n) + 1, 1);
  std::vector<int> active;
  for (int i = 1; i <= n; ++i) active.push_back(i);
  // The n-1 merges that leave one node fill the store; a step without any
  // usable distance ends the merging early.
  for (int m = 1; m < n && active.size() > 1; ++m) {
    int ba = -1, bb = -1;
    double best = 1.0e10;
    for (size_t p = 0; p < active.size(); ++p)
      for (size_t q = p + 1; q < active.size(); ++q) {
        const double v = dd(active[p], active[q]);
        if (v >= 0.0 && v < best) best = v, ba = int(p), bb = int(q);
      }
    if (ba < 0) break;
    const int a = active[size_t(ba)], b = active[size_t(bb)], node = n + m;
    size[size_t(node)] = size[size_t(a)] + size[size_t(b)];
    active.erase(active.begin() + bb);
    active.erase(active.begin() + ba);
    for (int k : active) {
      const double v = (dd(a, k) * size[size_t(a)] + dd(b, k) * size[size_t(b)]) / size[size_t(node)];
      dd(node, k) = dd(k, node) = v;
    }
    active.push_back(node);
  }
}

void olyclu(const LArr&, double, double) {
  if (!ready()) return;
  const Telvadata& d = T();
  const int nr = d.nr;
  if (d.nsstr < 2) return toofew();
  LArr sel = selectionMask();
  unplaced(sel);
  DArr<double> pair;
  pair.alloc(std::max(nr, 1), std::max(nr, 1));
  // The file is started anew by the first call of the run and extended by
  // the later ones; each call adds all its lines or none.
  static bool opened = false;
  OutFile file;
  const bool ready = file.open(olypairFile, opened);
  if (!ready) errmsg("Cannot write the pair file " + strq(olypairFile) + ".");
  std::ostringstream out;
  LArr mask;
  mask.alloc(d.na);
  for (int i = 1; i < nr; ++i)
    for (int j = i + 1; j <= nr; ++j) {
      for (int r : {i, j})
        for (int a = d.ifira(r); a < d.ifira(r + 1); ++a) mask(a) = sel(a);
      const double v = armsd(mask, 0);
      for (int r : {i, j})
        for (int a = d.ifira(r); a < d.ifira(r + 1); ++a) mask(a) = false;
      pair(i, j) = pair(j, i) = v;
      out << textio::fmti(i, 5) << textio::fmti(j, 5) << textio::fmtf(v, 10, 2) << '\n';
    }
  if (ready) {
    file.stream() << out.str();
    if (file.commit()) opened = true;
    else errmsg("Cannot write the pair file " + strq(olypairFile) + ".");
  }
  IArr cl;
  clustr(pair, nr, cl);
  LArr flags;
  flags.alloc(nr + 1);
  for (int c = 1; c <= nr; ++c) {
    bool any = false;
    for (int r = 1; r <= nr; ++r) {
      flags(r) = cl(r) == c;
      any = any || flags(r);
    }
    if (!any) continue;
    for (int a = 1; a <= d.na; ++a) mask(a) = sel(a) && flags(d.iar(a));
    const double rms = armsd(mask, 0);
    rangeLine("Optimal range ", flags, rms, gaps(flags, nr), 2);
  }
}
