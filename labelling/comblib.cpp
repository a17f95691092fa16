// Choices of m out of n items in revolving-door order and the counts of
// choices, in the 32-bit arithmetic the callers expect.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "labelling/patternopt.h"
#include "labelling/plainline.h"

namespace comblib {

namespace {
// 32-bit wrap-around product, free of signed overflow.
int wrapmul(int a, int b) { return int(uint32_t(a) * uint32_t(b)); }
}  // namespace

// Steps choice, an array of n flags with m of them 1, to the next choice in place by swapping one
// item out and one in. With n = 3 and m = 1 it goes 100, 001, 010 and back to 100. Nothing signals
// the end, so the caller counts the steps.
void nxcbn(const int& n, const int& m, int* choice) {
  if (m >= n || m == 0) return;
  auto c = [&](int i) -> int& { return choice[i - 1]; };
  auto flip = [&](int i) { c(i) = 1 - c(i); };
  // j becomes the length of the run of equal flags at the end: 0110 gives 1, 0011 gives 2.
  int j = 0;
  for (int k = 1; k <= n - 1; ++k)
    if (c(n - k) != c(n)) {
      j = k;
      break;
    }
  if (c(n) == 0) {
    if (m % 2 == 0) {
      flip(n - j), flip(n - j + 1);
    } else if (n - j - 1 == 0) {
      flip(1), flip(n - m + 1);
    } else {
      bool both = c(n - j) == 1 && c(n - j - 1) == 1;
      flip(n - j - 1);
      flip(both ? n : n - j);
    }
    return;
  }
  if ((m + j) % 2 == 1) {
    if (n - j - 1 > 0) {
      for (int p = n - j; p >= 2; --p) {
        if (c(p) != 1) continue;
        bool was0 = c(p - 1) == 0;
        flip(p - 1);
        flip(was0 ? n - j + 1 : n - j);
        return;
      }
    }
    flip(1), flip(n - m + 1);
    return;
  }
  flip(n - j), flip(std::min(n - j + 2, n));
}

// The largest exact result is 12! = 479001600; from 13 on the product wraps. Any n below 2 gives
// 1.
int factorial(int n) {
  int f = 1;
  for (int i = 2; i <= n; ++i) f = wrapmul(f, i);
  return f;
}

// Divides the falling product n(n-1)... of k factors by k!: for 5 and 2 that is 20 / 2 = 10. With
// n = 0 the result is 1 whatever k is.
int ntiefk(int n, int k) {
  if (n == 0) return 1;
  int prod = 1;
  for (int i = 0; i < k; ++i) prod = wrapmul(prod, n - i);
  if (k < 2) return prod;
  int div = wrapmul(k, factorial(k - 1));
  // A wrapped divisor of 0 only comes from a k far beyond the 32-bit range.
  if (div == 0) return 0;
  return int(uint32_t(int64_t(prod) / div));
}

// Changes the caller's k to n - k when that is smaller: n = 5 with k = 4 returns 5 and leaves k at
// 1.
int binomial(int n, int& k) {
  if (k > n) return 0;
  if (k > n / 2) k = n - k;
  double c = 1.0;
  for (int i = 1; i <= k; ++i) c = c * (n - k + i) / i;
  double r = std::trunc(c + 0.5);
  // Values this large do not fit the 64-bit conversion below, so they give 0; smaller ones keep
  // their low 32 bits.
  if (!(std::fabs(r) < 9.0e18)) return 0;
  return int(uint32_t(int64_t(r)));
}

// Steps before it prints, so the starting choice appears last, when the cycle closes.
void testcombi() {
  const int n = 3;
  for (int m = 1; m <= 3; ++m) {
    int choice[3] = {0, 0, 0};
    for (int i = 0; i < m; ++i) choice[i] = 1;
    int count = factorial(3) / (factorial(3 - m) * factorial(m));
    plain::line("");
    plain::Line().s("nxcbn: m=").i(m).s(" (n tief m)=").i(count).put();
    for (int s = 0; s < count; ++s) {
      nxcbn(n, m, choice);
      plain::Line().l(choice[0] == 1).put();
      std::string t;
      for (int i = 1; i <= 3; ++i) {
        char b[8];
        std::snprintf(b, sizeof b, "%2d ", choice[i - 1] == 1 ? i : 0);
        t += b;
      }
      plain::line(t);
    }
  }
}

}  // namespace comblib
