// Dihedral flips: consistent labelling of groups symmetric under a 180-degree
// turn about their torsion bond over a structure ensemble.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "mervol/messages.h"
#include "model/diststat.h"
#include "model/geometry.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "model/telvadata.h"
#include "restraints/anglecmd.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// Brings an angle in radians into (-pi, pi]: 3.5 becomes about -2.783, and -pi itself comes back
// as +pi.
double wrap(double v) {
  v = std::fmod(v, kTwoPi);
  if (v <= -kPi) v += kTwoPi;
  if (v > kPi) v -= kTwoPi;
  return v;
}

// Coordinates of atom a with no structure offset, so they come from slot 0; slot s starts at na *
// s.
const double* pos(int a) { return &telvadata.coo(1, a); }

}  // namespace

// Number of dihedral levels hanging below each dihedral, 0 for a last one. The downward loop needs
// every parent to have a lower number than its children, so that h[k] is final before it is passed
// on: in a chain 1-2-3, h[2] is 1 and h[1] is 2.
std::vector<int> flipheights(const IArr& iprev, int ndfree) {
  std::vector<int> h(size_t(std::max(ndfree, 0)) + 1, 0);
  for (int k = ndfree; k >= 1; --k) {
    int p = iprev(k);
    if (p >= 1) h[size_t(p)] = std::max(h[size_t(p)], h[size_t(k)] + 1);
  }
  return h;
}

// Finds for each point the one it lands on after a half turn about the axis through o along e,
// which must be a unit vector. An atom on the axis is its own partner; an empty group passes.
bool flippartners(const double* x, int n, const double* o, const double* e, std::vector<int>& partner) {
  partner.assign(size_t(n) + 1, 0);
  const double tol = double(0.001f);
  for (int i = 1; i <= n; ++i) {
    const double* p = x + 3 * (i - 1);
    double r[3] = {p[0] - o[0], p[1] - o[1], p[2] - o[2]};
    double re = r[0] * e[0] + r[1] * e[1] + r[2] * e[2];
    double img[3];
    // Reverses the part of r perpendicular to the axis and keeps the part along it.
    for (int c = 0; c < 3; ++c) img[c] = p[c] - 2.0 * (r[c] - re * e[c]);
    for (int m = 1; m <= n; ++m) {
      const double* q = x + 3 * (m - 1);
      double d2 = 0.0;
      for (int c = 0; c < 3; ++c) d2 += (q[c] - img[c]) * (q[c] - img[c]);
      // The tolerance applies to the squared distance, so points match within about 0.032.
      if (d2 <= tol) partner[size_t(i)] = m;
    }
  }
  for (int i = 1; i <= n; ++i)
    if (partner[size_t(i)] < 1 || partner[size_t(partner[size_t(i)])] != i) return false;
  return true;
}

void flip(const LArr& mask) {
  Telvadata& d = telvadata;
  const KeepCurrent keep;
  d.i0styp = 1;
  gener();
  std::vector<int> h = flipheights(d.iprev, d.ndfree);
  const int ns = std::max(d.nsstr, 0);
  std::vector<double> v(size_t(std::max(ns, 1))), v0(v.size());
  std::vector<int> iclu(v.size());
  const float axtol = 0.999f;
  int nflip = 0;
  for (int k = 1; k <= d.ndfree; ++k) {
    // Two or more levels below would leave more than one dihedral to compensate.
    if (!mask(k) || h[size_t(k)] >= 2) continue;
    const int a2 = d.ida(2, k), a3 = d.ida(3, k);
    double o[3], e[3];
    double len = 0.0;
    for (int c = 0; c < 3; ++c) o[c] = pos(a2)[c], e[c] = pos(a3)[c] - o[c], len += e[c] * e[c];
    len = std::sqrt(len);
    if (len <= 0.0) continue;
    for (double& c : e) c /= len;
    int comp = 0;
    // With one level below, the flip is possible only if the child's bond lies on the same axis:
    // the atoms beyond it then stay in place, and a half turn of the child makes up for the
    // exchanged labels.
    if (h[size_t(k)] == 1) {
      int j = 0;
      for (int i = k + 1; i <= d.ndfree && j == 0; ++i)
        if (d.iprev(i) == k) j = i;
      if (j == 0) continue;
      bool onaxis = true;
      for (int a : {d.ida(2, j), d.ida(3, j)}) {
        double r[3], re = 0.0, rr = 0.0;
        for (int c = 0; c < 3; ++c) r[c] = pos(a)[c] - o[c], re += r[c] * e[c], rr += r[c] * r[c];
        // Compares squared cosines, so no root is needed, and an atom at the origin o passes as 0
        // < 0 is false.
        if (re * re < double(axtol) * rr) onaxis = false;
      }
      if (!onaxis) continue;
      // Keeps the later pass of the loop from flipping the child on its own.
      h[size_t(j)] = 99;
      comp = j;
    }
    std::vector<int> g;
    std::vector<double> x;
    const int last = std::min(d.lda(k), d.na);
    for (int a = a3 + 1; a <= last; ++a)
      if (d.iaunit(a) == k) {
        g.push_back(a);
        x.insert(x.end(), pos(a), pos(a) + 3);
      }
    std::vector<int> partner;
    if (!flippartners(x.data(), int(g.size()), o, e, partner)) continue;
    ++nflip;
    if (ns < 1) continue;
    for (int s = 1; s <= ns; ++s) v[size_t(s - 1)] = wrap(d.dval(d.nd * d.isstr(s) + k));
    // The values before averaging; an entry that angave has changed marks a structure to flip.
    v0 = v;
    double mean, sd, m1, m2, sd12;
    angave(v.data(), ns, mean, sd, m1, m2, sd12, iclu.data(), true);
    for (int s = 1; s <= ns; ++s) {
      if (!(std::fabs(v[size_t(s - 1)] - v0[size_t(s - 1)]) > double(0.01f))) continue;
      const int slot = d.isstr(s);
      for (size_t i = 1; i <= g.size(); ++i) {
        int m = partner[i];
        // Each pair is exchanged once, from its lower index; a second swap would undo the first.
        if (m <= int(i)) continue;
        int ai = d.na * slot + g[i - 1], am = d.na * slot + g[size_t(m) - 1];
        for (int c = 1; c <= 3; ++c) std::swap(d.coo(c, ai), d.coo(c, am));
      }
      const bool flex = d.istyp(slot) == 1;
      // Outside type 1 the angle is measured from the coordinates, so the swap has to come first.
      d.dval(d.nd * slot + k) = flex ? v[size_t(s - 1)] : calang(k, slot);
      putlin(4, ddescr(k) + " flipped in structure " + intp(slot) + ".");
      if (comp > 0) {
        double& w = d.dval(d.nd * slot + comp);
        if (flex) {
          w += kPi;
          if (w > kPi) w -= kTwoPi;
        } else {
          w = calang(comp, slot);
        }
        putlin(4, ddescr(comp) + " compensated in structure " + intp(slot) + ".");
      }
    }
  }
  // Over no selected structure the angles are counted, not flipped: said.
  putlin(2, intp(nflip) + " angles flipped in " + plural(ns, "structure") +
                (ns == 0 ? ": no structure is selected, so nothing changed (structures select, or read cor or pdb)."
                         : "."));
}
