// Kernel benchmarks of the peak simulator and the residue-type subset scan.
// The simulator's walks (each queued path keeps the marks it adds to its
// parent's visited table) against the straightforward form that copies the
// whole visited and dimension tables (na x 21 integers) with every queued
// path; both must give the same peaks. optimizelabeling (atoms grouped by
// the names they match, counts summed per subset) against the
// straightforward scan (clear the selection, select every chosen type, count
// the selected atoms) on the first 2^14 subsets.
// Built and run by bench/simulate with the library, sequence and shift files.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "files/readcmd.h"
#include "labelling/labutil.h"
#include "labelling/overlap.h"
#include "labelling/patternopt.h"
#include "labelling/simpeaks.h"
#include "labelling/transferlib.h"
#include "mervol/mervoldata.h"
#include "model/telvadata.h"

namespace {

double seconds(std::chrono::steady_clock::time_point a) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

// The handler gets a word array of the full length kMaxWords, with the number of words in use
// passed separately, here 2.
void read(const std::string& kind, const std::string& file) {
  Words par = {kind, file};
  par.resize(kMaxWords);
  int count = 2;
  readf(par, count, kWordLen);
}

using listautomatclass::automat;
using listautomatclass::dims;

struct Peak {
  int a1, a2;
  double ppm[4];
  // Shifts are compared exactly, without a tolerance, so both simulators must take over the same
  // stored values unchanged. Unused dimensions hold kNoPpm on the reference side and are compared
  // too.
  bool operator==(const Peak& o) const {
    return a1 == o.a1 && a2 == o.a2 && ppm[0] == o.ppm[0] && ppm[1] == o.ppm[1] &&
           ppm[2] == o.ppm[2] && ppm[3] == o.ppm[3];
  }
};

// One walk with full table snapshots per queued path.
void refwalk(int start, const automat& pattern, std::vector<Peak>& peaks) {
  const Telvadata& t = telvadata;
  const int na = t.na;
  automat a = pattern;
  std::vector<char> visited(size_t(na) + 1, 0);
  std::vector<dims> dimtab(size_t(na) + 1);
  // Shared by the whole walk, unlike the tables in the queue entries. Once an atom is reached, its
  // path has at least two atoms, so it is queued at most once and keeps the first path found.
  std::vector<std::vector<int>> path(size_t(na) + 1);
  struct Entry {
    int atom, state;
    std::vector<char> visited;
    std::vector<dims> dimtab;
  };
  std::vector<Entry> queue;
  dims f{};
  a.state = 0;
  listautomatclass::updatestate(f, t.iatyp(start), a);
  if (f[0] == 0) return;
  visited[start] = 1, dimtab[start] = f, path[start] = {start};
  queue.push_back({start, a.state, visited, dimtab});
  int last = 0;
  for (size_t q = 0; q < queue.size(); ++q) {
    // A copy, not a reference: push_back below may move the queue's storage, and the marks added
    // here must stay out of the stored entry.
    Entry e = queue[q];
    for (int k = 1; k <= t.nbond(e.atom); ++k) {
      int b = t.ibond(k, e.atom);
      if (b < 1 || e.visited[b] || path[b].size() >= 2) continue;
      // The previous neighbour's step changed a.state, so each neighbour starts again from the
      // state of the entry.
      a.state = e.state;
      listautomatclass::updatestate(f, t.iatyp(b), a);
      if (f[0] == 0) continue;
      // An atom that would fill a dimension must be selected. A negative f[0] passes without
      // selection and gives no shift below.
      if (f[0] > 0 && !t.asel(b)) {
        e.visited[b] = 1;
        continue;
      }
      e.dimtab[b] = f;
      // Pushed before b is marked, so the snapshot holds the earlier siblings but not b itself;
      // the length of path[b] keeps later steps from returning to b.
      queue.push_back({b, a.state, e.visited, e.dimtab});
      path[b] = {b};
      path[b].insert(path[b].end(), path[e.atom].begin(), path[e.atom].end());
      e.visited[b] = 1;
      // The depth counts atoms including the start: at depth 3 the path is b, its parent and the
      // start atom, newest first.
      if (int(path[b].size()) != a.depth) continue;
      Peak p{0, 0, {kNoPpm, kNoPpm, kNoPpm, kNoPpm}};
      bool keep = true;
      for (int x : path[b]) {
        const dims& v = e.dimtab[x];
        if (v[0] <= 0) continue;
        int qx = t.iaq(x) >= 1 ? t.iaq(x) : 0;
        for (int j = 1; j < 20; ++j)
          if (v[j] > 0) p.ppm[v[j] - 1] = overlap::listshift(qx ? qx : x, 1);
        // Dimensions 3 and up take only a shift: a missing one does not drop the peak, and the
        // atom enters neither a1 nor a2.
        if (v[0] >= 3) {
          p.ppm[v[0] - 1] = overlap::listshift(x, 1);
          continue;
        }
        double sh = overlap::listshift(x, 1);
        // Without a shift of its own, the atom is replaced by the one iaq names, if that has a
        // shift; otherwise the peak is dropped. x is a copy, so the stored path stays as it is.
        if (sh >= double(990.9f)) {
          if (qx && overlap::listshift(qx, 1) < double(990.9f)) x = qx, sh = overlap::listshift(qx, 1);
          else keep = false;
        }
        // The same atom twice in succession gives no peak, as when two atoms were both replaced by
        // the same iaq atom. last carries over between the paths of one walk.
        if (!keep || sh > 990.0 || x == last) {
          keep = false;
          break;
        }
        p.ppm[v[0] - 1] = sh;
        (v[0] == 1 ? p.a1 : p.a2) = x;
        if (v[1] > 0) (v[1] == 1 ? p.a1 : p.a2) = x, p.ppm[v[1] - 1] = sh;
        last = x;
      }
      if (!keep) continue;
      bool dup = false;
      // Peaks count as equal by their atom pair alone, whatever their shifts, and the first one
      // found stays. The list spans all start atoms and patterns of the spectrum.
      for (const Peak& o : peaks) dup = dup || (o.a1 == p.a1 && o.a2 == p.a2);
      if (!dup || peaks.empty()) peaks.push_back(p);
    }
  }
}

void simulators(const std::string& spectrum) {
  automat def;
  parserclass::parser lib;
  parserclass::initparser(telvadata.libdir + "/lib/magpat.lib", def, lib);
  parserclass::parsefile(lib);
  std::vector<Peak> ref;
  double refbest = 1e30, best = 1e30;
  for (int rep = 0; rep < 3; ++rep) {
    auto t0 = std::chrono::steady_clock::now();
    // Without this, every peak of a later repeat would be rejected as a duplicate of the first
    // repeat's.
    ref.clear();
    for (int k = 1; k <= parserclass::npatterns(lib); ++k)
      if (lab_utils::rtrim(lib.names[size_t(k - 1)]) == spectrum)
        for (int s = 1; s <= telvadata.na; ++s) refwalk(s, parserclass::getautomat(k, lib), ref);
    refbest = std::min(refbest, seconds(t0));
    Words w = {"spektrum=" + spectrum, "dimensions=3"};
    w.resize(kMaxWords);
    int n = 2;
    t0 = std::chrono::steady_clock::now();
    simulatepeaks(w, n, kWordLen);
    best = std::min(best, seconds(t0));
  }
  // Comparing the counts first keeps ref[p - 1] in range. Peaks are matched by position, so their
  // order must agree too, and the loop ends at the first difference.
  bool same = int(ref.size()) == telvadata.npeaks;
  for (int p = 1; same && p <= telvadata.npeaks; ++p) {
    Peak q{telvadata.ipa(1, p), telvadata.ipa(2, p),
           {telvadata.ppm(1, p), telvadata.ppm(2, p), telvadata.ppm(3, p), telvadata.ppm(4, p)}};
    same = q == ref[size_t(p - 1)];
    if (!same)
      std::printf("peak %d: %d %d %.3f %.3f %.3f against %d %d %.3f %.3f %.3f\n", p, q.a1,
                   q.a2, q.ppm[0], q.ppm[1], q.ppm[2], ref[size_t(p - 1)].a1, ref[size_t(p - 1)].a2,
                   ref[size_t(p - 1)].ppm[0], ref[size_t(p - 1)].ppm[1], ref[size_t(p - 1)].ppm[2]);
  }
  if (int(ref.size()) != telvadata.npeaks)
    std::printf("%zu peaks against %d\n", ref.size(), telvadata.npeaks);
  std::printf("simulatepeaks %s, %d atoms, %d peaks: %.3g s against %.3g s with full "
               "table copies (ratio %.1f), same peaks: %s\n", spectrum.c_str(), telvadata.na,
               telvadata.npeaks, best, refbest, refbest / best, same ? "yes" : "NO");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  mervoldata.infos = mervoldata.infof = 1;
  std::ostringstream sink;
  // Text the commands write to std::cout is collected in sink, while the results go out through
  // printf. The old buffer must be put back before sink is destroyed at the end of main.
  std::streambuf* out = std::cout.rdbuf(sink.rdbuf());
  read("lib", argv[1]);
  read("seq", argv[2]);
  read("prot", argv[3]);
  const char* lib = std::getenv("TELVALIB");
  // Must be set before simulators, which reads the pattern library below this directory.
  telvadata.libdir = lib ? lib : "lib";
  simulators("HNCA");
  simulators("TOCSY");
  std::vector<std::string> names;
  for (int i = 1; i <= telvadata.nr; ++i) {
    // Distinct residue names in order of first appearance; the position in names is the bit number
    // in the subset scan below.
    std::string n = lab_utils::pad(telvadata.rnam(i), 5);
    bool seen = false;
    for (const auto& m : names) seen = seen || m == n;
    if (!seen) names.push_back(n);
  }
  const int c = int(names.size());
  double best = 1e30;
  for (int rep = 0; rep < 3; ++rep) {
    auto t0 = std::chrono::steady_clock::now();
    Words w(kMaxWords);
    int n = 0;
    optimizelabeling(w, n, kWordLen);
    best = std::min(best, seconds(t0));
  }
  // The time of the whole command is spread over the non-empty subsets of c types: 3 types give 7.
  // The shift needs c below 32.
  const double fast = best / double((1u << c) - 1);
  const unsigned last = 1u << 14;
  double refbest = 1e30, sum = 0.0;
  for (int rep = 0; rep < 3; ++rep) {
    auto t0 = std::chrono::steady_clock::now();
    // Reset in each repeat, so the printed check sum is that of a single pass.
    sum = 0.0;
    for (unsigned s = 1; s < last; ++s) {
      labsel::reset_selection();
      int t = 0;
      // Bit b of s chooses names[b]: s = 5, binary 101, selects names[0] and names[2] and leaves t
      // = 2.
      for (int b = 0; b < c; ++b)
        if (s >> b & 1u) lab_utils::select_as(names[size_t(b)]), ++t;
      // The added 1.0 keeps the divisor above zero when no atom is selected.
      sum += labsel::normreals(t, telvadata.naa) / (1.0 + labsel::nr_selected_atoms());
    }
    refbest = std::min(refbest, seconds(t0));
  }
  std::cout.rdbuf(out);
  // s runs from 1 to last - 1, hence 16383 subsets.
  const double ref = refbest / double(last - 1);
  std::printf("subset scan, %d types, %d atoms: %.3g s per subset against %.3g s straightforward "
              "(ratio %.0f; check sum %.6f)\n", c, telvadata.na, fast, ref, ref / fast, sum);
}
