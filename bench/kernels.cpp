// Micro-benchmark of the distance kernels: drange and dr6sum in ns per call
// with the allocations they make, each beside a plain distance computed in
// the same run, and angave on 1000 angles.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "files/library.h"
#include "files/sequence.h"
#include "mervol/sysos.h"
#include "model/diststat.h"
#include "model/drange.h"
#include "model/geometry.h"
#include "model/molecule.h"
#include "model/telvadata.h"

static long allocations = 0;
// Replaces the global allocator for the whole program, so allocations inside library containers
// are counted too. A request for 0 bytes becomes 1 because malloc(0) may return null, which would
// be mistaken for a failure here.
void* operator new(std::size_t n) {
  ++allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Memory comes from malloc above, so both forms of delete must hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;

// calls is the number of kernel calls within one run of f. If the fastest of five runs takes 0.1 s
// for 2000000 calls, the result is 50 ns.
template <class F>
double best_ns(F f, long calls) {
  double best = 1e30;
  for (int rep = 0; rep < 5; ++rep) {
    auto t0 = Clock::now();
    f();
    double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / double(calls);
    best = std::min(best, ns);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::string src = argc > 1 ? argv[1] : ".";
  std::ifstream lib(src + "/lib/standard.lib");
  getlib(lib, 0);
  std::ifstream seq(src + "/examples/ubiquitin.seq");
  getseq(seq);
  iniseq();
  if (haverr()) return 1;
  Telvadata& t = telvadata;
  // The angles differ from one torsion to the next, and gener must follow to turn them into the
  // coordinates that the distance loops read.
  for (int k = 1; k <= t.ndfree; ++k) t.dval(k) = 0.7 * k + 0.3;
  gener();
  // Candidate pairs of neighbouring residues, as for the steric list.
  std::vector<int> pi, pj;
  // The inner loop stops at the first atom more than one residue ahead, which relies on atoms
  // being numbered in residue order. For an atom of residue 5 it takes later atoms of residues 5
  // and 6. Testing iael > 0 leaves out pseudo-atoms.
  for (int i = 1; i <= t.na; ++i)
    for (int j = i + 1; j <= t.na && t.iar(j) <= t.iar(i) + 1; ++j)
      if (t.iael(i) > 0 && t.iael(j) > 0) pi.push_back(i), pj.push_back(j);
  const long n = long(pi.size());
  // Collects the results of the timed loops and is read at the end, so the compiler cannot drop
  // the calls as having no effect.
  double sink = 0.0;
  long a0 = allocations;
  double tr = best_ns([&] {
    for (long k = 0; k < n; ++k) {
      double lo, hi;
      drange(pi[size_t(k)], pj[size_t(k)], lo, hi);
      sink += lo + hi;
    }
  }, n);
  // The difference covers all five repeats, that is 5 x n calls, as the printed line says.
  long adr = allocations - a0;
  // The same over the pairs whose distance can change (one or two torsions).
  std::vector<int> vi, vj;
  for (long k = 0; k < n; ++k) {
    double lo, hi;
    drange(pi[size_t(k)], pj[size_t(k)], lo, hi);
    // Equal bounds mean a fixed distance, so those pairs are left out, as are pairs with an upper
    // bound of 1000 or more.
    if (lo != hi && hi < 1000.0) vi.push_back(pi[size_t(k)]), vj.push_back(pj[size_t(k)]);
  }
  const long nv = long(vi.size());
  double tv = best_ns([&] {
    for (long k = 0; k < nv; ++k) {
      double lo, hi;
      drange(vi[size_t(k)], vj[size_t(k)], lo, hi);
      sink += lo + hi;
    }
  }, nv);
  double tc = best_ns([&] {
    for (long k = 0; k < n; ++k) sink += cdist(pi[size_t(k)], pj[size_t(k)], 0);
  }, n);
  // dr6sum over groups of 6 pairs (a methyl pseudo-atom against two protons).
  IArr pairs;
  const int m = 6;
  pairs.alloc(2, m);
  // The pairs are picked by number alone, atoms 11 to 16 with 41 to 46, so the molecule needs at
  // least 46 atoms.
  for (int k = 1; k <= m; ++k) pairs(1, k) = 10 + k, pairs(2, k) = 40 + k;
  // The list of selected structures is reduced to the single entry 0, the number that the cdist
  // calls also use.
  t.isstr.alloc(1), t.isstr(1) = 0;
  const long reps = 2000000;
  a0 = allocations;
  double t6 = best_ns([&] {
    for (long k = 0; k < reps; ++k) sink += dr6sum(pairs, m, 0, false);
  }, reps);
  long a6 = allocations - a0;
  double t6c = best_ns([&] {
    for (long k = 0; k < reps; ++k)
      for (int p = 1; p <= m; ++p) sink += cdist2(pairs(1, p), pairs(2, p), 0);
  }, reps);
  // angave on 1000 angles in two groups.
  std::vector<double> ang(1000);
  // Indices divisible by 3 fall near -2, the others near 1, each within 0.3. That makes 334 and
  // 666 angles in two groups that do not overlap.
  for (size_t k = 0; k < ang.size(); ++k) ang[k] = (k % 3 ? 1.0 : -2.0) + 0.3 * std::sin(double(k));
  std::vector<int> iclu(ang.size());
  double mean, sd, m1, m2, sd12;
  // angave is timed in a single run, not as the best of several like the kernels above.
  auto t0 = Clock::now();
  angave(ang.data(), int(ang.size()), mean, sd, m1, m2, sd12, iclu.data(), false);
  double secs = std::chrono::duration<double>(Clock::now() - t0).count();
  std::printf("molecule: %d residues, %d atoms; %ld neighbour pairs\n", t.nr, t.na, n);
  std::printf("drange: %.1f ns per call, %ld allocations in %ld calls x 5; cdist %.1f ns; ratio %.1f\n", tr,
              adr, n, tc, tr / tc);
  std::printf("drange over the %ld pairs with a torsion between them: %.1f ns per call\n", nv, tv);
  std::printf("dr6sum (6 pairs): %.1f ns per call, %ld allocations; 6 x cdist2 %.1f ns; ratio %.2f\n", t6, a6,
              t6c, t6 / t6c);
  std::printf("angave, 1000 angles: %.2f s (means %.3f %.3f)\n", secs, m1, m2);
  return sink == 0.123 ? 1 : 0;
}
