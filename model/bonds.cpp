// Covalent bonds that the torsion tree does not hold: ring closures, links
// from the sequence file, their levels and the bond and contact marks.
#include <algorithm>
#include <new>

#include "mervol/messages.h"
#include "model/molecule.h"

namespace {

void add_link(int i, int j) {
  auto& d = telvadata;
  ++d.nlink;
  d.ialink.grow2(2, d.nlink, 0, 0);
  d.ialink(1, d.nlink) = i, d.ialink(2, d.nlink) = j;
}

// Makes room for level m in the mark tables, new rows holding the unique
// value of each atom.
void ensure_level(int m) {
  auto& d = telvadata;
  if (m <= d.malik) return;
  int old = d.malik;
  d.malik = m;
  d.isbond.grow2(d.malik, d.na, 0, 0);
  d.icntct.grow2(d.malik, d.na, 0, 0);
  for (int r = old + 1; r <= d.malik; ++r)
    for (int a = 1; a <= d.na; ++a) d.isbond(r, a) = d.icntct(r, a) = 100000 + a;
}

// Inserts b into the ascending bond list of a; false when a is full.
bool insert_bond(int a, int b) {
  auto& d = telvadata;
  int n = d.nbond(a);
  for (int k = 1; k <= n; ++k)
    if (d.ibond(k, a) == b) return true;
  if (n >= 4) {
    // The name as a blank-padded field of five characters, as the atom table holds it.
    std::string name = d.anam(a);
    name.resize(std::max<size_t>(name.size(), 5), ' ');
    errmsg("Too many connectivities for " + strp(name));
    return false;
  }
  int pos = n + 1;
  for (int k = 1; k <= n; ++k)
    if (d.ibond(k, a) > b) {
      pos = k;
      break;
    }
  for (int k = n; k >= pos; --k) d.ibond(k + 1, a) = d.ibond(k, a);
  d.ibond(pos, a) = b;
  d.nbond(a) = n + 1;
  return true;
}

bool place_link(int l) {
  auto& d = telvadata;
  int a = std::min(d.ialink(1, l), d.ialink(2, l)), b = std::max(d.ialink(1, l), d.ialink(2, l));
  int m = std::max(d.nalik(a), d.nalik(b));
  for (int x : {a, b})
    for (int k = 1; k <= d.nbond(x); ++k) m = std::max(m, d.nalik(d.ibond(k, x)));
  ++m;
  d.nalik(a) = d.nalik(b) = m;
  ensure_level(m);
  d.isbond(m, a) = d.isbond(m, b) = d.icntct(m, a) = d.icntct(m, b) = l;
  for (auto [x, y] : {std::pair{a, b}, std::pair{b, a}})
    for (int k = 1; k <= d.nbond(x); ++k) {
      int c = d.ibond(k, x);
      if (c == y) continue;
      d.icntct(m, c) = -l;
      d.nalik(c) = m;
    }
  bool ok = insert_bond(a, b);
  ok = insert_bond(b, a) && ok;
  return ok;
}

}  // namespace

bool links() {
  auto& d = telvadata;
  // Ring closures follow the sequence file's links and are found anew.
  d.nlink = std::max(d.nlink0, 0);
  for (int i = 1; i <= d.na; ++i)
    for (int k = 1; k <= d.nbond(i); ++k) {
      int j = d.ibond(k, i);
      if (i < j && vardis(i, j)) add_link(i, j);
    }
  bool ok = true;
  for (int l = 1; l <= d.nlink; ++l) ok = place_link(l) && ok;
  int free_s = d.nlink + 1;
  for (int i = 1; i <= d.na; ++i) {
    if (d.iael(i) != 16 || d.nbond(i) != 1 || d.nalik(i) != 0) continue;
    d.nalik(i) = 1;
    ensure_level(1);
    d.isbond(1, i) = d.icntct(1, i) = free_s;
    for (int k = 1; k <= d.nbond(i); ++k) {
      int c = d.ibond(k, i);
      d.icntct(1, c) = -free_s;
      d.nalik(c) = 1;
    }
  }
  return ok;
}
