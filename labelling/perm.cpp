// Permutations and random numbers of the schedule engine.
#include "labelling/perm.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>
#if __has_include("mervol/numutil.h")
#include "mervol/numutil.h"
#else
// Shuffles integers, draws uniform deviates and steps through permutations in lexicographic order.
// The random routines take their numbers from ran1. lpg and testpermutations share lpg_step, which
// rearranges the array in place and adds to the counters handed to it: lpg passes the global
// lpg_counters, while the test counts in locals and copies them there at the end. byterandtest is
// a console dialogue around rperm and ends the program.
double ran1(int& idum);
#endif
#include "mervol/outfile.h"
#include "mervol/sysos.h"

LpgCounters lpg_counters;

// Swaps each position p in turn with a position j in p..n, so a stays a permutation throughout.
// Draws come in blocks of at most 100, the size of u.
void rperm(int* a, int n) {
  if (n < 1) return;
  for (int i = 1; i <= n; ++i) a[i - 1] = i;
  float u[100];
  for (int first = 1; first <= n; first += 100) {
    int m = std::min(100, n - first + 1);
    int seed = 49;
    for (int k = 0; k < m; ++k) u[k] = (float)ran1(seed);
    for (int k = 0; k < m; ++k) {
      int p = first + k;
      float prod = (float)(n - p + 1) * u[k];
      // The draw must be below 1 to keep j within p..n: with n = 5, p = 2 and a draw of 0.6, prod
      // is 2.4 and j is 4.
      int j = p + (int)prod;
      int t = a[p - 1];
      a[p - 1] = a[j - 1];
      a[j - 1] = t;
    }
  }
}

void rand(float* u, int n) {
  if (n < 1) return;
  int seed = 49;
  for (int i = 0; i < n; ++i) u[i] = (float)ran1(seed);
}

void irand(int* iu, int n, int lo, int hi) {
  for (int i = 0; i < n; ++i) {
    float u;
    rand(&u, 1);
    double x = (double)(hi - lo + 1) * (double)u + lo;
    // floor also rounds down below zero: lo = -2, hi = 2 and a draw of 0.3 give x = -0.5 and so
    // -1, where a cast would give 0.
    iu[i] = (int)std::floor(x);
  }
}

namespace {
// The successor step with explicit counters, shared by lpg and the test.
template <class C>
void lpg_step(int n, int* a1, int& more, C& c1, C& c2, int* s) {
  auto a = [a1](int i) -> int& { return a1[i - 1]; };
  int x = a(n - 1), y = a(n);
  if (x < y) {
    c1 += 1;
    a(n - 1) = y;
    a(n) = x;
    more = 1;
    return;
  }
  if (n >= 3) {
    int z = a(n - 2);
    // The last two entries descend here. With z < x only the last three change: 1 3 2 becomes 2 1
    // 3, and 2 3 1 becomes 3 1 2.
    if (z < x) {
      s[4] += 1;
      c1 += 3;
      more = 1;
      if (z < y) {
        s[5] += 1;
        a(n - 2) = y; a(n - 1) = z; a(n) = x;
      } else {
        s[6] += 1;
        a(n - 2) = x; a(n - 1) = y; a(n) = z;
      }
      return;
    }
  }
  s[1] += 1;
  c1 += 3;
  s[2] += 1;
  // The last three entries descend, so the search for a rise continues leftwards from n - 3.
  // Without one, more = 0 and the array stays as it is.
  int k = n - 3;
  while (true) {
    if (k < 1) { more = 0; return; }
    if (a(k) < a(k + 1)) break;
    s[3] += 1;
    c2 += 1;
    k -= 1;
    if (k < 1) { more = 0; return; }
    s[2] += 1;
    c1 += 1;
  }
  more = 1;
  s[7] += 1;
  int v = a(k);
  // The tail after k descends, so y is its smallest entry. If v < y, y takes slot k without a
  // search: 1 4 3 2 becomes 2 1 3 4.
  if (v < y) {
    c1 += 1;
    s[8] += 1;
    int old = a(k + 1);
    a(k) = y;
    a(k + 1) = v;
    a(n) = old;
  } else {
    s[9] += 1;
    c1 += 2;
    s[10] += 1;
    int j = n - 1;
    // Ends at k + 1 at the latest, because a(k + 1) > v.
    while (!(a(j) > v)) {
      s[11] += 1;
      s[10] += 1;
      c1 += 1;
      j -= 1;
    }
    std::swap(a(k), a(j));
    std::swap(a(k + 1), a(n));
  }
  s[12] += 1;
  s[13] += 1;
  c2 += 1;
  // The ends of the tail are already exchanged; reversing what lies between them makes it
  // ascending.
  for (int lo = k + 2, hi = n - 1; lo < hi; ++lo, --hi) {
    std::swap(a(lo), a(hi));
    s[13] += 1;
    s[14] += 1;
    c2 += 1;
  }
}
}  // namespace

void lpg(int n, int* a, int& more) {
  // A single entry has no successor, and lpg_step reads entry n - 1.
  if (n < 2) { more = 0; return; }
  lpg_step(n, a, more, lpg_counters.c[1], lpg_counters.c[2], lpg_counters.s);
}

void testpermutations() {
  static const char* names[14] = {"L22XGE", "L22TES", "L22YGE", "L22YGT", "L2XLTZ", "L2XGEZ", "L3TES",
                                  "L3EASI", "L41TES", "L31LOP", "L31YGE", "L41REV", "L4LOP", "L4KLTL"};
  OutFile file;
  if (!file.open("LPGTES.LIS", false)) return;
  std::ostream& f = file.stream();
  char field[32];
  f << "  N";
  for (auto nm : names) {
    std::snprintf(field, sizeof field, "     %6s", nm);
    f << field;
  }
  f << "\n";
  const int n = 25;
  int a[n];
  for (int i = 0; i < n; ++i) a[i] = i + 1;
  long long c1 = 0, c2 = 0;
  int s[15] = {};
  int b1 = 0, b2 = 0, more = 1;
  while (more) {
    lpg_step(n, a, more, c1, c2, s);
    // Carries billions into b1, so that the last printf can join both parts: b1 = 3 and c1 = 42
    // print as 3000000042.
    if (c1 > 1000000000) { c1 -= 1000000000; ++b1; }
    if (c2 > 1000000000) { c2 -= 1000000000; ++b2; }
  }
  lpg_counters.c[1] = (int)c1;
  lpg_counters.c[2] = (int)c2;
  for (int k = 1; k <= 14; ++k) lpg_counters.s[k] = s[k];
  std::snprintf(field, sizeof field, "%3d", n);
  f << field;
  for (int k = 1; k <= 14; ++k) {
    std::snprintf(field, sizeof field, "%11d", s[k]);
    f << field;
  }
  f << "\n";
  file.commit();
  std::printf("%3d%4d%09lld%4d%09lld\n", n, b1, c1, b2, c2);
}

void byterandtest() {
  std::string line;
  std::cout << "** Random Permutation of the first N Integers **\n";
  std::cout << "Please enter the value of N (or press Enter to quit):\n";
  std::cout.flush();
  int nn = 0;
  if (std::getline(std::cin, line) && std::sscanf(line.c_str(), "%d", &nn) == 1 && nn != 0 && nn < 1000) {
    for (int rep = 0; rep < 9999; ++rep) {
      std::cout << "Please enter 3 integer seeds, each >0 & <30000:\n";
      std::cout.flush();
      int s1, s2, s3;
      if (!std::getline(std::cin, line) || std::sscanf(line.c_str(), "%d %d %d", &s1, &s2, &s3) != 3 || s1 == 0)
        break;
      // A negative N passes the check above; rperm then returns at once and nothing is listed.
      std::vector<int> p(nn > 0 ? nn : 1);
      rperm(p.data(), nn);
      char b[64];
      std::snprintf(b, sizeof b, " Random permutation of the 1st %4d integers:\n", nn);
      std::cout << b;
      for (int i = 0; i < nn; ++i) {
        std::snprintf(b, sizeof b, "%4d", p[i]);
        std::cout << b;
        if ((i + 1) % 20 == 0 || i + 1 == nn) std::cout << '\n';
      }
    }
  }
  stopit(0);
}
