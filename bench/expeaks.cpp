// Benchmark of the expected peaks: genpik for NOESY and TOCSY on a 150- and
// a 500-residue sequence against a straightforward enumeration (a wildcard
// match per bond, recursion over a path vector, std::sort and std::unique),
// and peaks create on 20 structures against a per-pair form that calls
// distab. Figures only; nothing here fails on a time.
//   usage: bench_expeaks LIBFILE WORKDIR
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/library.h"
#include "files/sequence.h"
#include "mervol/mervoldata.h"
#include "mervol/messages.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "model/diststat.h"
#include "model/molecule.h"
#include "model/spectradata.h"
#include "model/telvadata.h"
#include "peaks/expeaks.h"
#include "bench/randmol.h"

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

// A high-water mark that never falls: a value read after several benchmarks includes the largest
// of them.
long rss_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// Keeps the shortest of three runs, which is the one least disturbed by other load. f really runs
// three times, so it must be repeatable and reset its own counters.
template <class F>
double best(F f) {
  double b = 1e30;
  for (int k = 0; k < 3; ++k) {
    auto t = Clock::now();
    f();
    b = std::min(b, since(t));
  }
  return b;
}

// The straightforward enumeration: the same tuples, found with one wildcard
// match per bond.
struct Plain {
  // run sets w and dim before each search; path holds the atoms of the current branch, and out
  // collects tuples over all paths of the spectrum until run sorts them.
  const specpath* w = nullptr;
  int dim = 0;
  std::vector<int> path;
  std::vector<std::vector<int>> out;
  // l counts from 1 while typ is indexed from 0. The test t > 0 comes first so that attyp is not
  // read for an atom without a type.
  bool ok(int a, int l) {
    const int t = telvadata.iatyp(a);
    return t > 0 && match(telvadata.attyp(t), w->typ[size_t(l) - 1]);
  }
  // Reduces a full path to one tuple of dim atoms. A path a b c d e gives (a, e) in two
  // dimensions, (a, b, e) in three and (a, b, d, e) in four.
  void keep() {
    std::vector<int> p = path;
    // Atoms that share an iaq entry become the same number here, so several paths can give equal
    // tuples; run removes the repeats.
    for (int& a : p)
      if (spectradata.qasel(a)) a = telvadata.iaq(a);
    std::vector<int> t = {p.front()};
    if (dim >= 3) t.push_back(p[1]);
    if (dim == 4) t.push_back(p[p.size() - 2]);
    t.push_back(p.back());
    // This test has to follow the replacement above, since two different atoms may only then
    // coincide.
    if (dim == 2 && t[0] == t[1]) return;
    out.push_back(t);
    if (w->plus) out.emplace_back(t.rbegin(), t.rend());
  }
  // Depth-first search in which l is the position to fill next. Only the type of a neighbour is
  // tested, so a path may step back to an atom it already holds. The pop after the call restores
  // path for the next neighbour.
  void search(int x, int l) {
    if (l > w->ntyp) return keep();
    for (int k = 1; k <= telvadata.nbond(x); ++k) {
      const int b = telvadata.ibond(k, x);
      if (!ok(b, l)) continue;
      path.push_back(b);
      search(b, l + 1);
      path.pop_back();
    }
  }
  size_t run(int ispec) {
    const specrec& s = spectradata.spec(ispec);
    dim = s.ndim;
    out.clear();
    for (const specpath& p : s.path) {
      w = &p;
      for (int a = 1; a <= telvadata.na; ++a)
        if (spectradata.pobs(a) > 0.0 && ok(a, 1)) path = {a}, search(a, 2);
    }
    // std::unique drops only neighbouring equals, so the sort must come first.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out.size();
  }
};

void genpik_bench(const std::string& lib, int n) {
  random_molecule(lib, n);
  for (const char* name : {"NOESY", "TOCSY"}) {
    Words w = {std::string("name=") + name};
    int count = 1;
    const double tg = best([&] {
      // genpik takes its words and count by non-const reference, so each repeat gets fresh copies.
      Words v = w;
      int c = count;
      genpik(v, c, kWordLen);
    });
    ipr tuple;
    iprtable table;
    const int ispec = findspec(name);
    // Times the enumeration alone, without the files that the genpik figure includes.
    const double te = best([&] { makexp(ispec, tuple, table); });
    Plain plain;
    size_t np = 0;
    const double tp = best([&] { np = plain.run(ispec); });
    std::printf("%-5s %3d residues, %5d atoms: genpik %.4f s (%d expected peaks, files included); "
                "enumeration %.4f s (%zu tuples), straightforward %.4f s (%zu tuples), ratio %.2f\n",
                name, n, telvadata.na, tg, spectradata.nexp, te, table.rec.size(), tp, np, tp / te);
  }
}

void create_bench(const std::string& lib, int n, int nstr) {
  random_molecule(lib, n);
  Telvadata& d = telvadata;
  unsigned x = 99;
  for (int a = 1; a <= d.na; ++a)
    if (d.ias(a) == 0) d.ias(a) = a;
  for (int s = 1; s <= nstr; ++s) {
    for (int k = 1; k <= d.ndfree; ++k) {
      // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. The shift drops the
      // low bits, whose periods are short. A remainder of 5000 gives an angle of 0, and the range
      // is -3.14 to just under 3.14.
      x = x * 1103515245u + 12345u;
      d.dval(k) = -3.14 + 6.28 * double((x >> 8) % 10000) / 10000.0;
    }
    // gener must run before the copy, so that structure s gets the coordinates of the angles just
    // drawn.
    gener();
    copstr(0, s);
  }
  d.nsstr = nstr;
  for (int s = 1; s <= nstr; ++s) d.isstr(s) = s;
  d.npkl = 1;
  alopkl();
  for (int a = 1; a <= d.na; ++a) {
    // The limit of 1 takes in element 0, the pseudo-atoms, as well as hydrogen. Other atoms get a
    // negative iprot, by which the per-pair loop below skips them.
    const bool h = d.iael(a) <= 1;
    d.iprot(a, 1) = h ? a : -999999;
    d.shift(a, 1) = h ? 4.0 : 999.0;
    d.acal(a, 1) = 1e6;
  }
  int el[4] = {1, 1, 0, 0}, perm[4] = {1, 2, 0, 0};
  int created = 0;
  const double tc = best([&] { makpik(0.0, 4.0, 1, 2, el, perm, false, created); });
  // The per-pair form: distab for every candidate pair.
  int np = 0;
  const double tp = best([&] {
    np = 0;
    RArr dist;
    double mean, sd, mn, mx;
    for (int a = 1; a <= d.na; ++a) {
      if (d.iprot(a, 1) <= 0) continue;
      // Both orders are visited, so a close pair counts twice, as (a, b) and as (b, a).
      for (int b = 1; b <= d.na; ++b) {
        if (b == a || d.iprot(b, 1) <= 0) continue;
        distab(a, b, dist, mean, sd, mn, mx);
        int k = 0;
        // k counts the structures in which the pair is within 4.0; one is enough. Distances of 3.9
        // and 5.0 in two structures give k = 1 and the pair counts.
        for (int s = 1; s <= d.nsstr; ++s) k += dist(s) <= 4.0;
        np += k >= 1;
      }
    }
  });
  std::printf("create %3d residues, %d structures, %d protons and pseudo-atoms: %.4f s (%d peaks); "
              "per-pair distab %.4f s (%d pairs), ratio %.2f; peak memory %ld KB\n",
              n, nstr, int(std::count_if(&d.iael(1), &d.iael(1) + d.na, [](int e) { return e <= 1; })), tc,
              created, tp, np, tp / tc, rss_kb());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_expeaks LIBFILE WORKDIR\n");
    return 2;
  }
  const std::string lib = argv[1];
  // lib stays a path that is used after this change of directory, so a relative one would be
  // looked up from WORKDIR.
  if (chdir(argv[2]) != 0) return 2;
  mervoldata.infos = mervoldata.infos2 = 0;  // no information lines
  for (int n : {150, 500}) genpik_bench(lib, n);
  create_bench(lib, 150, 20);
  std::printf("peak memory %ld KB\n", rss_kb());
}
