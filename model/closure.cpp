// Ring closures and links held at their covalent geometry: the distance
// restraints that the program adds itself for every link, and the torsion
// angles that close a ring within one residue.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mervol/messages.h"
#include "model/geometry.h"
#include "model/molecule.h"

namespace {

constexpr double kDeg = 0.017453292519943295;

// Heavy atoms of the chemical elements: their distances fix bond lengths and
// angles across a link; hydrogens follow their rigid units.
bool heavy(int a) {
  const auto& d = telvadata;
  return chemical_element(d.iael(a)) && d.iael(a) != 1;
}

// Library coordinates of atom a in the entry of residue r (which holds the
// neighbouring residues' atoms it names), nullptr when the entry lacks it.
const double* libxyz(int a, int r) {
  const auto& d = telvadata;
  int t = d.irlib(r);
  for (int k = 1; k <= d.nat(t); ++k)
    if (d.joffst(k, r) == a) return &d.coord(1, k, t);
  return nullptr;
}

// Covalent radius (A) by element, for links the table below leaves out.
double radius(int e) {
  switch (e) {
    case 1: return 0.31;
    case 6: return 0.76;
    case 7: return 0.71;
    case 8: return 0.66;
    case 15: return 1.07;
    case 16: return 1.05;
    case 34: return 1.20;
    default: return 1.0;
  }
}

// Length of a bond between residues (A): disulfide, thioether, peptide and
// single bonds as proteins have them; otherwise the sum of the radii.
double bondlength(int e1, int e2) {
  if (e1 > e2) std::swap(e1, e2);
  struct B {
    int a, b;
    double len;
  };
  static const B table[] = {{6, 6, 1.53}, {6, 7, 1.33}, {6, 8, 1.43}, {6, 16, 1.81},
                            {7, 7, 1.45}, {16, 16, 2.04}};
  for (const B& b : table)
    if (b.a == e1 && b.b == e2) return b.len;
  return radius(e1) + radius(e2);
}

// Bond angle (degrees) at a linked atom of element e with nb bonds, the link
// counted: C-S-S of a disulfide, planar carbon and nitrogen with three
// bonds, tetrahedral otherwise.
double bondangle(int e, int nb) {
  if (e == 16) return 104.0;
  if (nb == 3 && (e == 6 || e == 7)) return 120.0;
  return 109.5;
}

struct Builder {
  std::vector<int> a, b, link;
  std::vector<double> dist;

  bool has(int x, int y) const {
    for (std::size_t k = 0; k < a.size(); ++k)
      if ((a[k] == x && b[k] == y) || (a[k] == y && b[k] == x)) return true;
    return false;
  }
  void add(int x, int y, double v, int l) {
    if (!vardis(std::min(x, y), std::max(x, y)) || has(x, y) || !(v > 0.0)) return;
    a.push_back(x), b.push_back(y), dist.push_back(v), link.push_back(l);
  }
};

// The library distance of x and y when the entry of residue r holds both
// (a ring closed within the residue); 0 otherwise.
double libdist(int x, int y, int r) {
  const double* p = libxyz(x, r);
  const double* q = libxyz(y, r);
  return p && q ? std::sqrt(sqdist(p, q)) : 0.0;
}

// The restraints of link l between atoms x and y: the bond itself, and for
// every heavy atom c bonded to one of them the distance across the link to
// the other, which fixes the bond angle at the linked atom. A ring within a
// residue holds its hydrogens too: the torsions that close a ring close it
// in either pucker (proline's CG on either side of the plane of the other
// four atoms), but the hydrogens of each rigid unit follow the library's
// pucker only, so the distances of the hydrogens across the closing bond
// keep the ring in the pucker its hydrogens have.
void hold(Builder& h, int l, int x, int y) {
  const auto& d = telvadata;
  int r = d.iar(x);
  bool ring = d.iar(y) == r && l > d.nlink0;
  double bond = ring ? libdist(x, y, r) : 0.0;
  if (!(bond > 0.0)) bond = bondlength(d.iael(x), d.iael(y));
  h.add(x, y, bond, l);
  for (auto [p, q] : {std::pair{x, y}, std::pair{y, x}})
    for (int k = 1; k <= d.nbond(p); ++k) {
      int c = d.ibond(k, p);
      if (c == q || !chemical_element(d.iael(c)) || (!heavy(c) && !ring)) continue;
      double v = ring ? libdist(c, q, r) : 0.0;
      if (!(v > 0.0) && !heavy(c)) continue;
      if (!(v > 0.0)) {
        double s = std::sqrt(sqdist(&d.coo(1, c), &d.coo(1, p)));
        double th = bondangle(d.iael(p), d.nbond(p)) * kDeg;
        v = std::sqrt(s * s + bond * bond - 2.0 * s * bond * std::cos(th));
      }
      h.add(c, q, v, l);
    }
}

// The free torsion angles whose rotation changes the distance of atoms x and
// y: the tree path between their rigid units.
std::vector<int> path(int x, int y) {
  const auto& d = telvadata;
  std::vector<int> up, down;
  for (int u = d.iaunit(x); u >= 1; u = d.iprev(u)) up.push_back(u);
  for (int u = d.iaunit(y); u >= 1; u = d.iprev(u)) down.push_back(u);
  while (!up.empty() && !down.empty() && up.back() == down.back()) up.pop_back(), down.pop_back();
  up.insert(up.end(), down.begin(), down.end());
  return up;
}

}  // namespace

void closures() {
  auto& d = telvadata;
  Builder h;
  for (int l = 1; l <= d.nlink; ++l) {
    int x = d.ialink(1, l), y = d.ialink(2, l);
    if (x < 1 || x > d.na || y < 1 || y > d.na || !chemical_element(d.iael(x)) ||
        !chemical_element(d.iael(y)))
      continue;
    hold(h, l, x, y);
  }
  d.ncls = int(h.a.size());
  d.iacls.alloc(2, std::max(d.ncls, 1));
  d.dcls.alloc(std::max(d.ncls, 1));
  d.lcls.alloc(std::max(d.ncls, 1));
  for (int k = 1; k <= d.ncls; ++k) {
    d.iacls(1, k) = h.a[k - 1], d.iacls(2, k) = h.b[k - 1];
    d.dcls(k) = h.dist[k - 1], d.lcls(k) = h.link[k - 1];
  }
}

bool closerings() {
  auto& d = telvadata;
  bool changed = false;
  for (int l = d.nlink0 + 1; l <= d.nlink; ++l) {
    int x = d.ialink(1, l), y = d.ialink(2, l), r = d.iar(x);
    if (d.iar(y) != r) continue;
    std::vector<int> p = path(x, y);
    // Only a ring whose torsions all belong to its residue closes at the
    // library's values of them.
    if (std::any_of(p.begin(), p.end(), [&](int k) { return k > d.ndfree || d.idr(k) != r; })) continue;
    for (int k : p) {
      changed = changed || d.dval(k) != d.dval0(k);
      d.dval(k) = d.dval0(k);
    }
  }
  return changed;
}

ClosureCount closurecount(const std::vector<char>* used) {
  const auto& d = telvadata;
  ClosureCount c;
  std::vector<char> seen(std::size_t(std::max(d.nlink, 0)) + 1, 0);
  for (int k = 1; k <= d.ncls; ++k) {
    if (used && (std::size_t(k) >= used->size() || !(*used)[std::size_t(k)])) continue;
    ++c.restraints;
    int l = d.lcls(k);
    if (seen[std::size_t(l)]) continue;
    seen[std::size_t(l)] = 1;
    ++(l <= d.nlink0 ? c.links : c.rings);
  }
  return c;
}
