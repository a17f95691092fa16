// Shift agreement between peaks (pagree), duplicate-peak classes (dupass,
// eclazz), equivalence classes from pairs (eclass) and connected atoms (conatm).
#include <cmath>
#include <vector>

#include "mervol/messages.h"
#include "mervol/numutil.h"
#include "mervol/plot_fit.h"
#include "restraints/noeassign.h"

namespace {

// Inverse combined tolerances (d1, l1, d2, l2), rebuilt by pagree(0, ...).
std::vector<double> tolinv;
// Number of peak lists for which tolinv was built; tinv() needs it as the stride.
int tolnpkl = 0;

double& tinv(int d1, int l1, int d2, int l2) {
  std::size_t n = std::size_t(tolnpkl);
  return tolinv[std::size_t(d1 - 1) + 4 * (std::size_t(l1 - 1) + n * (std::size_t(d2 - 1) + 4 * std::size_t(l2 - 1)))];
}

double tolp(int d, int l) {
  Telvadata& t = telvadata;
  return std::max(t.tolppm[d - 1], t.tolpkl(d, l));
}

// Agreement limit of two peaks, held in single precision.
const double kAgree = double(0.0001f);

}  // namespace

// Returns 0 if a shift difference exceeds its combined tolerance, otherwise a value that falls
// from 1 as the differences grow. A call with ip1 = 0 only rebuilds the tolerance table and must
// come first.
double pagree(int ip1, int ip2, int id1, int id2, int ia, double fac) {
  Telvadata& t = telvadata;
  if (ip1 == 0) {
    tolnpkl = t.npkl;
    tolinv.assign(std::size_t(16) * std::size_t(t.npkl) * std::size_t(t.npkl), 0.0);
    for (int l2 = 1; l2 <= t.npkl; ++l2)
      for (int d2 = 1; d2 <= 4; ++d2)
        for (int l1 = 1; l1 <= t.npkl; ++l1)
          for (int d1 = 1; d1 <= 4; ++d1) {
            double a = tolp(d1, l1), b = tolp(d2, l2);
            // Tolerances of 0.03 and 0.04 combine to 0.05, so a difference of 0.05 scales to
            // exactly 1.
            tinv(d1, l1, d2, l2) = 1.0 / std::sqrt(a * a + b * b);
          }
    return 0.0;
  }
  int l1 = t.ipkl(ip1), l2 = t.ipkl(ip2);
  // For a known atom, the difference between its own shifts in the two lists is taken out first.
  double c1 = ia > 0 ? t.shift(ia, l1) - t.shift(ia, l2) : 0.0;
  double x1 = std::fabs(t.ppm(id1, ip1) - t.ppm(id2, ip2) - c1) * tinv(id1, l1, id2, l2);
  if (x1 > 1.0) return 0.0;
  double s2 = x1 * x1;
  // Dimensions 1 and 4, and 2 and 3, belong together. The partner is tested only if both lists
  // have that dimension.
  int e1 = 5 - id1, e2 = 5 - id2;
  if (e1 <= t.ndim(l1) && e2 <= t.ndim(l2)) {
    int h = ia > 0 ? t.iah(ia) : 0;
    double c2 = h > 0 ? t.shift(h, l1) - t.shift(h, l2) : 0.0;
    double x2 = std::fabs(t.ppm(e1, ip1) - t.ppm(e2, ip2) - c2) * tinv(e1, l1, e2, l2);
    if (x2 > 1.0) return 0.0;
    s2 += x2 * x2;
  }
  double s = std::fabs(fac);
  if (id1 == id2 && l1 == l2) s *= 0.75;
  // A zero scale accepts only an exact match instead of dividing by zero.
  if (s == 0.0) return s2 == 0.0 ? 1.0 : 0.0;
  return gammq(1.5, s2 / (2.0 * s * s));
}

// Joins agreeing peaks of the group i1 to i2 into classes. Each peak starts as its own class, and
// the classes of earlier peaks that agree with it are pointed to it; the last loop makes the
// members name their representative directly.
void eclazz(IArr& idup, int n, int i1, int i2, const IArr& iord, const IArr& ip, int& npair,
            double fac) {
  (void)n;
  npair = 0;
  if (i1 > i2) return;
  idup(iord(i1)) = iord(i1);
  for (int k = i1 + 1; k <= i2; ++k) {
    int ok = iord(k), pk = ip(ok);
    idup(ok) = ok;
    for (int m = i1; m <= k - 1; ++m) {
      int om = iord(m);
      idup(om) = idup(idup(om));
      int pm = ip(om);
      double a = pagree(pk, pm, 1, 1, 0, fac);
      if (a == 0.0) continue;
      if (a * pagree(pk, pm, 2, 2, 0, fac) > kAgree) {
        ++npair;
        idup(idup(idup(om))) = ok;
      }
    }
  }
  for (int m = i1; m <= i2; ++m) idup(iord(m)) = idup(idup(iord(m)));
}

void dupass(const IArr& ip, int n, IArr& idup, double fac) {
  Telvadata& t = telvadata;
  std::vector<int> key(std::size_t(std::max(n, 0))), ord(key.size());
  for (int i = 1; i <= n; ++i) {
    int l = t.ipkl(ip(i)), k = 0, w = 1;
    // Packs the codes of all dimensions into one number, two decimal digits each: codes 1 and 6
    // give 601. Only peaks with equal keys are compared.
    for (int d = 1; d <= t.ndim(l); ++d, w *= 100) k += w * t.ipel(d, l);
    key[std::size_t(i - 1)] = k;
  }
  if (n > 0) isort(key.data(), ord.data(), n, false);
  IArr iord;
  iord.alloc(std::max(n, 1));
  for (int i = 1; i <= n; ++i) iord(i) = ord[std::size_t(i - 1)];
  int count = 0;
  for (int g1 = 1; g1 <= n;) {
    int g2 = g1;
    while (g2 < n && key[std::size_t(g2)] == key[std::size_t(g1 - 1)]) ++g2;
    pagree(0, 0, 0, 0, 0, fac);
    int np = 0;
    eclazz(idup, n, g1, g2, iord, ip, np, fac);
    count += np;
    g1 = g2 + 1;
  }
  putlin(4, "Duplicate peak pairs: " + intp(count));
}

// Follows links to the root of each member and joins the roots. Pairs (1,2) and (2,3) leave 1, 2
// and 3 with class 3; an element in no pair keeps its own number.
void eclass(IArr& nf, int n, const IArr& list, int m) {
  for (int i = 1; i <= n; ++i) nf(i) = i;
  auto root = [&](int a) {
    while (nf(a) != a) a = nf(a);
    return a;
  };
  for (int j = 1; j <= m; ++j) {
    int ra = root(list(1, j)), rb = root(list(2, j));
    if (ra != rb) nf(ra) = rb;
  }
  for (int i = 1; i <= n; ++i) nf(i) = root(i);
}

// Mode 1 lists the bonded atoms of element iel, but for an atom with code below 2 just its iah
// partner, whatever iel is. Mode 2 lists the other atoms of the residue, with codes below 1
// treated as 1.
void conatm(int ia, int iel, int mode, IArr& list, int& n) {
  Telvadata& t = telvadata;
  n = 0;
  if (mode == 1) {
    if (t.iael(ia) < 2) {
      n = 1;
      list(1) = t.iah(ia);
      return;
    }
    for (int b = 1; b <= t.nbond(ia); ++b) {
      int a = t.ibond(b, ia);
      if (t.iael(a) == iel) list(++n) = a;
    }
  } else if (mode == 2) {
    int r = t.iar(ia);
    for (int a = t.ifira(r); a < t.ifira(r + 1); ++a)
      if (a != ia && std::max(t.iael(a), 1) == iel) list(++n) = a;
  }
}
