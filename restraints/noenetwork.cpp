// Network anchoring of the NOE assignment: fixed peaks as evidence, duplicate
// classes, the graph of short distances and possibilities, the support search
// and the iterated probabilities; prob2, supinf and supstr.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/numutil.h"
#include "mervol/textutil.h"
#include "restraints/assnoework.h"
#include "restraints/noeassign.h"

// Estimates how far the rest of the NOE network backs each possible assignment of a peak, and
// prints the strongest supports as short strings. network() runs the steps in order: fixed entries
// are appended, duplicates classed, graph tables built from short distances and possibility lines,
// supports searched once, and probabilities iterated over those stored supports. Work carries the
// state from step to step, so a table must be filled before the next step reads it. The supdata
// ranking is separate: iterate() empties it for a line, fills it through supinf() and turns it
// into text with supstr(). Atoms, lines, entries and supports count from 1, and slot 0 of their
// tables is padding or a zero start.
Supdata supdata;

double prob2(double a, double b, double d) {
  // This test comes before the one on d, so two zero radii with a zero limit give 1. Past both
  // tests a + b > d > 0 holds, hence hi is positive and may divide.
  if (a + b <= d) return 1.0;
  if (!(d > 0.0)) return 0.0;
  const double hi = std::max(a, b), lo = std::min(a, b);
  // Within hi - lo of a point of the smaller sphere lies a ball wholly inside
  // the larger one: the chance is that ball's share of it. This holds for a
  // point at the centre (lo = 0) and for a limit far beyond the other edge
  // (an edge of a peak without upper limit, 1e10), where the closed form
  // below holds no more.
  if (d <= hi - lo) return std::pow(d / hi, 3);
  // Against a much larger sphere the closed form cancels to noise; the chance
  // then runs from ((hi - lo) / hi)^3 to 1 across the narrow band of d.
  if (lo < 1e-3 * hi) {
    // The value rises linearly from p0 at d = hi - lo to 1 at d = hi + lo; halfway, at d = hi, it
    // is (p0 + 1) / 2. lo cannot be zero here, since that case has returned above.
    const double p0 = std::pow((hi - lo) / hi, 3);
    return std::clamp(p0 + (1.0 - p0) * (d - (hi - lo)) / (2.0 * lo), 0.0, 1.0);
  }
  // For a = b = d = 1 the numerator is 15 and the divisor 32, which gives 0.469. For a = 2, b = 1,
  // d = 1 it gives 32 / 256 = 0.125, the same as (d / hi)^3, so the branches join without a jump.
  const double a2 = a * a, b2 = b * b, amb = a - b;
  const double num = (a2 + 4.0 * a * b + b2) * amb * amb * amb * amb +
                     d * d * (-9.0 * (a2 - b2) * (a2 - b2) +
                              d * (16.0 * (a2 * a + b2 * b) + d * (d * d - 9.0 * (a2 + b2))));
  return std::clamp(num / (32.0 * a2 * a * b2 * b), 0.0, 1.0);
}

// Inserts a support into a ranking of at most four, ordered by falling value. Two zero identifiers
// empty the ranking instead, which has to happen before the first support of each new line.
void supinf(int i1, int i2, double p) {
  Supdata& s = supdata;
  if (i1 == 0 && i2 == 0) {
    s.nsup = 0, s.msup = 0;
    return;
  }
  if (p < double(0.01f)) return;
  int k = s.msup + 1;
  // The comparison is strict, so a support equal to a stored one goes behind it.
  for (int j = 1; j <= s.msup; ++j)
    if (s.psup[j] < p) {
      k = j;
      break;
    }
  // nsup counts each support that passes the cut, even one too weak to be kept; msup is the number
  // held. With 0.9, 0.5, 0.4, 0.2 stored, a new 0.6 takes place 2 and 0.2 drops out, while a new
  // 0.1 only raises nsup.
  ++s.nsup;
  s.msup = std::min(s.nsup, 4);
  if (k > s.msup) return;
  for (int j = s.msup; j > k; --j) s.psup[j] = s.psup[j - 1], s.isup[1][j] = s.isup[1][j - 1], s.isup[2][j] = s.isup[2][j - 1];
  s.psup[k] = p, s.isup[1][k] = i1, s.isup[2][k] = i2;
}

namespace {

// Text of a support identifier: a peak number, or a distance in hundredths
// of an Angstrom with negative sign.
std::string idtext(int i) {
  // The identifier -350 stands for 3.5 A.
  std::string s = i > 0 ? textio::fmti(i, 8) : textio::fmtf(double(float(-i) * 0.01f), 8, 1);
  lefstr(s);
  return textutil::rtrim(s);
}

}  // namespace

// Writes the ranking into a text of exactly len characters. A pair of identifiers is joined by
// '/', and '~' leads an identifier that has no first partner; peaks 12 and 34 with value 0.57 give
// an item that begins 12/34=57.
void supstr(std::string& text, int len) {
  const Supdata& s = supdata;
  std::string out;
  if (s.nsup > 0) {
    int m = s.msup + 1;
    for (int k = 1; k <= s.msup; ++k) {
      const int i1 = s.isup[1][k], i2 = s.isup[2][k];
      std::string item = i1 != 0 ? idtext(i1) : "";
      if (i2 != 0) {
        item += i1 != 0 ? '/' : '~';
        item += idtext(i2);
      }
      std::string v = textio::fmti(std::lround(100.0 * s.psup[k]), 4);
      lefstr(v);
      item += "=" + v;
      item = item.substr(0, 20);
      // Besides the item, room is kept for the ", " before it and, while further supports follow,
      // 8 characters for the closing "...(n)", which suffices for a count of up to three digits.
      if (int(out.size() + item.size()) + (k >= 2 ? 2 : 0) + (k < s.nsup ? 8 : 0) > len) {
        m = k;
        break;
      }
      if (k >= 2) out += ", ";
      out += item;
    }
    if (m < s.nsup) out += "...(" + std::to_string(s.nsup) + ")";
  }
  out.resize(std::size_t(std::max(len, 0)), ' ');
  text = out;
}

namespace noework {

namespace {

// kEdgeProb gates twice: a possibility line must exceed it to enter the graph, and a support's
// weight times the probabilities of its lines must exceed it to be stored. kSure ends the search
// of a line early, and kChange is the smallest step that counts as a change.
const double kEdgeProb = double(0.05f), kSure = double(0.99f), kChange = double(0.01f);

// Step 1: unselected peaks whose lines all name two different atoms become
// fixed entries with probability 1.
void fixedentries(Work& w) {
  Telvadata& t = telvadata;
  // Entries 1 to nselpk stay the selected peaks and the fixed ones follow. Loops up to nselpk
  // change probabilities, while loops up to nentry also read the fixed evidence.
  w.nentry = w.nselpk;
  for (int p = 1; p <= t.npeaks; ++p) {
    if (t.inpk(p) <= 0 || t.psel(p)) continue;
    bool all = true;
    for (int l = p; l <= p + t.inpk(p) - 1 && all; ++l)
      all = t.ipa(1, l) >= 1 && t.ipa(2, l) >= 1 && t.ipa(1, l) != t.ipa(2, l);
    if (!all) continue;
    ++w.nentry;
    // These vectors are indexed by entry number, so they must arrive with nselpk + 1 elements for
    // the appended values to land at nentry.
    w.ipsel.push_back(p), w.npass.push_back(t.inpk(p)), w.pdiag.push_back(false);
    w.jpsel[std::size_t(p)] = w.nentry;
    for (int l = p; l <= p + t.inpk(p) - 1; ++l) w.prob[std::size_t(l)] = 1.0;
  }
}

// Per-atom table built from (atom, payload) entries sorted by atom with
// isort; ptr(a) = last entry of atom a, ptr(0) = 0.
void bytable(std::vector<int>& atom, std::vector<int>& payload, std::vector<int>& ptr) {
  const int na = telvadata.na, n = int(atom.size());
  if (n > 0) isort(atom.data(), payload.data(), n, true);
  ptr.assign(std::size_t(na + 1), 0);
  // Later entries overwrite earlier ones, leaving the last position of each atom. The running
  // maximum then gives an atom without entries the end of its predecessor, so its range ptr(a-1)+1
  // to ptr(a) is empty. Atoms 1, 1, 3 with na = 4 give ptr = 0, 2, 2, 3, 3.
  for (int i = 1; i <= n; ++i) ptr[std::size_t(atom[std::size_t(i - 1)])] = i;
  for (int a = 1; a <= na; ++a) ptr[std::size_t(a)] = std::max(ptr[std::size_t(a)], ptr[std::size_t(a - 1)]);
}

// Two tables by atom, each read through its pointer array. nbptr, nbatm and nbdis hold near atoms
// with distances; edptr, ipaza, jpaz and edlen hold half-edges with other end, identifier and
// length. A negative identifier is the number of a short distance, a positive one a possibility
// line.
struct Graph {
  std::vector<int> nbptr, nbatm;
  std::vector<double> nbdis;
  std::vector<int> edptr, ipaza, jpaz;
  std::vector<double> edlen;
  std::vector<int> lcls;  // class of a possibility line, 0 for other lines
};

// Step 3: atoms within 3.5 A according to the short distances.
void nearby(const Work& w, Graph& g) {
  std::vector<int> atom, idx;
  int npair = 0;
  for (int k = 1; k <= w.nsho; ++k) {
    if (!(w.dsho(k) <= 3.5)) continue;
    ++npair;
    // Each pair is entered under both of its atoms, so that it can be found from either end.
    atom.push_back(w.iasho(1, k)), idx.push_back(k);
    atom.push_back(w.iasho(2, k)), idx.push_back(k);
  }
  bytable(atom, idx, g.nbptr);
  g.nbatm.assign(atom.size() + 1, 0);
  g.nbdis.assign(atom.size() + 1, 0.0);
  for (std::size_t i = 0; i < atom.size(); ++i) {
    int k = idx[i], a = atom[i];
    g.nbatm[i + 1] = w.iasho(1, k) == a ? w.iasho(2, k) : w.iasho(1, k);
    g.nbdis[i + 1] = w.dsho(k);
  }
  putlin(4, "Nearby atoms: " + intp(npair));
}

// Guards the lookups in ipp and iasym. The size test has to precede the element reads, because
// iamol may be empty.
bool molpair(int a, int b) {
  const Telvadata& t = telvadata;
  return t.nmol >= 1 && t.iamol.size() > 0 && t.iamol(a) > 0 && t.iamol(b) > 0;
}

// Step 4: half-edges of short distances and possibility lines, by atom and
// identifier, each turned to its other end with its length.
void edges(const Work& w, Graph& g) {
  Telvadata& t = telvadata;
  std::vector<int> atom, id;
  // Pass 1 enters each edge under its first atom and pass 2 under its second, so both passes must
  // select the same edges.
  for (int pass = 1; pass <= 2; ++pass) {
    for (int k = 1; k <= w.nsho; ++k) atom.push_back(w.iasho(pass, k)), id.push_back(-k);
    for (int k = 1; k <= w.nentry; ++k) {
      if (w.pdiag[std::size_t(k)]) continue;
      const int p0 = w.ipsel[std::size_t(k)];
      for (int l = p0; l <= p0 + w.npass[std::size_t(k)] - 1; ++l) {
        if (!(w.prob[std::size_t(l)] > kEdgeProb)) continue;
        const int a = t.ipa(1, l), b = t.ipa(2, l);
        // A line is left out if a short distance between its atoms is already tighter than its
        // limit, for example 2.9 A against 5.0 A: the distance edge covers it. The residue test
        // avoids the map lookup for pairs further apart than maxsho.
        if (!ambig(w, a) && !ambig(w, b) && std::abs(t.iar(a) - t.iar(b)) <= w.maxsho) {
          auto it = w.shortmap.find(pairkey(a, b));
          if (it != w.shortmap.end() && it->second < t.pupl(l)) continue;
        }
        atom.push_back(t.ipa(pass, l)), id.push_back(l);
        if (!molpair(a, b)) continue;
        // The line is also entered for the other molecule pairs of the same class. If (1,1) and
        // (2,2) share a class, a line within molecule 1 yields an edge within molecule 2 under the
        // same identifier.
        const int ma = t.iamol(a), mb = t.iamol(b), cls = t.ipp(ma, mb);
        for (int m1 = 1; m1 <= t.nmol; ++m1)
          for (int m2 = 1; m2 <= t.nmol; ++m2) {
            if ((m1 == ma && m2 == mb) || t.ipp(m1, m2) != cls) continue;
            // A copy needs both atoms' equivalents (none between molecules of
            // different size).
            if (t.iasym(a, m1) < 1 || t.iasym(b, m2) < 1) continue;
            atom.push_back(pass == 1 ? t.iasym(a, m1) : t.iasym(b, m2)), id.push_back(l);
          }
      }
    }
  }
  putlin(4, "Edges: " + intp(int(atom.size())));
  bytable(atom, id, g.edptr);
  const int n = int(atom.size());
  // Sorting the identifiers alone is enough, as the atom is constant within each range. Negative
  // identifiers thereby come first, and Search relies on this to skip all short distances of an
  // atom at once.
  for (int a = 1; a <= t.na; ++a)
    std::sort(id.begin() + g.edptr[std::size_t(a - 1)], id.begin() + g.edptr[std::size_t(a)]);
  g.ipaza.assign(std::size_t(n + 1), 0);
  g.jpaz.assign(std::size_t(n + 1), 0);
  g.edlen.assign(std::size_t(n + 1), 0.0);
  for (int e = 1; e <= n; ++e) {
    const int a = atom[std::size_t(e - 1)], i = id[std::size_t(e - 1)];
    int other = 0;
    double len = 0;
    if (i < 0) {
      other = w.iasho(1, -i) == a ? w.iasho(2, -i) : w.iasho(1, -i);
      len = w.dsho(-i);
    } else {
      const int x = t.ipa(1, i), y = t.ipa(2, i);
      len = t.pupl(i);
      if (x == a) {
        other = y;
      } else if (y == a) {
        other = x;
      } else {
        // The atom is neither end of the line, so the half-edge belongs to a symmetry copy. The
        // scan repeats the conditions under which copies were entered above; the two loops must
        // stay in step, or no other end is found and the message below is raised.
        const int mx = t.iamol(x), my = t.iamol(y), cls = t.ipp(mx, my);
        for (int m1 = 1; m1 <= t.nmol && other == 0; ++m1)
          for (int m2 = 1; m2 <= t.nmol && other == 0; ++m2) {
            if ((m1 == mx && m2 == my) || t.ipp(m1, m2) != cls) continue;
            if (t.iasym(x, m1) < 1 || t.iasym(y, m2) < 1) continue;
            if (t.iasym(x, m1) == a) other = t.iasym(y, m2);
            else if (t.iasym(y, m2) == a) other = t.iasym(x, m1);
          }
        if (other == 0) fatmsg("Path search messed up.");
      }
    }
    g.ipaza[std::size_t(e)] = other, g.jpaz[std::size_t(e)] = i, g.edlen[std::size_t(e)] = len;
  }
}

// Half-edges of one atom grouped by their other end, in table order; reset
// after use so that each build costs only the atom's own half-edges.
struct Buckets {
  // Linked lists over half-edge numbers: head and tail by atom, next by half-edge, with 0 as the
  // end mark.
  std::vector<int> head, tail, next;
  std::vector<int> touched;
  void init(int na, int ne) {
    head.assign(std::size_t(na + 1), 0), tail.assign(std::size_t(na + 1), 0), next.assign(std::size_t(ne + 1), 0);
  }
  void add(int atom, int e) {
    next[std::size_t(e)] = 0;
    if (head[std::size_t(atom)] == 0) {
      head[std::size_t(atom)] = e;
      touched.push_back(atom);
    } else {
      next[std::size_t(tail[std::size_t(atom)])] = e;
    }
    tail[std::size_t(atom)] = e;
  }
  // Resetting the heads is enough. Old values in tail and next do no harm, because add() writes
  // both before they are read again.
  void clear() {
    for (int a : touched) head[std::size_t(a)] = 0;
    touched.clear();
  }
};

// Holds the work space for searching one line after another. line() appends to the four parallel
// vectors s1, s2, sw and se, and the caller must clear them before each call.
struct Search {
  const Work& w;
  const Graph& g;
  Buckets bb, bc;
  std::vector<int> linefrom;  // per atom: first half-edge of a possibility line
  // supports of the current line, appended
  std::vector<int> s1, s2, se;
  std::vector<double> sw;

  Search(const Work& w0, const Graph& g0) : w(w0), g(g0) {
    const int na = telvadata.na, ne = int(g.jpaz.size()) - 1;
    bb.init(na, ne), bc.init(na, ne);
    linefrom.assign(std::size_t(na + 1), 0);
    for (int a = 1; a <= na; ++a) {
      int e = g.edptr[std::size_t(a - 1)] + 1;
      while (e <= g.edptr[std::size_t(a)] && g.jpaz[std::size_t(e)] < 0) ++e;
      // An atom without possibility lines gets a start just past its range, which makes the loop
      // over them empty.
      linefrom[std::size_t(a)] = e;
    }
  }
  // Short distances share class -1, which never equals the positive class of a peak, so the class
  // tests in line() exclude peaks only.
  int cls(int i) const { return i < 0 ? -1 : g.lcls[std::size_t(i)]; }
  double pr(int i) const { return i > 0 ? w.prob[std::size_t(i)] : 1.0; }
  // The key groups supports that rest on the same evidence: 0 for direct ones, the common atom for
  // two-edge paths, and the negative head line for paths through near atoms. Only the best support
  // of each key counts in iterate().
  void record(int i1, int i2, double wt, int key) {
    s1.push_back(i1), s2.push_back(i2), sw.push_back(wt), se.push_back(key);
  }
  void line(int p, int l, double u, int c0);
};

// Collects the supports of line l of peak p, whose limit is u and whose duplicate class is c0.
// Edges of class c0 are refused throughout, so that a peak cannot support itself, directly or
// through a duplicate.
void Search::line(int p, int l, double u, int c0) {
  Telvadata& t = telvadata;
  const Options& o = w.o;
  const int a = t.ipa(1, l), b = t.ipa(2, l);
  const bool fa = ambig(w, a), fb = ambig(w, b), amb = fa || fb;
  const bool agree = o.align > 0.0;
  // For an ambiguous end the weight becomes the chance that at least one of two equal, independent
  // tries succeeds: 0.5 turns into 0.75.
  auto widen = [&](double x) { return amb ? 1.0 - (1.0 - x) * (1.0 - x) : x; };
  const int ea0 = g.edptr[std::size_t(a - 1)] + 1, ea1 = g.edptr[std::size_t(a)];
  // Direct supports.
  for (int e = ea0; e <= ea1; ++e) {
    if (g.ipaza[std::size_t(e)] != b) continue;
    const int i = g.jpaz[std::size_t(e)];
    if (i < 0 ? amb : cls(i) == c0) continue;
    const double len = g.edlen[std::size_t(e)];
    // An edge longer than the limit counts with the ratio of the sphere volumes: u = 4 and a
    // length of 5 give 0.512.
    double wt = len <= u ? 1.0 : std::pow(u / len, 3);
    if (i > 0 && agree) {
      const int h = headline(i);
      // A line whose first atom is not a is compared with its two dimensions exchanged.
      if (t.ipa(1, i) == a)
        wt *= pagree(h, p, 1, 1, a, o.align) * pagree(h, p, 2, 2, b, o.align);
      else
        wt *= pagree(h, p, 2, 1, a, o.align) * pagree(h, p, 1, 2, b, o.align);
    }
    wt = widen(wt);
    if (wt * pr(i) > kEdgeProb) {
      record(i, 0, wt, 0);
      // A short distance that surely holds settles the line.
      if (i < 0 && wt > kSure) return;
    }
  }
  // Two-edge paths through a common atom c.
  if (o.pathlen > 1) {
    // Grouping the half-edges of b by their other end lets each edge from a to c find its
    // continuations from c to b without a scan of the whole range.
    for (int e = g.edptr[std::size_t(b - 1)] + 1; e <= g.edptr[std::size_t(b)]; ++e) bb.add(g.ipaza[std::size_t(e)], e);
    for (int e1 = ea0; e1 <= ea1; ++e1) {
      const int c = g.ipaza[std::size_t(e1)], i1 = g.jpaz[std::size_t(e1)];
      if (c == b) continue;
      if (i1 < 0 ? fa : cls(i1) == c0) continue;
      const int c1 = cls(i1);
      const double d1 = g.edlen[std::size_t(e1)];
      for (int e2 = bb.head[std::size_t(c)]; e2 != 0; e2 = bb.next[std::size_t(e2)]) {
        const int i2 = g.jpaz[std::size_t(e2)];
        if (i2 < 0) {
          // Two short distances in a row are no support: at least one possibility line has to take
          // part.
          if (i1 < 0 || fb) continue;
        } else if (cls(i2) == c0 || cls(i2) == c1) {
          continue;
        }
        double wt = prob2(d1, g.edlen[std::size_t(e2)], u);
        if (agree) {
          int k1 = 0, k2 = 0, h1 = 0, h2 = 0;
          if (i1 > 0) {
            h1 = headline(i1);
            // k1 and k2 record the dimension in which each line holds the common atom c, which
            // lets the last comparison test whether the two supporting peaks agree there too.
            if (t.ipa(1, i1) == a) wt *= pagree(h1, p, 1, 1, a, o.align), k1 = 2;
            else wt *= pagree(h1, p, 2, 1, a, o.align), k1 = 1;
          }
          if (i2 > 0) {
            h2 = headline(i2);
            if (t.ipa(2, i2) == b) wt *= pagree(h2, p, 2, 2, b, o.align), k2 = 1;
            else wt *= pagree(h2, p, 1, 2, b, o.align), k2 = 2;
          }
          if (i1 > 0 && i2 > 0) wt *= pagree(h1, h2, k1, k2, c, o.align);
        }
        wt = widen(wt);
        if (wt * pr(i1) * pr(i2) > kEdgeProb) record(i1, i2, wt, c);
      }
    }
    bb.clear();
  }
  // Paths through atoms near a and near b.
  if (o.pathlen > 2 && !amb) {
    const int nb0 = g.nbptr[std::size_t(b - 1)] + 1, nb1 = g.nbptr[std::size_t(b)];
    for (int x = g.nbptr[std::size_t(a - 1)] + 1; x <= g.nbptr[std::size_t(a)]; ++x) {
      const int c = g.nbatm[std::size_t(x)];
      const double dc = g.nbdis[std::size_t(x)];
      // Starting at linefrom passes over the short distances, so the middle edge from c to d is a
      // possibility line.
      for (int e = linefrom[std::size_t(c)]; e <= g.edptr[std::size_t(c)]; ++e)
        if (cls(g.jpaz[std::size_t(e)]) != c0) bc.add(g.ipaza[std::size_t(e)], e);
      if (!bc.touched.empty())
        for (int y = nb0; y <= nb1; ++y) {
          const int d = g.nbatm[std::size_t(y)];
          for (int e = bc.head[std::size_t(d)]; e != 0; e = bc.next[std::size_t(e)]) {
            const int i = g.jpaz[std::size_t(e)];
            // The two short legs are added up and treated as one sphere radius: legs of 2.5 and
            // 3.0 A enter as 5.5 A. All routes through the same peak share one key and so count
            // once.
            const double wt = prob2(dc + g.nbdis[std::size_t(y)], g.edlen[std::size_t(e)], u);
            if (wt * pr(i) > kEdgeProb) record(0, i, wt, -headline(i));
          }
        }
      bc.clear();
    }
  }
}

// Step 5: supports of every accepted line of the selected non-diagonal peaks.
void supports(Work& w, Graph& g, const IArr& idup) {
  Telvadata& t = telvadata;
  g.lcls.assign(std::size_t(t.npeaks + 1), 0);
  for (int k = 1; k <= w.nentry; ++k) {
    const int p0 = w.ipsel[std::size_t(k)];
    for (int l = p0; l <= p0 + w.npass[std::size_t(k)] - 1; ++l) g.lcls[std::size_t(l)] = idup(k);
  }
  // The zero call rebuilds the tolerance table that pagree() needs before it can compare peaks.
  pagree(0, 0, 0, 0, 0, w.o.align);
  w.supptr.assign(std::size_t(t.npeaks + 1), 0);
  w.ipaz1.assign(1, 0), w.ipaz2.assign(1, 0), w.ppaz.assign(1, 0.0), w.ipaze.assign(1, -1);
  w.nsupp = 0;
  Search s(w, g);
  std::vector<int> key, idx;
  for (int k = 1; k <= w.nselpk; ++k) {
    if (w.pdiag[std::size_t(k)]) continue;
    const int p = w.ipsel[std::size_t(k)], c0 = idup(k);
    const double u = t.pupl(p);
    for (int l = p; l <= p + w.npass[std::size_t(k)] - 1; ++l) {
      s.s1.clear(), s.s2.clear(), s.sw.clear(), s.se.clear();
      s.line(p, l, u, c0);
      const int n = int(s.se.size());
      // The order comes from a sorted copy of the keys, so equal keys become neighbours, as
      // iterate() requires. idx counts from 1, hence the - 1 below.
      key = s.se;
      if (n > 1) isort(key, idx);
      else idx.assign(std::size_t(n), 1);
      for (int j = 0; j < n; ++j) {
        const std::size_t o = std::size_t(idx[std::size_t(j)] - 1);
        w.ipaz1.push_back(s.s1[o]), w.ipaz2.push_back(s.s2[o]), w.ppaz.push_back(s.sw[o]), w.ipaze.push_back(s.se[o]);
      }
      w.nsupp += n;
      w.supptr[std::size_t(l)] = w.nsupp;
    }
  }
  // A line without a search of its own takes the end of the line before it, which makes its range
  // empty. This needs the selected peaks in ascending line order.
  for (int l = 1; l <= t.npeaks; ++l)
    if (w.supptr[std::size_t(l)] == 0) w.supptr[std::size_t(l)] = w.supptr[std::size_t(l - 1)];
  w.ipaze.push_back(-1);
  putlin(4, "Paths: " + intp(w.nsupp));
}

// Support identifier as shown: peak number or distance in hundredths.
int shownid(const Work& w, int i) {
  if (i == 0) return 0;
  if (i < 0) return -int(std::lround(100.0 * w.dsho(-i)));
  return telvadata.npk(i);
}

}  // namespace

// Step 7: iterated probabilities.
void iterate(Work& w) {
  Telvadata& t = telvadata;
  const Options& o = w.o;
  std::vector<double> pnorm(std::size_t(t.npeaks + 1), 0.0);
  bool last = false;
  for (int r = 1;; ++r) {
    const bool report = last && inflev() > 2;
    for (int k = 1; k <= w.nentry; ++k) {
      const int p0 = w.ipsel[std::size_t(k)], p1 = p0 + w.npass[std::size_t(k)] - 1;
      double sum = 0;
      for (int l = p0; l <= p1; ++l) sum += w.prob[std::size_t(l)];
      // The lines of a peak are scaled to sum to conf: 0.6 and 0.2 with conf 0.9 become 0.675 and
      // 0.225. This is done for all entries before any support is evaluated, so a round works on
      // the values of the round before.
      if (sum > 0.0)
        for (int l = p0; l <= p1; ++l) pnorm[std::size_t(l)] = w.prob[std::size_t(l)] * o.conf / sum;
    }
    if (o.pathlen > 0)
      for (int k = 1; k <= w.nselpk; ++k) {
        if (w.pdiag[std::size_t(k)]) continue;
        const int p0 = w.ipsel[std::size_t(k)];
        const double u = t.pupl(p0);
        for (int l = p0; l <= p0 + w.npass[std::size_t(k)] - 1; ++l) {
          double q = u < w.rmol ? 1.0 - std::pow(u / w.rmol, 3) : 1.0;
          if (report) supinf(0, 0, 1.0);
          const int j0 = w.supptr[std::size_t(l - 1)] + 1, j1 = w.supptr[std::size_t(l)];
          for (int j = j0; j <= j1;) {
            const int key = w.ipaze[std::size_t(j)];
            double best = -1.0;
            int jb = j;
            // Within a key only the strongest support is taken. best starts below zero, so the
            // first support is accepted even with value 0 and jb is valid.
            for (; j <= j1 && w.ipaze[std::size_t(j)] == key; ++j) {
              const int i1 = w.ipaz1[std::size_t(j)], i2 = w.ipaz2[std::size_t(j)];
              double v = w.ppaz[std::size_t(j)];
              if (i1 > 0) v *= pnorm[std::size_t(i1)];
              if (i2 > 0) v *= pnorm[std::size_t(i2)];
              if (v > best) best = v, jb = j;
            }
            // A confidence above 1 can lift a support's value over 1: a
            // probability takes at most certainty.
            q *= 1.0 - std::clamp(best, 0.0, 1.0);
            if (report) supinf(shownid(w, w.ipaz1[std::size_t(jb)]), shownid(w, w.ipaz2[std::size_t(jb)]), best);
          }
          w.prosup[std::size_t(l)] = std::min(1.0, std::pow(1.0 - q, o.supw));
          if (report) supstr(w.strsup[std::size_t(l)], 32);
        }
      }
    int nchg = 0;
    double maxchg = 0;
    for (int k = 1; k <= w.nselpk; ++k) {
      const int p0 = w.ipsel[std::size_t(k)];
      for (int l = p0; l <= p0 + w.npass[std::size_t(k)] - 1; ++l) {
        const std::size_t x = std::size_t(l);
        double v = w.prochs[x] * w.prodis[x] * w.prosup[x];
        // From round 6 on, the new value is averaged with the old one to damp oscillation: 0.2
        // after 0.6 becomes 0.4.
        if (r >= 6) v = (v + w.prob[x]) / 2.0;
        const double chg = std::fabs(v - w.prob[x]);
        w.prob[x] = v;
        if (chg > kChange) ++nchg;
        maxchg = std::max(maxchg, chg);
      }
    }
    putlin(4, "Iteration " + intp(r) + ": " + plural(nchg, "probability change") + " > 1%%, maximum " +
                  realf(100.0 * maxchg, 0, 3) + "%%");
    // The test stands before the line that sets last, so one more full round follows convergence
    // and can write the support strings. Round 14 sets last at the latest, which limits the loop
    // to 15 rounds.
    if (last) break;
    if (nchg == 0 || r == 14) last = true;
  }
}

Times times;

void network(Work& w) {
  using Clock = std::chrono::steady_clock;
  auto secs = [](Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); };
  auto c = Clock::now();
  fixedentries(w);
  IArr ip, idup;
  ip.alloc(std::max(w.nentry, 1)), idup.alloc(std::max(w.nentry, 1));
  for (int k = 1; k <= w.nentry; ++k) ip(k) = w.ipsel[std::size_t(k)];
  // The classes cover fixed entries as well, so fixedentries() must have run; ip lists the head
  // line of each entry.
  dupass(ip, w.nentry, idup, w.o.align);
  times.dupass = secs(c);
  c = Clock::now();
  w.supptr.assign(std::size_t(telvadata.npeaks + 1), 0);
  if (w.o.pathlen > 0) {
    Graph g;
    nearby(w, g);
    edges(w, g);
    supports(w, g, idup);
  }
  times.paths = secs(c);
  times.supports = w.nsupp;
  c = Clock::now();
  iterate(w);
  times.iterations = secs(c);
}

}  // namespace noework
