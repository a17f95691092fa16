// Atoms of the assignment problem: the records, their printout and their
// build from the molecule with the shift statistics each atom follows.
#include "assign/atom.h"

#include <algorithm>
#include <iostream>

#include "assign/control.h"
#include "assign/freeline.h"
#include "files/textio.h"
#include "model/telvadata.h"

namespace atom_class {

void init_atom(atom& a, int resNr, int resType, int atomTypeNr, int elemNr, int shiftNr,
               const double* stat, const std::string& name) {
  a.resNr = resNr;
  a.resType = resType;
  a.atomTypeNr = atomTypeNr;
  a.elemNr = elemNr;
  a.shiftNr = shiftNr;
  // A rebuilt atom loses its coherence link, so set_cohid has to run after this.
  a.cohId = 0;
  for (int k = 0; k < 4; ++k) a.shiftStat[k] = stat[k];
  a.name = textio::fmta(name, 5);
  if (elemNr == 0) print_atom(a);
}

void set_cohid(atom& a, int id) { a.cohId = id; }
void get_cohid(const atom& a, int& id) { id = a.cohId; }

void print_atom(const atom& a) {
  using freeline::Line;
  Line().s("resNr").i(a.resNr).put();
  Line().s("resType").i(a.resType).put();
  Line().s("atomTypeNr").i(a.atomTypeNr).put();
  Line().s("elemNr").i(a.elemNr).put();
  Line().s("cohId").i(a.cohId).put();
  Line().s("shiftNr").i(a.shiftNr).put();
  Line().s("shiftStat").r(a.shiftStat[0]).r(a.shiftStat[1]).r(a.shiftStat[2]).r(a.shiftStat[3]).put();
  Line().s("name ").s("|").s(a.name).s("|").put();
  Line().s(" ").put();
}

}  // namespace atom_class

namespace allatoms_class {

void init_allatoms(allatoms& s, int n) {
  s.atoms.release();
  // A negative n is treated as 0 and gives an empty set.
  s.atoms.alloc(std::max(n, 0));
  s.count = 0;
}

// Copies the record out, so changes made to a do not reach the set; i counts from 1.
void get_atom(const allatoms& s, int i, atom& a) { a = s.atoms(i); }

}  // namespace allatoms_class

namespace atombuilder_class {

namespace {

// Value k (1..4) of a statistics table entry, 0 where the table is shorter
// (a library without statistics for the atom).
double stat_of(const RArr& tab, int k, int j, int t) {
  // The rank is tested before the next line reads the extents of dimensions 2 and 3.
  if (!tab.allocated() || tab.rank() != 3) return 0.0;
  if (k > tab.extent(1) || j < 1 || j > tab.extent(2) || t < 1 || t > tab.extent(3)) return 0.0;
  return tab(k, j, t);
}

double own_stat(const RArr& tab, int k, int i) {
  // Only the upper ends are tested here; the loop in build_atoms supplies k and i from 1 on.
  if (!tab.allocated() || k > tab.extent(1) || i > tab.extent(2)) return 0.0;
  return tab(k, i);
}

}  // namespace

void build_atoms(allatoms& s) {
  const Telvadata& d = telvadata;
  if (d.na == 0) error_class::print_err("No atoms loaded");
  allatoms_class::init_allatoms(s, d.na);
  for (int i = 1; i <= d.na; ++i) {
    const int r = d.iar(i);
    const int t = d.irlib(r);
    // Without a count table, every atom is taken to have no statistics of its own and goes to the
    // library branch.
    const int own = d.ncstat.allocated() ? d.ncstat(i) : 0;
    // Left unset here; both branches fill all four values before init_atom copies them.
    double stat[4];
    if (own == 0) {
      // Turns the molecule's atom index into the library's by swapping offsets: with ifirat(t) = 1
      // and ifira(r) = 21, atom 25 becomes entry 5. An entry outside the table gives zeros through
      // stat_of.
      const int k = i + d.ifirat(t) - d.ifira(r);
      for (int v = 1; v <= 4; ++v) stat[v - 1] = stat_of(d.cstab, v, k, t);
    } else {
      for (int v = 1; v <= 4; ++v) stat[v - 1] = own_stat(d.cstat, v, i);
    }
    atom_class::init_atom(s.atoms(i), r, t, d.iatyp(i), d.iael(i), own, stat, d.anam(i));
  }
}

void t() {}

}  // namespace atombuilder_class
