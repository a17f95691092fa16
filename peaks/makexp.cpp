// Enumeration of expected-peak tuples: path search over the covalent bonds
// along the atom-type patterns of each pathway, the path table's growth,
// sort and removal of repeated tuples.
#include <deque>
#include <utility>

#include "mervol/messages.h"
#include "mervol/textutil.h"
#include "model/telvadata.h"
#include "peaks/expeaks.h"

namespace {

using textutil::rtrim;

// Nodes of the path list; a deque keeps their addresses while it grows.
std::deque<pathnode> nodes;
// ok[L][t]: atom type t matches pattern L of the pathway being searched
// (computed once per pathway instead of one wildcard match per bond).
std::vector<std::vector<char>> ok;

// Links the new node behind the tail, which must not be null; makexp therefore starts each list
// with an empty node.
void append(int a, int level) {
  nodes.push_back(pathnode{a, level, nullptr});
  pathnode* n = &nodes.back();
  spectradata.tail->next = n;
  spectradata.tail = n;
}

bool matches(int atom, int level) {
  const int t = telvadata.iatyp(atom);
  // Type 0 marks an atom without type, which matches no pattern. ok must have been filled by
  // patterns for the pathway now searched.
  return t > 0 && ok[level][t];
}

void patterns(const specpath& w) {
  const Telvadata& d = telvadata;
  // One extra row and column let levels and types be used from 1, while the patterns in typ count
  // from 0.
  ok.assign(size_t(w.ntyp) + 1, std::vector<char>(size_t(d.nattyp) + 1, 0));
  for (int l = 1; l <= w.ntyp; ++l)
    for (int t = 1; t <= d.nattyp; ++t) ok[l][t] = match(d.attyp(t), w.typ[l - 1]);
}

bool qa(int a) { return a >= 1 && spectradata.qasel(a); }

// Heavy-atom correction: an atom without type (a proton pseudo-atom) is
// followed by the heavy atom that carries it.
void heavy(std::vector<int>& r, int dim) {
  const Telvadata& d = telvadata;
  auto fix = [&](int from, int to) {
    if (r[from] >= 1 && d.iatyp(r[from]) == 0) r[to] = d.iah(r[from]);
  };
  if (dim == 3) {
    fix(0, 1);
  } else if (dim == 4) {
    // In four dimensions the carriers stand in the middle: position 1 belongs to the atom at 0,
    // position 2 to the one at 3.
    fix(0, 1);
    fix(3, 2);
  }
}

void store(iprtable& table, int& n, const std::vector<int>& t, double p, int dim) {
  ++n;
  // Passing n as margin doubles the table whenever it is full: capacity is 2 after the first
  // tuple, 6 when the third arrives and 14 at the seventh.
  aloipr(table, n, n, dim);
  ipr& r = table.rec[size_t(n) - 1];
  r.iat = t;
  r.p = p;
  heavy(r.iat, dim);
}

// Walks the path list of one pathway and keeps the tuples of complete paths.
void walk(const specpath& w, int dim, iprtable& table, int& n) {
  const Spectradata& s = spectradata;
  int sv[4] = {0, 0, 0, 0};  // s1, s2, s3 at 1..3
  std::vector<int> t(static_cast<size_t>(dim));
  for (const pathnode* node = s.head; node; node = node->next) {
    const int x = node->iatom, l = node->level;
    if (l == 1) sv[1] = x;
    if (l == 2 && (dim == 3 || dim == 4)) sv[2] = x;
    // These tests are not exclusive: with three patterns, level 2 is also the last but one and
    // fills both sv[2] and sv[3].
    if (dim == 4 && l == w.ntyp - 1) sv[3] = x;
    if (l != w.ntyp || x < 1) continue;
    int e = x;
    if (qa(e)) e = telvadata.iaq(e);
    for (int k = 1; k <= dim - 1; ++k)
      if (qa(sv[k])) sv[k] = telvadata.iaq(sv[k]);
    for (int k = 1; k <= dim - 1; ++k) t[size_t(k) - 1] = sv[k];
    t[size_t(dim) - 1] = e;
    // Tested after the pseudo-atom replacement, so two different atoms represented by the same
    // pseudo-atom are dropped as well as a path that returns to its start.
    if (dim == 2 && t[0] == t[1]) continue;
    double prod = 1.0;
    // A missing atom counts as 0, so the tuple is dropped just like one with an atom that is never
    // observed.
    for (int a : t) prod *= a >= 1 ? s.pobs(a) : 0.0;
    if (!(prod > 0.0)) continue;
    store(table, n, t, w.prob, dim);
    // The pathway also counts in the opposite direction: (12, 30) is stored again as (30, 12).
    if (w.plus) store(table, n, std::vector<int>(t.rbegin(), t.rend()), w.prob, dim);
  }
}

// Atoms between the first and the last do not affect the order. Higher probability comes first so
// that elipr, which keeps the first of a run of equal tuples, keeps the most probable one.
bool before(const ipr& a, const ipr& b, size_t last) {
  if (a.iat[0] != b.iat[0]) return a.iat[0] < b.iat[0];
  if (a.iat[last] != b.iat[last]) return a.iat[last] < b.iat[last];
  return a.p > b.p;
}

}  // namespace

int findspec(const std::string& name) {
  const std::string n = rtrim(name);
  if (n.size() > 20) return 0;
  for (int i = 1; i <= spectradata.nspec; ++i)
    if (rtrim(spectradata.spec(i).name) == n) return i;
  return 0;
}

bool specok(int ispec) {
  const specrec& t = spectradata.spec(ispec);
  bool good = t.ndim >= 1 && t.ndim <= 4;
  // From three dimensions on, walk needs an atom at level 2. A pathway with one pattern would
  // leave that slot at 0.
  if (good && t.ndim >= 3)
    for (int j = 0; j < t.npath && j < int(t.path.size()); ++j)
      if (t.path[size_t(j)].ntyp < 2) good = false;
  if (!good) errmsg("Illegal spectrum type " + strq(rtrim(t.name)) + ".");
  return good;
}

// Appends every matching neighbour and descends from it before trying the next, which gives the
// order walk relies on. Visited atoms are not excluded, so a path may step back; the depth is
// still limited because the level rises with each call. The result is always 0, as the paths
// themselves go into the node list.
int path_search(int x, int level, int ispec, int j) {
  const Telvadata& d = telvadata;
  if (level > spectradata.spec(ispec).path[size_t(j) - 1].ntyp) return 0;
  for (int k = 1; k <= d.nbond(x); ++k) {
    const int b = d.ibond(k, x);
    if (!matches(b, level)) continue;
    append(b, level);
    path_search(b, level + 1, ispec, j);
  }
  return 0;
}

void makexp(int ispec, ipr& tuple, iprtable& table) {
  const Telvadata& d = telvadata;
  Spectradata& s = spectradata;
  const specrec& t = s.spec(ispec);
  const int dim = t.ndim;
  tuple.iat.assign(size_t(dim), 0);
  tuple.p = 0.0;
  // Makes the first aloipr call allocate afresh with the tuple length of this spectrum type.
  table.present = false;
  table.rec.clear();
  int n = 0;
  for (int j = 1; j <= t.npath; ++j) {
    const specpath& w = t.path[size_t(j) - 1];
    patterns(w);
    nodes.clear();
    nodes.push_back(pathnode{});
    // The empty first node gives append something to link from.
    s.head = s.tail = &nodes.back();
    for (int a = 1; a <= d.na; ++a) {
      if (!(s.pobs(a) > 0.0) || !matches(a, 1)) continue;
      append(a, 1);
      // With a single pattern the start atom is also the end of the path.
      if (w.ntyp <= 1) continue;
      for (int k = 1; k <= d.nbond(a); ++k) {
        const int b = d.ibond(k, a);
        if (!matches(b, 2)) continue;
        append(b, 2);
        // Levels 1 and 2 are handled here, so the recursion starts at 3 and returns at once for a
        // pathway of two patterns.
        path_search(b, 3, ispec, j);
      }
    }
    walk(w, dim, table, n);
    // Cuts the spare capacity. elipr goes through the whole vector and would otherwise take unused
    // records for tuples.
    aloipr(table, n, 0, dim);
    nodes.clear();
    // The nodes are gone, so the shared pointers must not keep pointing at them.
    s.head = s.tail = nullptr;
  }
  iprsort(table.rec, n);
  elipr(table);
}

void aloipr(iprtable& table, int n, int margin, int length) {
  int cap = int(table.rec.size());
  if (!table.present) {
    table.present = true;
    cap = -1;
    table.rec.clear();
    const int m = std::max(0, n + margin);
    table.rec.resize(size_t(m));
    for (ipr& r : table.rec) r.iat.assign(size_t(std::max(0, length)), 0);
    return;
  }
  int want = cap;
  // A positive margin only enlarges a table that is too small; a margin of 0 sets the size to
  // exactly n, up or down.
  if (margin > 0 && cap < n) want = n + margin;
  if (margin == 0 && cap != n) want = n;
  if (want == cap) return;
  table.rec.resize(size_t(std::max(0, want)));
  // New records need atom lists of full length before they are indexed. The loop does nothing when
  // the table shrinks.
  for (int k = cap; k < want; ++k) table.rec[size_t(k)].iat.assign(size_t(std::max(0, length)), 0);
}

void iprsort(std::vector<ipr>& rec, int n) {
  if (n < 1) return;
  const size_t last = rec[0].iat.size() - 1;
  // Enough because the larger part is stacked and the smaller one handled first, which at least
  // halves the range each time a part is stacked.
  int stack[30][2];
  int sp = 0;
  stack[sp][0] = 1, stack[sp][1] = n, ++sp;
  auto at = [&](int i) -> ipr& { return rec[size_t(i) - 1]; };
  while (sp > 0) {
    --sp;
    int l = stack[sp][0], r = stack[sp][1];
    while (l < r) {
      const ipr& m = at((l + r) / 2);
      // A copy of the compared values, since the swaps below may move the record that m refers to.
      ipr pivot;
      pivot.iat.assign(last + 1, 0);
      pivot.iat[0] = m.iat[0], pivot.iat[last] = m.iat[last], pivot.p = m.p;
      int i = l, j = r;
      for (;;) {
        while (before(at(i), pivot, last)) ++i;
        while (before(pivot, at(j), last)) --j;
        if (i > j) break;
        std::swap(at(i), at(j));
        ++i, --j;
        if (i > j) break;
      }
      // The left part is the smaller one: stack the right part and go on with the left.
      if (j - l < r - i) {
        if (i < r) stack[sp][0] = i, stack[sp][1] = r, ++sp;
        r = j;
      } else {
        if (l < j) stack[sp][0] = l, stack[sp][1] = j, ++sp;
        l = i;
      }
    }
  }
}

void elipr(iprtable& table) {
  if (!table.present || table.rec.empty()) return;
  const size_t len = table.rec[0].iat.size();
  if (len < 1 || len > 4) {
    errmsg("Illegal size in function ELIPR.");
    return;
  }
  std::vector<ipr>& r = table.rec;
  size_t kept = 1;
  // A copy, because the swap below moves records. Each record is compared with its predecessor in
  // sorted order: for A, A, B the second A is skipped, B moves to index 1 and two records remain.
  std::vector<int> prev = r[0].iat;
  for (size_t k = 1; k < r.size(); ++k) {
    bool differs = false;
    for (size_t q = 0; q < len; ++q)
      if (r[k].iat[q] != prev[q]) differs = true;
    prev = r[k].iat;
    if (differs) {
      if (kept != k) std::swap(r[kept], r[k]);
      ++kept;
    }
  }
  r.resize(kept);
  for (ipr& x : r) x.iat.resize(len, 0);
}

bool ispseu(int atom, bool mode) {
  const Telvadata& d = telvadata;
  if (!mode) return atom >= 1 && spectradata.qasel(atom) && d.iaq(atom) > 0;
  if (atom < 1 || d.iaq(atom) <= 0) return false;
  const int q = d.iaq(atom);
  const int t = d.iatyp(atom);
  // A group of two protons qualifies only with the type H_ARO; other pairs are not represented by
  // their pseudo-atom in this mode.
  const bool ring = d.numpro(q) == 2 && t > 0 && rtrim(d.attyp(t)) == "H_ARO";
  const int h = d.iah(atom) >= 1 ? d.iael(d.iah(atom)) : 0;
  // A group of three qualifies only if the atom's iah partner has element 6 or 7.
  if (h == 6 || h == 7) return d.numpro(q) == 3 || ring;
  return ring;
}
