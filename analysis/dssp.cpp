// Kernels of the secondary-structure assignment: hydrogen-bond test and the
// character-line helpers.
#include "analysis/dssp.h"

#include <algorithm>

#include "model/geometry.h"

namespace {

// The electrostatic factor is a single-precision constant in the method.
const double kHbFactor = double(27.888f);

bool element(int a, int e) { return telvadata.iael(a) == e; }

}  // namespace

bool kshb(int c, int n, int nmin) {
  const Telvadata& d = telvadata;
  if (c <= 0 || n <= 0) return false;
  if (std::abs(d.iar(n) - d.iar(c)) < 2) return false;
  for (int kh = 1; kh <= d.nbond(n); ++kh) {
    const int h = d.ibond(kh, n);
    if (h <= 0 || !element(h, 1)) continue;
    for (int ko = 1; ko <= d.nbond(c); ++ko) {
      const int o = d.ibond(ko, c);
      if (o <= 0 || !element(o, 8)) continue;
      int count = 0;
      if (count >= nmin) return true;
      for (int k = 1; k <= d.nsstr; ++k) {
        const int s = d.isstr(k);
        const double e = kHbFactor * (1.0 / cdist(o, n, s) + 1.0 / cdist(c, h, s) -
                                      1.0 / cdist(o, h, s) - 1.0 / cdist(c, n, s));
        if (e <= -0.5 && ++count >= nmin) return true;
      }
    }
  }
  return false;
}

void seqaa(const std::string& line, const std::vector<int>& index, int count, std::string& out) {
  out.assign(size_t(std::max(count, 0)), ' ');
  for (int c = 1; c <= count; ++c) {
    const int i = index[size_t(c - 1)];
    if (i >= 1 && size_t(i) <= line.size()) out[size_t(c - 1)] = line[size_t(i - 1)];
  }
}

void push(IArr& list, int n, int newv, int old) {
  for (int i = 1; i <= n; ++i)
    if (list(i) == old) {
      list(i) = newv;
      return;
    }
}

void translt_psi(const std::string& from, const std::string& to, int nt, std::string& text, int nc) {
  const int m = std::min<int>(nc, int(text.size()));
  for (int i = 0; i < m; ++i)
    for (int k = 0; k < nt && size_t(k) < from.size() && size_t(k) < to.size(); ++k)
      if (from[size_t(k)] == text[size_t(i)]) {
        text[size_t(i)] = to[size_t(k)];
        break;
      }
}
