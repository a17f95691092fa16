// The command "molecules": the division of a multimer into molecules, the
// maps of equivalent atoms and torsion angles, and the contact groups.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "mervol/messages.h"
#include "mervol/numutil.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "mervol/vardata.h"
#include "model/lookup.h"
#include "model/restrgroups.h"
#include "model/selection.h"
#include "model/telvadata.h"
#include "restraints/restraints.h"

namespace {

using textutil::rtrim;

// Molecule of each residue (index 0 unused) from the ranges in words[0..n-1];
// false after an error.
bool fromranges(const Words& w, int n, std::vector<int>& mol) {
  const Telvadata& d = telvadata;
  for (int k = 1; k <= n; ++k) {
    int lo = d.ir(1), hi = d.ir(d.nr);
    bool err = false;
    rangei(w[size_t(k - 1)], lo, hi, err);
    if (err) {
      errmsg("Illegal residue range " + strp(w[size_t(k - 1)]) + ".");
      return false;
    }
    for (int r = 1; r <= d.nr; ++r) {
      if (d.ir(r) < lo || d.ir(r) > hi) continue;
      if (mol[size_t(r)] != 0) {
        errmsg("Overlapping molecules.");
        return false;
      }
      mol[size_t(r)] = k;
    }
  }
  return true;
}

bool separator(int r) {
  const Telvadata& d = telvadata;
  for (int a = d.ifira(r); a < d.ifira(r + 1); ++a)
    if (!linker_element(d.iael(a))) return false;
  return true;
}

// The chain letter of a residue taken from a structure file (its
// identifier begins with it), else 0.
char chain_letter(int r) {
  const std::string& id = telvadata.rid(r);
  return !id.empty() && std::isalpha(static_cast<unsigned char>(id[0])) ? id[0] : 0;
}

// Molecules as the runs of residues between separator residues; separators
// at a gap inside one chain (the same chain letter on both sides) join.
int fromsequence(std::vector<int>& mol) {
  const Telvadata& d = telvadata;
  bool any = false;
  for (int r = 1; r <= d.nr; ++r) any = any || separator(r);
  if (!any) return 1;
  int n = 0, last = 0;
  for (int r = 1; r <= d.nr; ++r) {
    if (separator(r)) continue;
    const bool gap = last > 0 && chain_letter(last) != 0 && chain_letter(last) == chain_letter(r);
    if (n == 0 || (separator(r - 1) && !gap)) ++n;
    mol[size_t(r)] = n;
    last = r;
  }
  return std::max(n, 1);
}

void torsionmaps() {
  Telvadata& d = telvadata;
  std::vector<std::vector<int>> list(size_t(d.nmol) + 1);
  for (int j = 1; j <= d.nd; ++j) {
    const int t = d.idord(j);
    if (t < 1 || t > d.nd) continue;
    const int m = d.irmol(d.idr(t));
    if (m >= 1) list[size_t(m)].push_back(t);
  }
  size_t c = list[1].size();
  for (int m = 2; m <= d.nmol; ++m) c = std::min(c, list[size_t(m)].size());
  for (int m = 1; m <= d.nmol; ++m) list[size_t(m)].erase(list[size_t(m)].begin(), list[size_t(m)].end() - long(c));
  if (c == 0) return;
  for (int m = 1; m <= d.nmol; ++m)
    for (int m2 = 1; m2 <= d.nmol; ++m2) {
      const auto &a = list[size_t(m)], &b = list[size_t(m2)];
      bool same = true;
      for (size_t k = 0; k < c && same; ++k) same = d.dnam(a[k]) == d.dnam(b[k]);
      if (same)
        for (size_t k = 0; k < c; ++k) d.idsym(a[k], m2) = b[k];
    }
}

void atommaps() {
  Telvadata& d = telvadata;
  std::vector<int> first(size_t(d.nmol) + 1, 0), count(size_t(d.nmol) + 1, 0);
  for (int a = d.na; a >= 1; --a) {
    const int m = d.iamol(a);
    if (m >= 1) first[size_t(m)] = a, ++count[size_t(m)];
  }
  for (int m = 1; m <= d.nmol; ++m)
    for (int m2 = 1; m2 <= d.nmol; ++m2) {
      if (count[size_t(m)] != count[size_t(m2)] || count[size_t(m)] == 0) continue;
      const int off = first[size_t(m2)] - first[size_t(m)];
      for (int a = 1; a <= d.na; ++a)
        if (d.iamol(a) == m) d.iasym(a, m2) = a + off;
    }
}

void listing() {
  const Telvadata& d = telvadata;
  int shown = 0;
  for (int m = 1; m <= d.nmol; ++m) {
    int lo = 0, hi = 0;
    for (int r = 1; r <= d.nr; ++r)
      if (d.irmol(r) == m) hi = r, lo = lo ? lo : r;
    if (lo) putlin(2, "Molecule " + intp(m) + ": residues " + intp(d.ir(lo)) + ".." + intp(d.ir(hi))), ++shown;
  }
  // No molecule line shown: said what there is instead (one molecule with
  // every residue in molecule 0 is the whole sequence).
  if (shown == 0)
    putlin(2, d.nmol == 0   ? "No molecules defined."
              : d.nmol == 1 ? "One molecule: the whole sequence."
                            : plural(d.nmol, "molecule") + " defined, none with residues.");
  if (inflev() < 4 || d.nmol < 2) return;
  auto line = [&](int x, bool atom) {
    std::string s = rtrim(atom ? adescr(x) : ddescr(x));
    for (int m = 2; m <= d.nmol; ++m) {
      const int y = atom ? d.iasym(x, m) : d.idsym(x, m);
      s += " - " + (y >= 1 ? rtrim(atom ? adescr(y) : ddescr(y)) : std::string("-"));
    }
    putlin(4, strp(s.substr(0, 250)));
  };
  putlin(4, "Equivalent atoms:");
  for (int a = 1; a <= d.na; ++a)
    if (d.iamol(a) == 1) line(a, true);
  putlin(4, "Equivalent torsion angles:");
  for (int j = 1; j <= d.nd; ++j) {
    const int t = d.idord(j);
    if (t >= 1 && t <= d.nd && d.irmol(d.idr(t)) == 1) line(t, false);
  }
}

void define(Words& par, int& count) {
  params(par, count, "*");
  if (haverr()) return;
  Telvadata& d = telvadata;
  if (count >= 1) {
    std::vector<int> mol(size_t(d.nr) + 1, 0);
    int n = count;
    if (count == 1 && par[0] == "*") {
      n = fromsequence(mol);
    } else if (!fromranges(par, count, mol)) {
      return;
    }
    d.nmol = n;
    for (int r = 1; r <= d.nr; ++r) d.irmol(r) = mol[size_t(r)];
  }
  for (int a = 1; a <= d.na; ++a) d.iamol(a) = d.irmol(d.iar(a));
  d.iasym.alloc(d.na, std::max(d.nmol, 1));
  d.idsym.alloc(d.nd, std::max(d.nmol, 1));
  if (d.nmol >= 2) {
    torsionmaps();
    atommaps();
    d.ipp.alloc(d.nmol, d.nmol);
    for (int m = 1; m <= d.nmol; ++m)
      for (int m2 = 1; m2 <= d.nmol; ++m2) d.ipp(m, m2) = m == m2 ? 1 : 2;
  }
  listing();
}

void contacts(Words& par, int& count) {
  params(par, count, "*");
  if (haverr()) return;
  Telvadata& d = telvadata;
  std::vector<std::vector<int>> pairs(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    std::string w = par[size_t(k)];
    if (w.size() > 2 && w.compare(w.size() - 2, 2, "=0") == 0) w.resize(w.size() - 2);
    if (!contactword(w, d.nmol, pairs[size_t(k)])) {
      // Checked before ipp is touched, so a bad word leaves the groups as they were.
      errmsg("Illegal parameter " + strq(par[size_t(k)]) + ".");
      return;
    }
  }
  d.ipp.alloc(d.nmol, d.nmol);
  for (int k = 0; k < count; ++k) {
    const std::string& w = par[size_t(k)];
    const bool none = w.size() > 2 && w.compare(w.size() - 2, 2, "=0") == 0;
    const int group = none ? -1 : k + 1;
    const auto& p = pairs[size_t(k)];
    for (size_t i = 0; i + 1 < p.size(); i += 2) {
      int& e = d.ipp(p[i], p[i + 1]);
      if (e == 0)
        e = group;
      else
        wrnmsg("Duplicate symmetric contact definition ignored.");
    }
  }
  int counter = count + 1;
  for (int m = 1; m <= d.nmol; ++m)
    for (int m2 = 1; m2 <= d.nmol; ++m2) {
      int& e = d.ipp(m, m2);
      if (e > 0) continue;
      e = e == 0 ? counter : -counter;
      ++counter;
    }
  putlin(2, plural(count, "group") + " of symmetric contacts created.");
}

void identity(Words& par, int& count) {
  params(par, count, "selection=*= cyclic");
  if (haverr()) return;
  DArr<bool> sel;
  getsel("selection", 2, sel);
  if (haverr()) return;
  Telvadata& d = telvadata;
  const bool cyclic = option("cyclic");
  std::vector<std::pair<int, int>> pairs;
  for (int i = 1; i <= d.ndfree; ++i) {
    if (!sel(i)) continue;
    const int m0 = d.irmol(d.idr(i));
    for (int m = 1; m <= d.nmol; ++m) {
      const int j = d.idsym(i, m);
      if (j <= i || !sel(j)) continue;
      const int mj = d.irmol(d.idr(j));
      if (cyclic && !identitypair(m0, mj, d.nmol)) continue;
      pairs.emplace_back(i, j);
    }
  }
  d.nide = int(pairs.size());
  d.ided.alloc(2, d.nide);
  d.diviol.alloc(d.nide);
  for (int k = 1; k <= d.nide; ++k) d.ided(1, k) = pairs[size_t(k - 1)].first, d.ided(2, k) = pairs[size_t(k - 1)].second;
  if (inflev() >= 4) {
    putlin(4, "Identity restraints for torsion angle pairs:");
    for (int k = 1; k <= d.nide; ++k) putlin(4, strn(ddescr(d.ided(1, k)), 14) + "  =  " + strn(ddescr(d.ided(2, k)), 14));
  }
  if (d.nide > 0) {
    putlin(2, plural(d.nide, "identity restraint") + " created.");
    return;
  }
  // Nothing made: one line that says why and what would make pairs.
  bool copies = false;
  for (int i = 1; i <= d.ndfree && !copies; ++i)
    for (int m = 1; m <= d.nmol && !copies; ++m) copies = d.idsym(i, m) != 0 && d.idsym(i, m) != i;
  const std::string head = "0 identity restraints created: ";
  if (d.nmol < 2)
    wrnmsg(head + "no pair of molecules; give each molecule's residue range with \"molecules define\" "
                  "(such as molecules define 1..50 52..101), or \"*\" to find them at the linkers.");
  else if (!copies)
    wrnmsg(head + "no torsion angle has an equivalent in another molecule (the molecules are not copies "
                  "of one sequence).");
  else
    wrnmsg(head + "the selection holds no pair of equivalent torsion angles.");
}

using Rec = std::array<int, 4>;

// Records pairing (i, j) with each equivalent pair of its contact group;
// false entries of the map (molecules of different size) are counted in `lost`.
void symrecords(int i, int j, std::vector<Rec>& out, int& lost) {
  const Telvadata& d = telvadata;
  const int g = d.ipp(d.iamol(i), d.iamol(j));
  if (g == 0) return;
  for (int k1 = 1; k1 <= d.nmol; ++k1)
    for (int k2 = 1; k2 <= d.nmol; ++k2) {
      if (d.ipp(k1, k2) != g) continue;
      const int a = d.iasym(i, k1), b = d.iasym(j, k2);
      if (a < 1 || b < 1) {
        ++lost;
        continue;
      }
      const int lo = std::min(a, b), hi = std::max(a, b);
      if (lo == hi || (lo == i && hi == j)) continue;
      if (i < lo || (i == lo && j <= hi))
        out.push_back({i, j, lo, hi});
      else
        out.push_back({lo, hi, i, j});
    }
}

void symdist(Words& par, int& count) {
  params(par, count, "first=* second=* number=@i=100000 append");
  if (haverr()) return;
  DArr<bool> first, second;
  getsel("first", 1, first);
  if (haverr()) return;
  getsel("second", 1, second);
  if (haverr()) return;
  Telvadata& d = telvadata;
  const int base = option("append") ? d.nsyd : 0, number = iparam("number");
  std::vector<Rec> recs;
  for (int k = 1; k <= base; ++k) recs.push_back({d.isyda(1, k), d.isyda(2, k), d.isyda(3, k), d.isyda(4, k)});
  int lost = 0;
  for (int i = 1; i <= d.na; ++i) {
    if (d.iamol(i) < 1) continue;
    for (int j = i + 1; j <= d.na; ++j)
      if (d.iamol(j) >= 1 && ((first(i) && second(j)) || (second(i) && first(j)))) symrecords(i, j, recs, lost);
  }
  std::sort(recs.begin(), recs.end());
  recs.erase(std::unique(recs.begin(), recs.end()), recs.end());
  const int t = int(recs.size());
  if (t - base > number) {
    // A random subset of the new positions, reproducible from the seed.
    const int n = t - base;
    std::vector<double> r(static_cast<size_t>(n));
    d.iseed = -seedabs(d.iseed);
    for (double& x : r) x = ran1(d.iseed);
    impi("seed", {d.iseed}, 1);
    std::vector<int> pos;
    rsort(r, pos);
    std::vector<bool> stay(size_t(n), false);
    for (int p = 1; p <= n; ++p) stay[size_t(p - 1)] = pos[size_t(p - 1)] <= number;
    std::vector<Rec> kept(recs.begin(), recs.begin() + base);
    for (int p = 1; p <= n; ++p)
      if (stay[size_t(p - 1)]) kept.push_back(recs[size_t(base + p - 1)]);
    recs.swap(kept);
  }
  d.nsyd = int(recs.size());
  d.isyda.alloc(4, d.nsyd);
  for (int k = 1; k <= d.nsyd; ++k)
    for (int c = 1; c <= 4; ++c) d.isyda(c, k) = recs[size_t(k - 1)][size_t(c - 1)];
  d.dsyd.alloc(2, d.nsyd);
  d.syviol.alloc(d.nsyd);
  if (lost > 0) wrnmsg(plural(lost, "equivalent pair") + " without equivalent atoms skipped.");
  if (inflev() >= 4) {
    putlin(4, "Restraints for symmetric distance pairs:");
    for (int k = base + 1; k <= d.nsyd; ++k)
      putlin(4, strn(adescr(d.isyda(1, k)), 14) + " - " + strn(adescr(d.isyda(2, k)), 14) + "  =  " +
                    strn(adescr(d.isyda(3, k)), 14) + " - " + strn(adescr(d.isyda(4, k)), 14));
  }
  putlin(2, plural(d.nsyd - base, "symmetric distance restraint") + " created.");
}

bool analysed() {
  const Telvadata& d = telvadata;
  for (size_t k = 0; k < d.iasym.size(); ++k)
    if (d.iasym.data()[k] > 0) return true;
  return false;
}

bool firstmapped() {
  const Telvadata& d = telvadata;
  for (int a = 1; a <= d.na; ++a)
    if (d.iasym(a, 1) > 0) return true;
  return false;
}

// The molecule pairs of each contact group, first molecule outer.
std::vector<std::pair<int, int>> grouppairs(int g) {
  const Telvadata& d = telvadata;
  std::vector<std::pair<int, int>> out;
  for (int k1 = 1; k1 <= d.nmol; ++k1)
    for (int k2 = 1; k2 <= d.nmol; ++k2)
      if (d.ipp(k1, k2) == g) out.emplace_back(k1, k2);
  return out;
}

// A distance restraint as the target function sees it: its bound, cap,
// peak and quality, and the multiset of its lines, each an unordered atom
// pair with the line's weight and support, whatever the order of the lines
// and of the two atoms on a line. Restraints that differ in any of these are
// different restraints.
using LineKey = std::tuple<int, int, double, double>;
using RestraintKey = std::tuple<double, double, int, double, std::vector<LineKey>>;

RestraintKey restraintkey(int h, const std::vector<std::pair<int, int>>& atoms) {
  const Telvadata& d = telvadata;
  std::vector<LineKey> lines;
  for (size_t k = 0; k < atoms.size(); ++k) {
    const int l = h + int(k), a = atoms[k].first, b = atoms[k].second;
    lines.emplace_back(std::min(a, b), std::max(a, b), d.weidco(l), d.supdco(l));
  }
  std::sort(lines.begin(), lines.end());
  return {d.dco(h), d.dcocap(h), d.idcpk(h), d.qfdco(h), lines};
}

std::vector<std::pair<int, int>> restraintatoms(int h) {
  const Telvadata& d = telvadata;
  std::vector<std::pair<int, int>> atoms;
  for (int l = h; l < h + d.indco(h); ++l) atoms.emplace_back(d.idcoa(1, l), d.idcoa(2, l));
  return atoms;
}

// The mappings of the molecules `mols` (in the order given) that keep the
// contacts of a restraint: injective; two molecules that a line joins go
// to a pair of the same group in one of its two readings (a group declared
// for one direction only still holds), and so do two molecules that no
// chain of lines connects; a molecule that holds a line within itself goes
// to a molecule of the same intramolecular group (`within`). Two molecules
// that a chain of lines connects through others are placed by those lines:
// the group of their own pair is no contact of the restraint (in a ring,
// the pair of molecules two apart has a group of its own).
// Listed in ascending order of the images of the molecules as given, so
// that the first copies of a restraint take the first molecule pairs of
// its first line's group, as the contact groups list them.
// At most `most` + 1 are listed: more tell the caller there are too many.
std::vector<std::vector<int>> mappings(const std::vector<int>& mols, const std::vector<char>& within,
                                       const std::vector<std::vector<char>>& joined, long most) {
  const Telvadata& d = telvadata;
  std::vector<std::vector<int>> out;
  std::vector<int> image;
  std::vector<char> used(size_t(d.nmol) + 1, 0);
  std::function<void()> extend = [&] {
    const size_t i = image.size();
    if (long(out.size()) > most) return;
    if (i == mols.size()) {
      out.push_back(image);
      return;
    }
    for (int k = 1; k <= d.nmol; ++k) {
      if (used[size_t(k)]) continue;
      bool keeps = !within[i] || d.ipp(k, k) == d.ipp(mols[i], mols[i]);
      for (size_t j = 0; j < i && keeps; ++j)
        keeps = joined[i][j] == 2 ||
                d.ipp(image[j], k) == d.ipp(mols[j], mols[i]) || d.ipp(k, image[j]) == d.ipp(mols[i], mols[j]);
      if (!keeps) continue;
      used[size_t(k)] = 1, image.push_back(k);
      extend();
      used[size_t(k)] = 0, image.pop_back();
    }
  };
  extend();
  return out;
}

// Each restraint is replaced by its copies under the mappings of the
// molecules it touches that keep their contact groups: one mapping moves
// every line of a copy, so each copy is the symmetry image of the restraint
// as a whole (the identity gives the restraint itself). Lines with an atom
// outside the molecules are copied unchanged. A copy equal to a restraint
// already made (the restraint itself, an earlier copy, a copy of a
// restraint symmetrized before) is not made again: it would count twice in
// the target function, and a second symmetrize would double the list. The
// lines are stored with the lower atom first, as a restraint file reads
// them back.
// The most lines the symmetrized restraints may hold.
constexpr long kMaxSymLines = 10000000;

void symmetrize() {
  Telvadata& d = telvadata;
  if (!firstmapped()) return putlin(2, "No symmetric molecules defined.");
  auto inmol = [&](const std::pair<int, int>& ab) { return d.iamol(ab.first) >= 1 && d.iamol(ab.second) >= 1; };
  std::set<RestraintKey> before;
  int nold = 0;
  for (int h = 1; h <= d.ndco; ++h)
    if (d.indco(h) > 0) before.insert(restraintkey(h, restraintatoms(h))), ++nold;
  std::set<RestraintKey> made;
  const int n = d.ndco;
  int lost = 0, added = 0, kept = 0;
  for (int h = 1; h <= n; ++h) {
    if (d.indco(h) <= 0) continue;
    const int k = d.indco(h);
    const std::vector<std::pair<int, int>> lines = restraintatoms(h);
    // The molecules of the restraint in the order its lines name them.
    std::vector<int> mols;
    for (const auto& ab : lines)
      if (inmol(ab))
        for (int a : {ab.first, ab.second})
          if (std::find(mols.begin(), mols.end(), d.iamol(a)) == mols.end()) mols.push_back(d.iamol(a));
    auto place = [&](int a) { return size_t(std::find(mols.begin(), mols.end(), d.iamol(a)) - mols.begin()); };
    // Per two molecules: 1 joined by a line, 2 connected by a chain of lines
    // through others only, 0 not connected.
    const size_t nm = mols.size();
    std::vector<char> within(nm, 0);
    std::vector<std::vector<char>> joined(nm, std::vector<char>(nm, 0));
    for (const auto& ab : lines)
      if (inmol(ab)) {
        const size_t x = place(ab.first), y = place(ab.second);
        if (x == y) within[x] = 1;
        else joined[x][y] = joined[y][x] = 1;
      }
    for (size_t via = 0; via < nm; ++via)
      for (size_t x = 0; x < nm; ++x)
        for (size_t y = 0; y < nm; ++y)
          if (x != y && !joined[x][y] && joined[x][via] && joined[via][y]) joined[x][y] = 2;
    // The copies of a restraint touching many molecules of a large multimer
    // grow as the number of their orders: past the limit nothing is made.
    const long room = kMaxSymLines - (d.ndco - n);
    std::vector<std::vector<int>> maps = mappings(mols, within, joined, room / k);
    if (long(maps.size()) * k > room) {
      d.ndco = n;
      alodco(n, 0);
      errmsg("Symmetrized distance restraints would exceed " + intp(int(kMaxSymLines)) +
             " lines: restraints left as they were.");
      return;
    }
    if (maps.empty()) maps.push_back(mols);
    auto image = [&](const std::vector<int>& map, int a) { return map[place(a)]; };
    // Lines whose equivalent is missing.
    std::vector<char> missing(size_t(k), 0);
    for (const std::vector<int>& map : maps) {
      std::vector<std::pair<int, int>> atoms;
      for (int l = 0; l < k; ++l) {
        std::pair<int, int> ab = lines[size_t(l)];
        if (inmol(ab)) {
          const int a = d.iasym(ab.first, image(map, ab.first)), b = d.iasym(ab.second, image(map, ab.second));
          // A missing equivalent keeps the line as it was.
          if (a < 1 || b < 1)
            missing[size_t(l)] = 1;
          else
            ab = {a, b};
        }
        atoms.push_back({std::min(ab.first, ab.second), std::max(ab.first, ab.second)});
      }
      const RestraintKey key = restraintkey(h, atoms);
      if (!made.insert(key).second) continue;
      (before.count(key) ? kept : added) += 1;
      for (int l = h; l < h + k; ++l) {
        alodco(d.ndco + 1, 1000);
        copdco(l, ++d.ndco);
        d.idcoa(1, d.ndco) = atoms[size_t(l - h)].first, d.idcoa(2, d.ndco) = atoms[size_t(l - h)].second;
      }
    }
    lost += int(std::count(missing.begin(), missing.end(), 1));
  }
  for (int l = n + 1; l <= d.ndco; ++l) copdco(l, l - n);
  d.ndco -= n;
  alodco(d.ndco, 0);
  if (lost > 0) wrnmsg(plural(lost, "restraint line") + " without equivalent atoms kept unchanged.");
  putlin(2, plural(added, "symmetrized multimer distance restraint") + " added.");
  // Restraints given twice are not there any more.
  const int gone = nold - kept;
  if (gone > 0) putlin(2, plural(gone, "distance restraint") + " merged into symmetric copies.");
}

// Moves the assignment (a1, a2) onto the first molecule pair of its contact
// group; false when it is not between molecules or lacks an equivalent.
bool toprincipal(int& a1, int& a2, int& lost) {
  const Telvadata& d = telvadata;
  if (a1 < 1 || a2 < 1 || d.iamol(a1) < 1 || d.iamol(a2) < 1) return false;
  const auto gp = grouppairs(d.ipp(d.iamol(a1), d.iamol(a2)));
  if (gp.empty()) return true;
  const int b1 = d.iasym(a1, gp[0].first), b2 = d.iasym(a2, gp[0].second);
  if (b1 < 1 || b2 < 1) {
    ++lost;
    return true;
  }
  a1 = b1, a2 = b2;
  return true;
}

void principal(Words& par, int& count) {
  params(par, count, "peaks=*=none distances=*=none");
  if (haverr()) return;
  Telvadata& d = telvadata;
  // The default "none" selects nothing and leaves the selection in force alone.
  DArr<bool> pk, dc;
  pk.alloc(d.npeaks), dc.alloc(d.ndco);
  const bool usepk = rtrim(getpar("peaks")) != "none", usedc = rtrim(getpar("distances")) != "none";
  // A peak selection may parse options of its own: the parse of this
  // command is put back before the second selection is read.
  const ParamData parsed = paramdata;
  if (usepk) getsel("peaks", 3, pk);
  if (haverr()) return;
  paramdata = parsed;
  if (usedc) getsel("distances", 4, dc);
  if (haverr()) return;
  if (!firstmapped()) return putlin(2, "No symmetric molecules defined.");
  int np = 0, nd = 0, lost = 0;
  for (int p = 1; p <= d.npeaks; ++p)
    if (pk(p) && toprincipal(d.ipa(1, p), d.ipa(2, p), lost)) ++np;
  for (int l = 1; l <= d.ndco; ++l)
    if (dc(l) && toprincipal(d.idcoa(1, l), d.idcoa(2, l), lost)) ++nd;
  if (lost > 0) wrnmsg(plural(lost, "assignment") + " without equivalent atoms kept unchanged.");
  if (np > 0) putlin(2, "Principal symmetric assignment set for " + plural(np, "peak assignment") + ".");
  if (nd > 0) putlin(2, "Principal symmetric assignment set for " + plural(nd, "distance restraint assignment") + ".");
  if (np == 0 && nd == 0 && lost == 0) putlin(2, "No principal symmetric assignment set.");
}

// Each restraint line gains, as an alternative of its restraint, the reading
// with its second atom in the other molecule. No line is added where that
// reading does not exist (an atom outside both molecules or without a
// partner), where it pairs an atom with itself (always satisfied, it would
// switch the restraint off), or where the restraint holds it already.
void intrainter() {
  Telvadata& d = telvadata;
  if (!analysed()) return putlin(2, "No symmetric molecules defined.");
  if (d.nmol != 2) {
    errmsg("Command is implemented for symmetric dimers only.");
    return;
  }
  const int n = d.ndco;
  auto same = [](int a, int b, int c, int e) { return (a == c && b == e) || (a == e && b == c); };
  int nopartner = 0, self = 0, added = 0;
  for (int h = 1; h <= n; ++h) {
    if (d.indco(h) <= 0) continue;
    const int first = d.ndco + 1;
    for (int i = h; i < h + d.indco(h); ++i) {
      alodco(d.ndco + 1, 1000);
      copdco(i, ++d.ndco);
      const int a1 = d.idcoa(1, i), a2 = d.idcoa(2, i), m = d.iamol(a2);
      const int b = m == 1 || m == 2 ? d.iasym(a2, 3 - m) : 0;
      if (b < 1) {
        ++nopartner;
        continue;
      }
      if (b == a1) {
        ++self;
        continue;
      }
      bool there = false;
      for (int l = h; l < h + d.indco(h) && !there; ++l) there = same(d.idcoa(1, l), d.idcoa(2, l), a1, b);
      for (int l = first; l <= d.ndco && !there; ++l) there = same(d.idcoa(1, l), d.idcoa(2, l), a1, b);
      if (there) continue;
      alodco(d.ndco + 1, 1000);
      copdco(i, ++d.ndco);
      d.idcoa(2, d.ndco) = b;
      d.dco(d.ndco) = 0.0;
      ++added;
    }
  }
  for (int l = n + 1; l <= d.ndco; ++l) copdco(l, l - n);
  d.ndco -= n;
  alodco(d.ndco, 0);
  dcopoi();
  if (nopartner > 0)
    wrnmsg(plural(nopartner, "restraint line") + " without an equivalent atom in the other molecule kept unchanged.");
  if (self > 0)
    wrnmsg(plural(self, "restraint line") + " whose other reading pairs an atom with itself kept unchanged.");
  putlin(2, plural(added, "dimer distance restraint") + " added.");
}

}  // namespace

int molecule_of_residues(std::vector<int>& mol) {
  const Telvadata& d = telvadata;
  mol.assign(size_t(std::max(d.nr, 0)) + 1, 0);
  if (d.nmol > 1 && d.irmol.allocated()) {
    for (int r = 1; r <= d.nr && r <= d.irmol.ubound(); ++r) mol[size_t(r)] = d.irmol(r);
    return d.nmol;
  }
  const int n = fromsequence(mol);
  if (n == 1)
    for (int r = 1; r <= d.nr; ++r) mol[size_t(r)] = separator(r) ? 0 : 1;
  return n;
}

bool identitypair(int m1, int m2, int nmol) {
  return m2 == m1 + 1 || (m1 == 1 && m2 == nmol);
}

bool contactword(const std::string& word, int nmol, std::vector<int>& numbers) {
  numbers.clear();
  const std::string w = word + "=";
  std::string num;
  int ends = 0;
  for (char ch : w) {
    if (ch >= '0' && ch <= '9') {
      num += ch;
      continue;
    }
    ++ends;
    if (ch != (ends % 2 == 1 ? ',' : '=') || num.empty()) return false;
    const long long v = std::stoll(num.substr(0, 10));
    if (v < 1 || v > nmol) return false;
    numbers.push_back(int(v));
    num.clear();
  }
  return numbers.size() >= 2 && numbers.size() % 2 == 0;
}

void molec(Words& par, int& count, int) {
  // Every action works on the maps of a molecule built from a sequence.
  if (telvadata.nr <= 0) {
    errmsg("No data present.");
    return;
  }
  params(par, count, "action=define|identity|symdist|symmetrize|intrainter|principal|contacts=define **");
  if (haverr()) return;
  const std::string action = rtrim(getpar("action")).substr(0, 20);
  setcmd("molecules " + action);
  if (action == "define") {
    define(par, count);
  } else if (action == "contacts") {
    contacts(par, count);
  } else if (action == "identity") {
    identity(par, count);
  } else if (action == "symdist") {
    symdist(par, count);
  } else if (action == "symmetrize") {
    params(par, count, " ");
    if (!haverr()) symmetrize();
  } else if (action == "principal") {
    principal(par, count);
  } else if (action == "intrainter") {
    intrainter();
  } else {
    errmsg("Action " + strq(action) + " of the command \"molecules\" is not available yet.");
  }
}
