// The action attach of the atoms command: coordinates for atoms without them,
// from the library geometry of nearby rigidly connected atoms fitted onto
// their actual positions.
#include <algorithm>
#include <vector>

#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/numutil.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "model/geometry.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "model/selection.h"
#include "model/superpose.h"
#include "model/telvadata.h"
#include "peaks/atoms_actions.h"

namespace {

// Library-geometry coordinates of atoms 0..na, point by point.
std::vector<double> libgeometry() {
  Telvadata& d = telvadata;
  const KeepCurrent keep;
  // Only distances within rigid groups are used, so any torsions will do;
  // a plain orientation keeps the frame a proper rotation.
  d.dval(0) = 1.0;
  for (int k = -6; k <= -1; ++k) d.dval(k) = 0.0;
  d.i0styp = 1;
  gener();
  std::vector<double> lib(3 * (d.na + 1));
  for (int a = 0; a <= d.na; ++a)
    for (int i = 0; i < 3; ++i) lib[3 * a + i] = d.coo(i + 1, a);
  return lib;
}

struct Ref {
  int atom;
  double d2;
};

class Placer {
 public:
  Placer(const std::vector<double>& lib, int off) : lib_(lib), off_(off) {}

  bool has(int a) const { return telvadata.coo(1, off_ + a) != kNoCoord; }

  // Places atom a; false (warning given) when it has too few references.
  bool place(int a, double& rms, int p[3]) {
    std::vector<Ref> refs = rigidrefs(a);
    if (refs.size() < 3 && telvadata.nbond(a) == 1) acrossbond(a, refs);
    if (refs.size() < 3) {
      wrnmsg("Cannot attach atom " + who(a) + ".");
      return false;
    }
    int n = int(refs.size());
    std::vector<double> key(n);
    std::vector<int> idx(n);
    for (int k = 0; k < n; ++k) key[k] = refs[k].d2;
    rsort(key.data(), idx.data(), n, false);
    for (int k = 0; k < 3; ++k) p[k] = refs[idx[k] - 1].atom;
    rms = fit(a, p);
    if (rms > double(0.05f))
      wrnmsg("Large deviation from standard geometry for " + who(a) + " (rmsd = " + realf(rms, 0, 2) +
             " A).");
    return true;
  }

 private:
  const double* libpos(int a) const { return &lib_[3 * a]; }
  double* pos(int a) { return &telvadata.coo(1, off_ + a); }

  static std::string who(int a) {
    const Telvadata& d = telvadata;
    int r = d.iar(a);
    return strp(d.anam(a)) + " of " + strp(d.rnam(r)) + " " + intp(d.ir(r));
  }

  // Atoms of the residues r-1..r+1 with coordinates at a fixed distance from a.
  std::vector<Ref> rigidrefs(int a) {
    const Telvadata& d = telvadata;
    int r = d.iar(a);
    std::vector<Ref> refs;
    for (int j = d.ifira(std::max(r - 1, 1)); j < d.ifira(std::min(r + 2, d.nr + 1)); ++j) {
      if (j == a || d.iael(j) <= 0 || !has(j) || vardis(j, a)) continue;
      double s = 0.0;
      for (int i = 0; i < 3; ++i) s += (libpos(j)[i] - libpos(a)[i]) * (libpos(j)[i] - libpos(a)[i]);
      refs.push_back({j, s});
    }
    return refs;
  }

  // One more reference across a rotatable bond of a reference: the position
  // then depends on a torsion angle.
  void acrossbond(int a, std::vector<Ref>& refs) {
    const Telvadata& d = telvadata;
    for (size_t k = 0; k < refs.size(); ++k) {
      int j = refs[k].atom;
      for (int b = 1; b <= d.nbond(j); ++b) {
        int m = d.ibond(b, j);
        if (m < 1 || !has(m) || !vardis(m, a)) continue;
        refs.push_back({m, 1000.0});
        wrnmsg("Position of atom " + who(a) + " is not unique.");
        return;
      }
    }
  }

  // Superimposes the library points of the references onto their actual
  // places and puts a where its library point lands, shifted so that the
  // nearest reference sits exactly at its place.
  double fit(int a, const int p[3]) {
    double L[15], B[12];
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 3; ++i) L[3 * k + i] = libpos(p[k])[i], B[3 * k + i] = pos(p[k])[i];
    fourth(L);
    fourth(B);
    for (int i = 0; i < 3; ++i) L[12 + i] = libpos(a)[i];
    double x[12];
    std::copy(L, L + 12, x);
    double rms = rmsd(x, B, 4, 1, L, 5);
    double* c = pos(a);
    for (int i = 0; i < 3; ++i) c[i] = L[12 + i] + (B[i] - L[i]);
    return rms;
  }

  // Point 4 = point 1 + (point 2 - point 1) x (point 3 - point 1).
  static void fourth(double* q) {
    double u[3], v[3], w[3];
    for (int i = 0; i < 3; ++i) u[i] = q[3 + i] - q[i], v[i] = q[6 + i] - q[i];
    crossp(u, v, w);
    for (int i = 0; i < 3; ++i) q[9 + i] = q[i] + w[i];
  }

  const std::vector<double>& lib_;
  int off_;
};

int attach(const LArr& mask, bool overwrite, bool all) {
  const Telvadata& d = telvadata;
  std::vector<double> lib = libgeometry();
  int count = 0;
  putlin(4, "Attached atom    RMSD  Overlap atoms");
  int passes = all ? d.nsstr : 0;
  for (int k = 0; k <= passes; ++k) {
    Placer placer(lib, k == 0 ? 0 : d.isstr(k) * d.na);
    for (int a = 1; a <= d.na; ++a) {
      if (!mask(a) || (!overwrite && placer.has(a))) continue;
      double rms;
      int p[3];
      if (!placer.place(a, rms, p) || k != 0) continue;
      ++count;
      putlin(4, strn(adescr(a), -14) + realf(rms, 7, 2) + "  " +
                    strp(textio::fmta(d.anam(p[0]), 5) + textio::fmta(d.anam(p[1]), 5) +
                         textio::fmta(d.anam(p[2]), 5)));
    }
  }
  return count;
}

}  // namespace

void atomattach(Words& par, int& count) {
  params(par, count, "selection=*= overwrite all");
  if (haverr()) return;
  LArr mask;
  getsel("selection", 1, mask);
  if (haverr()) return;
  int n = attach(mask, option("overwrite"), option("all"));
  const Telvadata& d = telvadata;
  int undef = 0;
  for (int a = 1; a <= d.na; ++a) undef += d.coo(1, a) == kNoCoord;
  putlin(2, "Coordinates of " + plural(n, "atom") + " calculated; " + plural(undef, "undefined atom") +
                " remain.");
}
