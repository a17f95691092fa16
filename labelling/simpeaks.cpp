// Peak simulator: breadth-first walks through the bonded atoms along a
// transfer pattern, the peak list set-up and the record ring queue.
#include "labelling/simpeaks.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "labelling/labutil.h"
#include "labelling/overlap.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "model/telvadata.h"

namespace arrayqueueclass {

namespace {
constexpr int kSlots = 51;

// Doubles the ring, keeping the records in order from slot 1 on.
void grow(arrayqueue& q) {
  int n = int(q.slot.size());
  std::vector<std::vector<int>> s(size_t(2 * n));
  for (int i = 0; i < q.length; ++i) s[1 + i] = std::move(q.slot[(q.head + i) % n]);
  q.slot = std::move(s);
  q.head = 1;
  q.tail = q.length;
}
}  // namespace

void initarrayqueue(arrayqueue& q, int reclen) {
  q.slot.assign(kSlots, {});
  q.head = 1, q.tail = 0, q.length = 0;
  q.reclen = reclen;
}

void arrayqueueaddnode(const std::vector<int>& record, arrayqueue& q) {
  if (q.slot.empty()) initarrayqueue(q);
  if (q.length == int(q.slot.size())) grow(q);
  q.tail = (q.tail + 1) % int(q.slot.size());
  q.slot[q.tail] = record;
  q.length += 1;
}

void getarrayfront(std::vector<int>& out, arrayqueue& q) {
  if (q.length < 1 || q.length > int(q.slot.size())) return;
  out = q.slot[q.head];
  q.head = (q.head + 1) % int(q.slot.size());
  q.length -= 1;
}

int getlengthofarrayqueue(const arrayqueue& q) { return q.length; }

void printarraystats(const arrayqueue& q) {
  putlin(2, "Length:" + intn(q.length, 3));
  putlin(2, "Anfang:" + intn(q.head, 3));
  putlin(2, "Ende:" + intn(q.tail, 3));
}

}  // namespace arrayqueueclass

namespace peakverw {

void inipeak(int n) {
  Telvadata& t = telvadata;
  t.npeaks = 0;
  t.nvpeaks = 0;
  t.npkl = 1;
  alopkl();
  for (int d = 1; d <= 4; ++d) t.tolpkl(d, 1) = 0.0;
  putlin(2, "Inipeak called " + intn(n, 3) + " Dimensionen allokiert");
  t.ndim(1) = n;
  const int perm[3] = {1, n < 3 ? 2 : 3, n < 3 ? 0 : 2};
  for (int d = 1; d <= 4; ++d) t.iperm(d, 1) = d <= 3 ? perm[d - 1] : 0;
  const int pel[3] = {1, 1, 0};
  for (int d = 1; d <= 4; ++d) t.ipel(d, 1) = d <= 3 ? pel[d - 1] : 0;
}

void addpeak(int atom1, int atom2, double shift1, double shift2) {
  Telvadata& t = telvadata;
  if (t.npkl < 1) return;
  const int order[2][2] = {{atom1, atom2}, {atom2, atom1}};
  for (const auto& o : order) {
    int p = t.npeaks + 1;
    alopik(p, 10000);
    inipik(p);
    t.ipa(1, p) = o[0], t.ipa(2, p) = o[1];
    t.ppm(1, p) = shift1, t.ppm(2, p) = shift2;
    t.npk(p) = p, t.ipkl(p) = t.npkl;
    t.npeaks = p;
  }
  alopik(t.npeaks, 0);
  t.pklnam(t.npkl) = "";
  for (int a = 1; a <= t.na; ++a) t.aobs(a, t.npkl) = true;
}

void peakverw2() {
  putlin(2, "Initing");
  putlin(2, "Adding peak 0 / 0");
}

}  // namespace peakverw

void printarray(const std::vector<int>& a) {
  for (int v : a) putlin(2, intp(v));
}

namespace {

using listautomatclass::automat;
using listautomatclass::dims;

// The tables of one walk. A queued path keeps the atoms its own history
// marked visited as the marks its ancestors made before it was queued: the
// visited table of a path is the start atom plus, for each ancestor, the
// first `nmarks` marks of that ancestor's parent.
struct Node {
  int atom, state, parent, nmarks, length;
  int mfirst = 0;  // its own marks, made while it is expanded
};

struct Walk {
  std::vector<Node> nodes;
  std::vector<int> marks;
  std::vector<int> pathlen;  // per atom, 0 when not entered in this walk
  std::vector<dims> dimtab;  // per atom, the vector given when entered
  std::vector<int> touched;
  std::unordered_set<uint64_t> pairs;  // assigned atom pairs of peaks 1..synced
  int synced = -1;
  int start = 0, last = 0;

  void reset(int na) {
    if (int(pathlen.size()) < na + 1) pathlen.assign(size_t(na) + 1, 0), dimtab.resize(size_t(na) + 1);
    for (int a : touched) pathlen[a] = 0;
    touched.clear();
    nodes.clear();
    marks.clear();
    last = 0;
  }
  void enter(int atom, int length, const dims& f) {
    pathlen[atom] = length;
    dimtab[atom] = f;
    touched.push_back(atom);
  }
  // The visited table of node q while it is expanded (all its own marks).
  bool visited(int q, int atom) const {
    const Node& n = nodes[q];
    for (size_t i = size_t(n.mfirst); i < marks.size(); ++i)
      if (marks[i] == atom) return true;
    for (int c = q; nodes[c].parent >= 0; c = nodes[c].parent) {
      const Node& p = nodes[nodes[c].parent];
      for (int i = 0; i < nodes[c].nmarks; ++i)
        if (marks[size_t(p.mfirst + i)] == atom) return true;
    }
    return atom == start;
  }
};

Walk walk;

uint64_t pairkey(int a, int b) { return uint64_t(uint32_t(a)) << 32 | uint32_t(b); }

void load_pairs() {
  walk.pairs.clear();
  for (int p = 1; p <= telvadata.npeaks; ++p)
    walk.pairs.insert(pairkey(telvadata.ipa(1, p), telvadata.ipa(2, p)));
  walk.synced = telvadata.npeaks;
}

const double kUnset = double(990.9f);

// Writes the peak of the path ending in node q, or drops it.
void makepeak(int q, int list) {
  Telvadata& t = telvadata;
  int p = t.npeaks + 1;
  t.npeaks = p;
  alopik(p, 10000);
  inipik(p);
  auto pseudo = [&](int x) { return t.iaq.allocated() && t.iaq(x) >= 1 ? t.iaq(x) : 0; };
  auto drop = [&] { t.npeaks = p - 1, walk.synced = t.npeaks; };
  for (int c = q; c >= 0; c = walk.nodes[c].parent) {
    int x = walk.nodes[c].atom;
    const dims& v = walk.dimtab[x];
    if (v[0] <= 0) continue;
    for (int k = 1; k < listautomatclass::kDims; ++k)
      if (v[k] > 0) t.ppm(v[k], p) = overlap::listshift(pseudo(x) ? pseudo(x) : x, 1);
    if (v[0] >= 3) {
      t.ppm(v[0], p) = overlap::listshift(x, 1);
      continue;
    }
    double s = overlap::listshift(x, 1);
    if (s >= kUnset) {
      int qx = pseudo(x);
      if (qx && overlap::listshift(qx, 1) < kUnset) x = qx, s = overlap::listshift(qx, 1);
      else return drop();
    }
    if (s > 990.0 || x == walk.last) return drop();
    t.ppm(v[0], p) = s;
    t.npk(p) = p;
    t.ipkl(p) = list;
    t.ipa(v[0], p) = x;
    // Assignments exist for dimensions 1 and 2 only.
    if (v[1] > 0) {
      if (v[1] <= 2) t.ipa(v[1], p) = x;
      t.ppm(v[1], p) = s;
    }
    walk.last = x;
    t.pklnam(list) = "";
  }
  if (!walk.pairs.insert(pairkey(t.ipa(1, p), t.ipa(2, p))).second && p > 1) t.npeaks = p - 1;
  walk.synced = t.npeaks;
}

}  // namespace

void bfs_moleculegraph(int start, const automat& pattern, int list) {
  Telvadata& t = telvadata;
  if (start < 1 || start > t.na) return;
  automat a = pattern;
  // Peaks changed since the last walk: the duplicate test starts afresh.
  if (walk.synced != t.npeaks) load_pairs();
  walk.reset(t.na);
  walk.start = start;
  dims f{};
  a.state = 0;
  listautomatclass::updatestate(f, t.iatyp(start), a);
  if (f[0] == 0) return;
  walk.nodes.push_back({start, a.state, -1, 0, 1});
  walk.enter(start, 1, f);
  const int depth = a.depth, maxb = t.ibond.extent(1);
  for (size_t q = 0; q < walk.nodes.size(); ++q) {
    const int at = walk.nodes[q].atom, s = walk.nodes[q].state, len = walk.nodes[q].length;
    walk.nodes[q].mfirst = int(walk.marks.size());
    int nb = std::min(t.nbond(at), maxb);
    for (int k = 1; k <= nb; ++k) {
      int b = t.ibond(k, at);
      if (b < 1 || b > t.na || walk.pathlen[b] >= 2 || walk.visited(int(q), b)) continue;
      a.state = s;
      listautomatclass::updatestate(f, t.iatyp(b), a);
      if (f[0] == 0) continue;
      if (f[0] > 0 && !t.asel(b)) {
        walk.marks.push_back(b);
        continue;
      }
      int nmarks = int(walk.marks.size()) - walk.nodes[q].mfirst;
      walk.nodes.push_back({b, a.state, int(q), nmarks, len + 1});
      walk.enter(b, len + 1, f);
      walk.marks.push_back(b);
      if (len + 1 == depth) makepeak(int(walk.nodes.size()) - 1, list);
    }
  }
}

namespace {

// A dimension outside 1..4 has no place in a peak: such a pattern is refused.
bool dims_ok(const parserclass::parser& p, int slot) {
  const automat& a = p.slots[slot];
  for (int n = 1; n <= a.depth; ++n)
    for (int v : a.vectors[n])
      if (v > 4) {
        errmsg("Pattern library " + strq(p.file) + ", line " + intp(p.lines[slot - 1]) +
               ": dimension " + intp(v) + " is more than 4.");
        return false;
      }
  return true;
}

}  // namespace

void simulatepeaks(Words& par, int& count, int) {
  params(par, count, "spektrum=*=COSY dimensions=@i=2 pkl=@i=1 append ");
  if (haverr()) return;
  std::string spek = lab_utils::pad(getpar("spektrum"), 10);
  int ndim = iparam("dimensions"), list = iparam("pkl");
  bool append = option("append");
  Telvadata& t = telvadata;
  if (ndim < 1 || ndim > 4) {
    errmsg("Illegal number of dimensions.");
    return;
  }
  if (append ? list < 1 || list > t.npkl : list != 1) {
    errmsg("Peak list " + intp(list) + " does not exist.");
    return;
  }
  listautomatclass::automat def;
  parserclass::parser lib;
  parserclass::initparser(lab_utils::rtrim(t.libdir) + "/lib/magpat.lib", def, lib);
  if (!parserclass::parsefile(lib)) return;
  std::vector<int> slots;
  for (int k = 1; k <= parserclass::npatterns(lib); ++k)
    if (lib.names[k - 1] == spek) slots.push_back(k);
  for (int k : slots)
    if (!dims_ok(lib, k)) return;
  if (!append) peakverw::inipeak(ndim);
  load_pairs();
  for (int k : slots) {
    automat a = parserclass::getautomat(k, lib);
    for (int start = 1; start <= t.na; ++start) bfs_moleculegraph(start, a, list);
  }
  alopik(t.npeaks, 0);
}
