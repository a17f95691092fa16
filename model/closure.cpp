// Ring closures and links held at their covalent geometry: the distance
// restraints that the program adds itself for every link, and the torsion
// angles that close a ring within one residue.
#include <algorithm>
#include <array>
#include <string>
#include <cmath>
#include <vector>

#include "mervol/linsolve.h"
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

namespace {

// The free angles of each ring closed within a residue whose torsions all
// belong to it, by link.
std::vector<std::pair<int, std::vector<int>>> rings() {
  const auto& d = telvadata;
  std::vector<std::pair<int, std::vector<int>>> out;
  for (int l = d.nlink0 + 1; l <= d.nlink; ++l) {
    int x = d.ialink(1, l), y = d.ialink(2, l), r = d.iar(x);
    if (d.iar(y) != r) continue;
    std::vector<int> p = path(x, y);
    // Only a ring whose torsions all belong to its residue closes at the
    // library's values of them.
    if (std::any_of(p.begin(), p.end(), [&](int k) { return k > d.ndfree || d.idr(k) != r; })) continue;
    out.emplace_back(l, std::move(p));
  }
  return out;
}

}  // namespace

std::vector<char> ringangles() {
  const auto& d = telvadata;
  std::vector<char> ring(std::size_t(std::max(d.ndfree, 0)) + 1, 0);
  for (const auto& [l, p] : rings())
    for (int k : p) ring[std::size_t(k)] = 1;
  return ring;
}

bool closerings(double open) {
  auto& d = telvadata;
  bool changed = false;
  for (const auto& [l, p] : rings()) {
    if (open > 0.0) {
      // A ring the coordinates close (its hydrogens in their pucker too)
      // keeps its angles.
      double worst = 0.0;
      for (int k = 1; k <= d.ncls; ++k)
        if (d.lcls(k) == l)
          worst = std::max(worst, std::fabs(std::sqrt(sqdist(&d.coo(1, d.iacls(1, k)), &d.coo(1, d.iacls(2, k)))) - d.dcls(k)));
      if (!(worst > open)) continue;
    }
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

namespace {

// The free angles that turn only side-chain atoms of their own residue (no
// backbone atom, nothing of another residue below them): a link may turn
// them without moving the chain.
std::vector<char> sidechain_leaves() {
  const auto& d = telvadata;
  const int nf = std::max(d.ndfree, 0);
  std::vector<char> leaf(std::size_t(nf) + 1, 1);
  leaf[0] = 0;
  auto backbone = [&](int a) {
    const std::string& n = d.anam(a);
    return n == "N" || n == "CA" || n == "C" || n == "O" || n == "OXT";
  };
  for (int a = 1; a <= d.na; ++a) {
    const int u = d.iaunit(a);
    if (u >= 1 && u <= nf && (backbone(a) || d.iar(a) != d.idr(u))) leaf[std::size_t(u)] = 0;
  }
  // Units after their parents in generation order: a unit with a child that
  // is no leaf is none.
  for (int p = nf; p >= 1; --p) {
    const int j = d.idgen(p), up = d.iprev(j);
    if (up >= 1 && up <= nf && (!leaf[std::size_t(j)] || d.idr(j) != d.idr(up))) leaf[std::size_t(up)] = 0;
  }
  return leaf;
}

// Whether atom a lies below free angle k (its unit is k or under it).
bool below(int a, int k) {
  const auto& d = telvadata;
  for (int u = d.iaunit(a), hops = 0; u >= 1 && hops <= d.ndfree; u = d.iprev(u), ++hops)
    if (u == k) return true;
  return false;
}

}  // namespace

int closelinks() {
  auto& d = telvadata;
  if (d.ncls < 1 || d.nlink0 < 1 || d.ndfree < 1) return 0;
  const std::vector<char> leaf = sidechain_leaves();
  int turned = 0;
  for (int l = 1; l <= d.nlink0; ++l) {
    std::vector<int> rows;
    for (int k = 1; k <= d.ncls; ++k)
      if (d.lcls(k) == l) rows.push_back(k);
    if (rows.empty()) continue;
    const int x = d.ialink(1, l), y = d.ialink(2, l);
    // The topmost side-chain angles on the path between the linked atoms.
    std::vector<int> free;
    for (int k : path(x, y))
      if (k >= 1 && k <= d.ndfree && leaf[std::size_t(k)] && !(d.iprev(k) >= 1 && leaf[std::size_t(d.iprev(k))]))
        free.push_back(k);
    if (free.empty()) continue;
    // The atoms the restraints measure, and which angle turns each.
    std::vector<int> atoms;
    for (int k : rows)
      for (int s = 1; s <= 2; ++s)
        if (std::find(atoms.begin(), atoms.end(), d.iacls(s, k)) == atoms.end()) atoms.push_back(d.iacls(s, k));
    std::vector<int> by(atoms.size(), -1);
    bool placed = true;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
      placed = placed && std::fabs(d.coo(1, atoms[i])) < 1e9;
      for (std::size_t j = 0; j < free.size(); ++j)
        if (below(atoms[i], free[j])) by[i] = int(j);
    }
    if (!placed) continue;
    auto at = [&](int a) { return int(std::find(atoms.begin(), atoms.end(), a) - atoms.begin()); };
    std::vector<std::array<double, 3>> p(atoms.size());
    for (std::size_t i = 0; i < atoms.size(); ++i) p[i] = {d.coo(1, atoms[i]), d.coo(2, atoms[i]), d.coo(3, atoms[i])};
    // The axis of each angle: the first column of its unit's frame, through
    // the frame's origin; turning by t moves an atom below it by
    // t e x (p - o).
    const std::size_t m = free.size();
    std::vector<std::array<double, 3>> e(m), o(m);
    for (std::size_t j = 0; j < m; ++j) {
      const int u = free[j];
      e[j] = {d.g1(1, u), d.g2(1, u), d.g3(1, u)};
      o[j] = {d.g1(4, u), d.g2(4, u), d.g3(4, u)};
    }
    auto misses = [&](std::vector<double>& r) {
      double sum = 0.0;
      r.resize(rows.size());
      for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& a = p[std::size_t(at(d.iacls(1, rows[i])))];
        const auto& b = p[std::size_t(at(d.iacls(2, rows[i])))];
        r[i] = std::sqrt(sqdist(a.data(), b.data())) - d.dcls(rows[i]);
        sum += r[i] * r[i];
      }
      return sum;
    };
    std::vector<double> r, jac(rows.size() * m), h(m * m), g(m), step, total(m, 0.0);
    double cost = misses(r);
    // A link the chains hold far open is for the calculation to close: the
    // side chains alone would only bend across it.
    if (std::any_of(r.begin(), r.end(), [](double v) { return std::fabs(v) > 1.0; })) continue;
    for (int iter = 0; iter < 20 && cost > 1e-10; ++iter) {
      for (std::size_t i = 0; i < rows.size(); ++i) {
        const int ia = at(d.iacls(1, rows[i])), ib = at(d.iacls(2, rows[i]));
        const auto& a = p[std::size_t(ia)];
        const auto& b = p[std::size_t(ib)];
        const double len = std::max(std::sqrt(sqdist(a.data(), b.data())), 1e-6);
        for (std::size_t j = 0; j < m; ++j) {
          double v = 0.0;
          for (auto [q, s] : {std::pair{ia, 1.0}, std::pair{ib, -1.0}}) {
            if (by[std::size_t(q)] != int(j)) continue;
            const auto& x = p[std::size_t(q)];
            const double w[3] = {x[0] - o[j][0], x[1] - o[j][1], x[2] - o[j][2]};
            const double dx[3] = {e[j][1] * w[2] - e[j][2] * w[1], e[j][2] * w[0] - e[j][0] * w[2],
                                  e[j][0] * w[1] - e[j][1] * w[0]};
            for (int c = 0; c < 3; ++c) v += s * (a[std::size_t(c)] - b[std::size_t(c)]) / len * dx[c];
          }
          jac[i * m + j] = v;
        }
      }
      for (std::size_t j = 0; j < m; ++j) {
        g[j] = 0.0;
        for (std::size_t i = 0; i < rows.size(); ++i) g[j] -= jac[i * m + j] * r[i];
        for (std::size_t k = 0; k < m; ++k) {
          double v = 0.0;
          for (std::size_t i = 0; i < rows.size(); ++i) v += jac[i * m + j] * jac[i * m + k];
          h[j * m + k] = v + (j == k ? 1e-6 + 1e-3 * v : 0.0);
        }
      }
      if (!solvespd(h, g, step)) break;
      // Each atom turned about its angle's axis by the step (Rodrigues).
      const auto old = p;
      for (std::size_t i = 0; i < atoms.size(); ++i) {
        const int j = by[i];
        if (j < 0) continue;
        const double t = step[std::size_t(j)], c = std::cos(t), s = std::sin(t);
        const double w[3] = {p[i][0] - o[std::size_t(j)][0], p[i][1] - o[std::size_t(j)][1], p[i][2] - o[std::size_t(j)][2]};
        const auto& k = e[std::size_t(j)];
        const double kw = k[0] * w[0] + k[1] * w[1] + k[2] * w[2];
        const double kx[3] = {k[1] * w[2] - k[2] * w[1], k[2] * w[0] - k[0] * w[2], k[0] * w[1] - k[1] * w[0]};
        for (int cc = 0; cc < 3; ++cc)
          p[i][std::size_t(cc)] = o[std::size_t(j)][std::size_t(cc)] + w[cc] * c + kx[cc] * s + k[std::size_t(cc)] * kw * (1.0 - c);
      }
      const double now = misses(r);
      if (!(now < cost)) {
        p = old;
        break;
      }
      cost = now;
      for (std::size_t j = 0; j < m; ++j) total[j] += step[j];
    }
    bool moved = false;
    for (std::size_t j = 0; j < m; ++j)
      if (total[j] != 0.0) d.dval(free[j]) += total[j], moved = true;
    turned += moved;
  }
  return turned;
}
