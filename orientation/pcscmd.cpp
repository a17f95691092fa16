// The pcs command: select, count, list, set, delete and make pseudocontact
// shift restraints, and set the tensor of a metal.
#include "orientation/pcscmd.h"

#include <string>

#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "model/lookup.h"
#include "model/quantities.h"
#include "model/selection.h"
#include "model/telvadata.h"
#include "orientation/oricmds.h"
#include "orientation/oridata.h"
#include "orientation/orischedule.h"

namespace {

using Mask = DArr<bool>;

// The mask is indexed by record number from 1, like pcs_in, and each true entry adds 1. Entries
// beyond n_pcs are not looked at.
int marked(const Mask& mask) {
  int n = 0;
  for (int i = 1; i <= ori_data.n_pcs; ++i) n += mask(i);
  return n;
}

void record_line(int i) {
  const pcs_record& p = ori_data.pcs_in(i);
  putlin(2, strp(adescr(p.iat)) + realf(p.value, 7, 2) + " +/- " + realf(p.tolerance, 7, 2) + "    " +
                realf(p.weight, 7, 2) + "    " + intp(p.imetal));
}

void list(const Mask& mask) {
  for (int i = 1; i <= ori_data.n_pcs; ++i)
    if (mask(i)) record_line(i);
}

// A metal number that names a metal record.
bool known_metal(int m) {
  if (m >= 1 && m <= ori_data.n_metals) return true;
  errmsg("Metal no " + intp(m) + " is not defined.");
  return false;
}

// A PCS atom that is the centre atom of its metal has no defined shift.
bool off_centre(int atom, int metal) {
  // A result of 0 from centre_metal lets the atom pass; otherwise the error is already reported
  // here, so callers just return.
  if (centre_metal(atom, metal) == 0) return true;
  errmsg("Atom " + strp(adescr(atom)) + " is the centre of metal no " + intp(metal) + ".");
  return false;
}

// With store, every record's flag is rewritten from the mask, so a new selection replaces the old
// one instead of adding to it. Without store only the report is made and the flags stay.
void select_count(const Mask& mask, bool store) {
  OriData& o = ori_data;
  if (store)
    for (int i = 1; i <= o.n_pcs; ++i) o.pcs_in(i).selected = mask(i) ? kOriTrue : kOriFalse;
  if (inflev() > 3) list(mask);
  putlin(2, intp(marked(mask)) + " of " + plural(o.n_pcs, " pseudocontact shift restraint") + " selected.");
}

// Works in two passes over the four fields: the first parses and checks each given text, the
// second hands the texts to setvalues. A bad weight therefore leaves a good value from the same
// command unapplied.
void set(Words& par, int& count, const Mask& mask) {
  params(par, count, "value=*= tolerance=*= weight=*= experiment=*=");
  if (haverr()) return;
  static const char* const names[4] = {"value", "tolerance", "weight", "experiment"};
  static const char* const starts[4] = {"Set value of ", "Set tolerances of ", "Set weight of ",
                                        "Set experiment number of "};
  std::string text[4];
  for (int f = 0; f < 4; ++f) {
    // A number longer than its field is refused, never read cut short.
    const std::string given = textio::rtrim(getpar(names[f]));
    // Trailing blanks are trimmed before the length is taken. For example, 0.123456789 has 11
    // characters and is refused, while 0.12345678 has 10 and passes.
    if (given.size() > 10) {
      errmsg("Illegal number " + strq(given) + ".");
      return;
    }
    text[f] = given;
  }
  const int n = marked(mask);
  if (n == 0) {
    putlin(2, "No pseudocontact shift restraints selected.");
    return;
  }
  // Every text is checked before any record changes.
  for (int f = 0; f < 4; ++f) {
    // A blank text means the option was not given; that field is skipped here and in the second
    // pass, and the records keep what they have.
    if (text[f].find_first_not_of(' ') == std::string::npos) continue;
    double r = 0.0;
    int m = 0;
    // Only the experiment, field 3, is read as an integer, into m; the other three are reals in r.
    bool ok = f == 3 ? textio::readint(text[f], m) : textio::readreal(text[f], r);
    if (!ok) {
      errmsg("Illegal number " + strq(text[f]) + ".");
      return;
    }
    if (f == 0 && !quantity::check(quantity::kOriValue, r)) return;
    if (f == 1 && !quantity::check(quantity::kOriTolerance, r)) return;
    if (f == 2 && !quantity::check(quantity::kWeight, r)) return;
    if (f == 3 && !known_metal(m)) return;
    // Moving records to another metal must not pair an atom with a metal it is the centre of, so
    // every marked record is tested against the new number.
    if (f == 3)
      for (int i = 1; i <= ori_data.n_pcs; ++i)
        if (mask(i) && !off_centre(ori_data.pcs_in(i).iat, m)) return;
  }
  for (int f = 0; f < 4; ++f) {
    if (text[f].find_first_not_of(' ') == std::string::npos) continue;
    if (!ori_cmds::setvalues(2, f + 1, mask, ori_data.n_pcs, text[f])) return;
    putlin(2, starts[f] + plural(n, "pseudocontact shift restraint") + " to " + strp(text[f]));
  }
}

// Closes the gaps in place. As kept never exceeds i, a copy never overwrites a record still to be
// read. With 5 records and 2 and 4 marked, record 3 moves to 2, 5 moves to 3, and kept ends at 3.
void remove(const Mask& mask) {
  OriData& o = ori_data;
  int kept = 0;
  for (int i = 1; i <= o.n_pcs; ++i)
    if (!mask(i)) {
      ++kept;
      if (kept != i) o.pcs_in(kept) = o.pcs_in(i);
    }
  // The number deleted is taken from the old n_pcs, so this must come before the count is lowered.
  putlin(2, intp(o.n_pcs - kept) + " pseudocontact shift restraints deleted.");
  o.n_pcs = kept;
  alopcs(o.n_pcs, 0);
}

void make(Words& par, int& count) {
  OriData& o = ori_data;
  const Telvadata& t = telvadata;
  params(par, count, "first=* value=" + quantity::optionreal(quantity::kOriValue) + "=1.0 tolerance=" + quantity::optionreal(quantity::kOriTolerance) +
                         "=1.0 weight=" + quantity::optionreal(quantity::kWeight) + "=1.0 experiment=@i=1");
  if (haverr()) return;
  Mask atoms;
  getsel("first", 1, atoms);
  if (haverr()) return;
  // A value left out is the default the usage shows (1.0), with or without
  // structures: a make that added nothing and said nothing looked done.
  const double value = rparam("value"), tol = rparam("tolerance"), weight = rparam("weight");
  const int metal = iparam("experiment");
  if (!known_metal(metal)) return;
  // This pass counts the atoms and refuses a centre atom before anything is appended, so a refused
  // make leaves the records as they were.
  int added = 0;
  for (int a = 1; a <= t.na; ++a) {
    if (atoms(a) && !off_centre(a, metal)) return;
    added += atoms(a);
  }
  const int base = o.n_pcs;
  // Room for the new records has to exist before the loop below writes past the old count.
  if (added > 0) alopcs(base + added, 0);
  int k = base;
  for (int a = 1; a <= t.na; ++a) {
    if (!atoms(a)) continue;
    // New records follow the existing ones: with base 10 and 3 atoms they become 11 to 13, and
    // n_pcs ends at 13.
    pcs_record& p = o.pcs_in(++k);
    // Start from a default record, so that fields not assigned below hold their defaults and
    // nothing left in the slot.
    p = pcs_record();
    p.iat = a;
    p.ires = t.iar(a);
    p.res_name = t.rnam(p.ires);
    p.atom_name = t.anam(a);
    p.value = value, p.tolerance = tol, p.weight = weight;
    p.imetal = metal;
    p.selected = kOriTrue;
  }
  o.n_pcs = base + added;
  // This sets the PCS weight to its full value and turns a switch of -1 into 0, so it is skipped
  // when nothing was added.
  if (added > 0) ori_schedule::pcs_weight_loaded();
  putlin(2, plural(added, "pseudocontact shift restraint") + " added.");
}

void tensor(Words& par, int& count) {
  OriData& o = ori_data;
  // Tested before the parameters are parsed, because the range of metal runs from 1 to n_metals
  // and would be empty without metals.
  if (o.n_metals < 1) {
    errmsg("No PCS data");
    return;
  }
  // Both components of a susceptibility tensor have the range of the PCS
  // file's metal line: that of a tensor magnitude.
  const std::string tensor = quantity::optionreal(quantity::kTensor);
  params(par, count, "magnitude=" + tensor + "=0.0 rhombicity=" + tensor + "=0.0 residue=@i=0 metal=0<@i<=" +
                         intstr(o.n_metals) + "=1");
  if (haverr()) return;
  const int m = iparam("metal");
  // A centre without frame would end the next evaluation of the PCS term.
  if (havpar("residue") && !frame_residue(iparam("residue"))) {
    errmsg("Residue " + intp(iparam("residue")) + " has no frame atoms A0, AX, AY and AZ.");
    return;
  }
  metal_record& mm = o.metal_mol(m);
  // All checks on the new centre come before the first assignment to mm, so an error leaves the
  // metal unchanged. Records are matched by the metal's own number, while m is its index in
  // metal_mol.
  if (havpar("residue")) {
    const int c = frame_centre(iparam("residue"));
    for (int i = 1; i <= o.n_pcs; ++i)
      if (o.pcs_in(i).imetal == mm.number && pcs_atom_is(o.pcs_in(i).iat, c)) {
        errmsg("Atom " + strp(adescr(o.pcs_in(i).iat)) + " is the centre of metal no " + intp(m) + ".");
        return;
      }
  }
  // havpar separates a given 0 from the default 0.0: a component that was left out keeps its
  // stored value.
  if (havpar("magnitude")) mm.axial = rparam("magnitude") * kPcsAxialScale;
  if (havpar("rhombicity")) mm.rhombic = rparam("rhombicity") * kPcsRhombicScale;
  if (havpar("residue")) {
    mm.cres = iparam("residue");
    // The frame of the new centre residue is located at the next evaluation.
    mm.tatoms = Fix<int, 4>{{-1, -1, -1, -1}};
  }
  putlin(2, "Tensor parameters set for metal " + intp(m) + ".");
}

}  // namespace

namespace ori_cmds {

// Parameters are parsed in stages: the action first, then the selection, then what the chosen
// action takes itself. Each stage is followed by an error check, so no action runs on a partly
// read command.
void pcs_cmds(Words& par, int& count, int) {
  params(par, count, "action=select|count|set|tensor|list|delete|make=select **");
  if (haverr()) return;
  const std::string action = textio::rtrim(textio::cut(getpar("action"), 10));
  setcmd("pcs " + action);
  // Leaves before the selection is parsed, since tensor works on a metal and takes no selection of
  // restraints.
  if (action == "tensor") return tensor(par, count);
  params(par, count, "selection=*= **");
  if (haverr()) return;
  Mask mask;
  getsel("selection", 7, mask);
  if (haverr()) return;
  if (action == "select" || action == "count") {
    params(par, count, " ");
    if (!haverr()) select_count(mask, action == "select");
  } else if (action == "list") {
    params(par, count, " ");
    // A list of nothing says so.
    if (!haverr() && marked(mask) == 0) putlin(2, "No pseudocontact shift restraints selected.");
    else if (!haverr()) list(mask);
  } else if (action == "set") {
    set(par, count, mask);
  } else if (action == "delete") {
    // The closing parse comes before the deletion, so an error it raises leaves all records in
    // place.
    params(par, count, " ");
    if (!haverr()) remove(mask);
  } else if (action == "make") {
    make(par, count);
  }
}

}  // namespace ori_cmds
