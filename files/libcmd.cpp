// The library command: edits of the residue library in memory (check,
// mirror, new, remove, rename, replace) and the standard residue frame.
#include "files/libcmd.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "files/library.h"
#include "mervol/messages.h"
#include "mervol/numutil.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "model/needs.h"
#include "model/geometry.h"
#include "model/libsel.h"
#include "model/molecule.h"
#include "model/selection.h"
#include "model/spectradata.h"
#include "model/telvadata.h"

namespace {

// Runs one edit of the residue library per command: libary reads the action, and the chosen
// handler parses its own options and stops as soon as haverr reports an error. The handlers share
// the global telvadata, whose tables count from 1, and turn option text into masks indexed by atom
// or angle number and residue type. Removals close the gaps in place, renumber every pointer into
// the moved entries and only then resize the tables. Mirror and replace pass each type they change
// through librot. Rename carries new names on to the loaded molecule, while remove discards it
// once residues, atoms or angles have gone.
bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// Option text cut to the 200 characters the command keeps.
std::string opt(const char* name) { return getpar(name).substr(0, 200); }

// First five characters of a name value.
std::string name5(const std::string& s) {
  // The cut comes before the trim, so "AB   C" gives "AB". For a blank value find_last_not_of
  // returns npos, and npos + 1 wraps to 0, which leaves an empty name.
  std::string n = s.substr(0, 5);
  return n.erase(n.find_last_not_of(' ') + 1);
}

// Residue types are chosen through their atoms: a single selected atom is enough to count the
// whole type as selected.
bool any_atom(const LArr& mask, int iaa) {
  for (int j = 1; j <= telvadata.nat(iaa); ++j)
    if (mask(j, iaa)) return true;
  return false;
}

// Sizes the tables from the counts as they stand, so naa and nattyp must hold their new values
// before the call. The limits maxdih and maxat are passed on unchanged.
void realloc_library() {
  Telvadata& t = telvadata;
  alolib(t.nattyp, t.naa, t.maxdih, t.maxat, spectradata.nspec);
}

// ---- check, mirror, new ----

void check(Words& par, int& count) {
  params(par, count, " ");
  if (haverr()) return;
  // Without a library there is nothing to check, which is not a library
  // without faults.
  if (telvadata.naa == 0) {
    putlin(2, "No library present.");
    return;
  }
  // This can change the library as well as report on it: libchk sets the kind of an entry with an
  // unused pseudo-atom to "UNUSE", and putlib then no longer writes that entry.
  libchk();
  if (!haverr()) putlin(2, "No library inconsistencies found.");
}

void mirror(Words& par, int& count) {
  Telvadata& t = telvadata;
  params(par, count, "residues=*");
  if (haverr()) return;
  LArr mask;
  sellib(opt("residues"), 1, mask, t.maxat);
  if (haverr()) return;
  int n = 0;
  for (int r = 1; r <= t.naa; ++r) {
    if (!any_atom(mask, r)) continue;
    ++n;
    // Subtracting from 0.0 instead of negating keeps a zero coordinate at +0.0, where a plain
    // minus would give -0.0.
    for (int j = 1; j <= t.nat(r); ++j) t.coord(3, j, r) = 0.0 - t.coord(3, j, r);
    // The reflection leaves atom 2 of a type in standard frame at positive z, so the type must be
    // turned back. Both steps together map (x, y, z) to (x, -y, z): the handedness changes and the
    // frame stays.
    librot(r);
  }
  if (!haverr()) putlin(2, plural(n, "residue") + " mirrored.");
}

void new_type(Words& par, int& count) {
  Telvadata& t = telvadata;
  params(par, count, "residue=* from=*");
  if (haverr()) return;
  std::string residue = opt("residue"), from = opt("from");
  // Names are 5 characters: a longer value never matches one.
  auto same = [](const std::string& name, const std::string& v) {
    std::string s = v.substr(0, v.find_last_not_of(' ') + 1);
    return s.size() <= 5 && s == name;
  };
  // Zero means not found. The loop does not stop at a match, so the later of two entries with the
  // same name is used.
  int target = 0, source = 0;
  for (int r = 1; r <= t.naa; ++r) {
    if (same(t.aanam(r), residue)) target = r;
    if (same(t.aanam(r), from)) source = r;
  }
  if (source == 0) {
    errmsg("Unknown residue " + strq(from) + ".");
    return;
  }
  if (target == 0) {
    // The count goes up first because realloc_library makes room from it; the copy below needs the
    // new place to exist. An existing target skips this and is overwritten.
    ++t.naa;
    realloc_library();
    target = t.naa;
  }
  copaa(source, target);
  // Set after the copy, so that the new name stands whatever the copy brings along.
  t.aanam(target) = name5(residue);
  putlin(2, "New residue " + strq(residue) + " copied from " + strq(from) + ".");
}

// ---- remove ----

struct Removal {
  LArr atoms;    // selected library atoms (maxat, naa)
  LArr drop;     // angles to remove (maxdih, naa)
  // Totals over all types; if their sum is above zero, remove discards the molecule.
  int nres = 0, nat = 0, nang = 0;
};

void remove_types_of_residues(const std::string& sel, Removal& rm) {
  Telvadata& t = telvadata;
  sellib(sel, 1, rm.atoms, t.maxat);
  if (haverr()) return;
  int kept = 0;
  for (int r = 1; r <= t.naa; ++r) {
    if (any_atom(rm.atoms, r)) continue;
    // kept never exceeds r, so copying downwards cannot overwrite a type still to be visited. With
    // type 2 of 4 selected, 3 goes to 2 and 4 to 3, and naa becomes 3.
    if (++kept != r) copaa(r, kept);
  }
  rm.nres = t.naa - kept;
  putlin(2, plural(rm.nres, "residue") + " removed.");
  t.naa = kept;
}

// Torsion angles of type r after the atoms of `sel` went: marks the angles
// that lose their axis or every moved atom, and moves the others' atoms to
// kept neighbours.
void fix_angles(int r, const std::vector<char>& sel, Removal& rm) {
  Telvadata& t = telvadata;
  const int nat = t.nat(r);
  // Both tests are false for a number outside 1..nat, so an empty pointer counts neither as
  // removed nor as kept.
  auto on = [&](int j) { return j >= 1 && j <= nat && sel[size_t(j)]; };
  auto free = [&](int j) { return j >= 1 && j <= nat && !sel[size_t(j)]; };
  for (int d = 1; d <= t.ndih(r); ++d) {
    int a1 = t.idihat(1, d, r), a2 = t.idihat(2, d, r), a3 = t.idihat(3, d, r), a4 = t.idihat(4, d, r);
    // A last moved atom of 0 stands for all atoms to the end of the type.
    int last = t.ldihat(d, r) > 0 ? t.ldihat(d, r) : nat;
    int before = 0;
    for (int j = 1; j < a3; ++j) before += free(j);
    bool moved = false;
    for (int j = a3 + 1; j <= last; ++j) moved = moved || free(j);
    // The axis needs both its atoms, the part before atom a3 needs two kept atoms (a2 and a
    // reference for atom 1 of the angle), and something must still turn. A marked angle keeps its
    // old pointers, since compact_angles drops it later.
    if (on(a2) || on(a3) || before < 2 || !moved) {
      rm.drop(d, r) = true;
      continue;
    }
    // Looks upwards from a1 to just before a3, then downwards, skipping the axis atom a2. A kept
    // a1 is found at once and stays. With a1 = 4, a2 = 3, a3 = 5 and atom 4 removed, the upward
    // search finds nothing and the downward one gives 2.
    int n1 = 0;
    for (int j = a1; j <= a3 - 1 && !n1; ++j)
      if (j != a2 && free(j)) n1 = j;
    for (int j = a1; j >= 1 && !n1; --j)
      if (j != a2 && free(j)) n1 = j;
    if (n1) t.idihat(1, d, r) = n1;
    // The search for the fourth atom runs the other way: first down towards the axis, then up to
    // the last moved atom, so the result is always one that the angle moves.
    int n4 = 0;
    for (int j = a4; j >= a3 + 1 && !n4; --j)
      if (free(j)) n4 = j;
    for (int j = a4; j <= last && !n4; ++j)
      if (free(j)) n4 = j;
    if (n4) t.idihat(4, d, r) = n4;
    // The end of the moved range falls back to the nearest kept atom below it. The condition also
    // leaves a 0 (to the end) untouched.
    if (a3 < t.ldihat(d, r)) {
      for (int j = t.ldihat(d, r); j >= a3 + 1; --j)
        if (free(j)) {
          t.ldihat(d, r) = j;
          break;
        }
    }
  }
}

// Bond list of four entries sorted ascending with the empty entries last.
void sort_bonds(int* b) {
  int idx[4] = {1, 2, 3, 4};
  // Empty entries take a value above any atom number for the sort and return to 0 afterwards: 7,
  // 0, 3, 0 becomes 3, 7, 0, 0.
  for (int m = 0; m < 4; ++m)
    if (b[m] == 0) b[m] = 1000000;
  isort(b, idx, 4, false);
  for (int m = 0; m < 4; ++m)
    if (b[m] == 1000000) b[m] = 0;
}

// Works in a fixed order: the own range and the angles are first moved to kept atoms under the old
// numbers, then all pointers are renumbered, then the atoms are moved. Renumbering earlier would
// make the flags in sel, which use old numbers, point at the wrong atoms.
void remove_atoms_of(int r, const std::vector<char>& sel, Removal& rm) {
  Telvadata& t = telvadata;
  const int nat = t.nat(r);
  auto free = [&](int j) { return !sel[size_t(j)]; };
  int f = 0;
  for (int j = t.ifirat(r); j <= t.lasat(r) && !f; ++j)
    if (j >= 1 && j <= nat && free(j)) f = j;
  if (f) t.ifirat(r) = f;
  int l = 0;
  for (int j = t.lasat(r); j >= t.ifirat(r) && !l; --j)
    if (j >= 1 && j <= nat && free(j)) l = j;
  if (l) t.lasat(r) = l;
  fix_angles(r, sel, rm);
  // New number by old number, 0 for a removed atom. Entry 0 stays 0, so empty pointers remain
  // empty. Removing atoms 2 and 4 of 5 maps 1, 3, 5 to 1, 2, 3.
  std::vector<int> map(size_t(nat) + 1, 0);
  int kept = 0;
  for (int j = 1; j <= nat; ++j)
    if (free(j)) map[size_t(j)] = ++kept;
  auto mp = [&](int j) { return j >= 0 && j <= nat ? map[size_t(j)] : j; };
  for (int d = 1; d <= t.ndih(r); ++d) {
    for (int m = 1; m <= 4; ++m) t.idihat(m, d, r) = mp(t.idihat(m, d, r));
    t.ldihat(d, r) = mp(t.ldihat(d, r));
  }
  t.ifirat(r) = mp(t.ifirat(r)), t.lasat(r) = mp(t.lasat(r));
  // Ascending order is needed: k is at most j, so each write lands on an atom already moved or on
  // the atom itself.
  for (int j = 1; j <= nat; ++j) {
    int k = map[size_t(j)];
    if (!k) continue;
    t.atnam(k, r) = t.atnam(j, r), t.atnaml(k, r) = t.atnaml(j, r);
    for (int c = 1; c <= 3; ++c) t.coord(c, k, r) = t.coord(c, j, r);
    t.iattyp(k, r) = t.iattyp(j, r), t.ncstab(k, r) = t.ncstab(j, r);
    for (int c = 1; c <= 4; ++c) t.cstab(c, k, r) = t.cstab(c, j, r);
    // A pointer to a removed pseudo-atom becomes 0, which means none.
    t.ipatom(k, r) = mp(t.ipatom(j, r));
    // Bonds to removed atoms turn into zeros in the middle of the list, so it is sorted again to
    // bring the empty places to the end.
    int b[4];
    for (int m = 0; m < 4; ++m) b[m] = mp(t.icon(m + 1, j, r));
    sort_bonds(b);
    for (int m = 0; m < 4; ++m) t.icon(m + 1, k, r) = b[m];
  }
  rm.nat += nat - kept;
  // Changed last, because fix_angles reads the old count from the table.
  t.nat(r) = kept;
}

void remove_atoms(const std::string& sel, Removal& rm) {
  Telvadata& t = telvadata;
  sellib(sel, 1, rm.atoms, t.maxat);
  if (haverr()) return;
  for (int r = 1; r <= t.naa; ++r) {
    // Flags by atom number with place 0 unused, taken before the type's atoms are renumbered.
    std::vector<char> s(size_t(t.nat(r)) + 1, 0);
    for (int j = 1; j <= t.nat(r); ++j) s[size_t(j)] = rm.atoms(j, r);
    remove_atoms_of(r, s, rm);
  }
  putlin(2, plural(rm.nat, "atom") + " removed.");
}

// Closes the gaps left by marked angles, whether the marks came from lost atoms or from the angle
// selection. With angle 2 of 3 marked, 3 moves to 2 and ndih becomes 2.
void compact_angles(const std::string& angles, Removal& rm) {
  Telvadata& t = telvadata;
  for (int r = 1; r <= t.naa; ++r) {
    int k = 0;
    for (int d = 1; d <= t.ndih(r); ++d) {
      if (rm.drop(d, r)) continue;
      if (++k == d) continue;
      t.dihnam(k, r) = t.dihnam(d, r), t.dinaml(k, r) = t.dinaml(d, r);
      for (int m = 1; m <= 4; ++m) t.idihat(m, k, r) = t.idihat(m, d, r);
      t.ldihat(k, r) = t.ldihat(d, r);
    }
    rm.nang += t.ndih(r) - k;
    t.ndih(r) = k;
  }
  // Angles lost along with atoms are reported even when no angle selection was given; a given
  // selection is answered even when it removed nothing.
  if (rm.nang > 0 || !blank(angles)) putlin(2, plural(rm.nang, "angle") + " removed.");
}

// Drops the selected atom types that no library atom uses. The molecule's
// atoms carry type numbers too: they are renumbered alike, so a molecule
// kept after this removal stays consistent.
void remove_atom_types(const std::string& sel) {
  Telvadata& t = telvadata;
  const int n = t.nattyp;
  // Counted from the library as it stands now, so types set free by residues or atoms removed in
  // the same command can go too.
  std::vector<char> used(size_t(n) + 1, 0);
  for (int r = 1; r <= t.naa; ++r)
    for (int j = 1; j <= t.nat(r); ++j) {
      int ty = t.iattyp(j, r);
      if (ty >= 1 && ty <= n) used[size_t(ty)] = 1;
    }
  LArr mask;
  sellis(sel, mask, t.attyp, n);
  if (haverr()) return;
  std::vector<int> map(size_t(n) + 1, 0);
  int k = 0;
  for (int ty = 1; ty <= n; ++ty) {
    // Both conditions are needed to drop a type: a selected type still in use stays, and so does
    // an unused one that was not selected.
    if (mask(ty) && !used[size_t(ty)]) continue;
    map[size_t(ty)] = ++k;
    t.attyp(k) = t.attyp(ty), t.atrad(k) = t.atrad(ty), t.iathb(k) = t.iathb(ty), t.iatel(k) = t.iatel(ty);
  }
  auto mp = [&](int ty) { return ty >= 1 && ty <= n ? map[size_t(ty)] : ty; };
  for (int r = 1; r <= t.naa; ++r)
    for (int j = 1; j <= t.nat(r); ++j) t.iattyp(j, r) = mp(t.iattyp(j, r));
  if (t.nr > 0 && t.iatyp.allocated())
    for (int a = 1; a <= std::min(t.na, t.iatyp.extent()); ++a) t.iatyp(a) = mp(t.iatyp(a));
  putlin(2, plural(n - k, "unused atom type") + " removed.");
  t.nattyp = k;
}

void remove(Words& par, int& count) {
  Telvadata& t = telvadata;
  params(par, count, "residues=*= angles=*= atoms=*= types=*= ");
  if (haverr()) return;
  std::string residues = opt("residues"), angles = opt("angles"), atoms = opt("atoms"),
              types = opt("types");
  if (blank(residues) && blank(angles) && blank(atoms) && blank(types)) {
    wrnmsg("Nothing removed: no residues, angles, atoms or types given.");
    return;
  }
  Removal rm;
  // Marks use the type numbers left after whole residues are removed; the table is filled only
  // after that step.
  rm.drop.alloc(t.maxdih, t.naa);
  if (!blank(residues)) {
    remove_types_of_residues(residues, rm);
    if (haverr()) return;
  }
  if (!blank(atoms)) {
    remove_atoms(atoms, rm);
    if (haverr()) return;
  }
  // Selected while the angles still have their old numbers, so these marks and those from
  // fix_angles refer to the same places.
  if (!blank(angles)) {
    LArr sel;
    sellib(angles, 2, sel, t.maxdih);
    if (haverr()) return;
    for (int r = 1; r <= t.naa; ++r)
      for (int d = 1; d <= t.ndih(r); ++d)
        if (sel(d, r)) rm.drop(d, r) = true;
  }
  compact_angles(angles, rm);
  if (!blank(types)) {
    remove_atom_types(types);
    if (haverr()) return;
  }
  if (rm.nres + rm.nat + rm.nang > 0) {
    // The atom and angle tables go with the molecule.
    nomolecule();
  }
  realloc_library();
}

// ---- rename ----

bool star(const std::string& v) { return v.substr(0, v.find_last_not_of(' ') + 1) == "*"; }

void name_line(int n, const char* word, bool reset) {
  putlin(2, "Names of " + plural(n, word) + " " + strp(reset ? "reset" : "set") + ".");
}

// Gives the molecule the current names of its library entries, matched by
// the names as read from the library file.
void rename_molecule() {
  Telvadata& t = telvadata;
  for (int i = 1; i <= t.nr; ++i) {
    int r = t.irlib(i);
    // A residue without a valid library entry keeps its names.
    if (r < 1 || r > t.naa) continue;
    t.rnam(i) = t.aanam(r);
    if (t.rnaml.allocated()) t.rnaml(i) = t.aanaml(r);
    if (t.ifira.allocated() && t.anam.allocated())
      for (int k = t.ifira(i); k < t.ifira(i + 1); ++k)
        for (int j = t.nat(r); j >= 1; --j)
          if (t.atnaml(j, r) == t.anaml(k)) {
            t.anam(k) = t.atnam(j, r);
            break;
          }
    if (t.ifird.allocated() && t.dnam.allocated())
      for (int d = t.ifird(i); d < t.ifird(i + 1); ++d)
        for (int j = t.ndih(r); j >= 1; --j)
          if (t.dinaml(j, r) == t.dnaml(d)) {
            t.dnam(d) = t.dihnam(j, r);
            break;
          }
  }
}

void rename(Words& par, int& count) {
  Telvadata& t = telvadata;
  params(par, count, "selection=*= residue=*= angle=*= atom=*= ");
  if (haverr()) return;
  std::string sel = opt("selection"), residue = opt("residue"), angle = opt("angle"), atom = opt("atom");
  if (blank(residue) && blank(angle) && blank(atom)) {
    wrnmsg("Nothing renamed: no residue, angle or atom name given.");
    return;
  }
  LArr atoms, angs;
  // Both selections are made before any name changes, so a new residue name cannot alter which
  // angles or atoms are meant. Residues are selected through atoms, hence the shared mask.
  if (!blank(residue) || !blank(atom)) sellib(sel, 1, atoms, t.maxat);
  if (!blank(angle)) sellib(sel, 2, angs, t.maxdih);
  if (haverr()) return;
  if (!blank(residue)) {
    // A value of "*" restores the names kept from the library file instead of setting one.
    bool reset = star(residue);
    int n = 0;
    for (int r = 1; r <= t.naa; ++r) {
      if (!any_atom(atoms, r)) continue;
      ++n;
      t.aanam(r) = reset ? t.aanaml(r) : name5(residue);
    }
    name_line(n, "residue", reset);
  }
  if (!blank(angle)) {
    bool reset = star(angle);
    int n = 0;
    for (int r = 1; r <= t.naa; ++r)
      for (int d = 1; d <= t.ndih(r); ++d)
        if (angs(d, r)) ++n, t.dihnam(d, r) = reset ? t.dinaml(d, r) : name5(angle);
    name_line(n, "angle", reset);
  }
  if (!blank(atom)) {
    bool reset = star(atom);
    int n = 0;
    for (int r = 1; r <= t.naa; ++r)
      for (int j = 1; j <= t.nat(r); ++j)
        if (atoms(j, r)) ++n, t.atnam(j, r) = reset ? t.atnaml(j, r) : name5(atom);
    name_line(n, "atom", reset);
  }
  rename_molecule();
}

// ---- replace ----

bool placed(int k) {
  const Telvadata& t = telvadata;
  // Written as a negated comparison so that NaN, for which every comparison is false, also counts
  // as not placed.
  for (int c = 1; c <= 3; ++c)
    if (!(std::fabs(t.coo(c, k)) < 1e9)) return false;
  return true;
}

// Molecule atoms standing for the library atoms of type r at residue i, or
// false when one of them is missing, unselected or without coordinates.
bool match_residue(int r, int i, const LArr& mask, std::vector<int>& found) {
  const Telvadata& t = telvadata;
  for (int j = 1; j <= t.nat(r); ++j) {
    // Atoms outside the type's own range belong to the neighbours. With an own range of 3..12,
    // atom 2 is sought in residue i - 1 and atom 13 in i + 1; the caller has to ensure that these
    // exist.
    int res = j < t.ifirat(r) ? i - 1 : j > t.lasat(r) ? i + 1 : i;
    int k0 = 0;
    // No stop at a match: if several atoms qualify, the last one is taken.
    for (int k = t.ifira(res); k < t.ifira(res + 1); ++k)
      if (t.anam(k) == t.atnam(j, r) && mask(k) && placed(k)) k0 = k;
    if (!k0) return false;
    found[size_t(j)] = k0;
  }
  return true;
}

void replace(Words& par, int& count) {
  Telvadata& t = telvadata;
  if (t.nr < 1) {
    errmsg(std::string("No data present.@/") + kReadSequenceFirst);
    return;
  }
  params(par, count, "selection=*= ");
  if (haverr()) return;
  LArr mask;
  getsel("selection", 1, mask);
  if (haverr()) return;
  int n = 0;
  for (int r = 1; r <= t.naa; ++r) {
    std::vector<int> found(size_t(t.nat(r)) + 1, 0);
    for (int i = 1; i <= t.nr; ++i) {
      // The first residue has none before it and the last none after it, so a type that holds
      // atoms of the absent neighbour cannot be matched there.
      if (i == 1 && t.ifirat(r) > 1) continue;
      if (i == t.nr && t.nat(r) > t.lasat(r)) continue;
      if (t.rnam(i) != t.aanam(r)) continue;
      if (!match_residue(r, i, mask, found)) continue;
      // Starts only when all atoms have been found, so an entry never mixes old and new
      // coordinates.
      for (int j = 1; j <= t.nat(r); ++j)
        for (int c = 1; c <= 3; ++c) t.coord(c, j, r) = t.coo(c, found[size_t(j)]);
      librot(r);
      putlin(3, "Coordinates of library entry " + strp(t.aanam(r)) + " replaced.");
      ++n;
      // The first residue that matches completely supplies the coordinates; later ones of the same
      // type are not looked at.
      break;
    }
  }
  putlin(2, "Coordinates of " + plural(n, "residue") + " replaced.");
}

}  // namespace

void librot(int iaa) {
  Telvadata& t = telvadata;
  const int n = t.nat(iaa);
  // Points at the x coordinate; indexing it by 0..2 relies on the three coordinates of an atom
  // lying next to each other in memory.
  auto at = [&](int j) { return &t.coord(1, j, iaa); };
  double r2[3], r3[3], e1[3], e2[3], e3[3], c[3];
  bool ok = n >= 3;
  double l3 = 0.0, lc = 0.0, l2 = 0.0;
  if (ok) {
    for (int m = 0; m < 3; ++m) r2[m] = at(2)[m] - at(1)[m], r3[m] = at(3)[m] - at(1)[m];
    l3 = std::sqrt(r3[0] * r3[0] + r3[1] * r3[1] + r3[2] * r3[2]);
    l2 = std::sqrt(r2[0] * r2[0] + r2[1] * r2[1] + r2[2] * r2[2]);
    ok = l3 > 1e-8 && l2 > 1e-8;
  }
  if (ok) {
    for (int m = 0; m < 3; ++m) e1[m] = r3[m] / l3;
    crossp(e1, r2, c);
    lc = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    // The length of c is l2 times the sine of the angle at atom 1, so dividing the limit by l2
    // makes this a test of direction, independent of the distance.
    ok = lc > 1e-8 * l2;
  }
  // Without a frame the division below is undefined: keep the coordinates.
  if (!ok) {
    wrnmsg("Residue " + strq(t.aanam(iaa)) + " has no standard frame: coordinates kept.");
    return;
  }
  // The y axis stands at right angles to the plane of atoms 1 to 3. With atom 1 at the origin,
  // atom 3 at (2, 0, 0) and atom 2 at (1, 1, 0), e2 is (0, 0, 1) and e3 is (0, -1, 0), which takes
  // atom 2 to (1, 0, -1).
  for (int m = 0; m < 3; ++m) e2[m] = c[m] / lc;
  crossp(e1, e2, e3);
  // The origin is copied because the loop overwrites atom 1 first; reading it from the table would
  // shift the other atoms wrongly.
  const double o[3] = {at(1)[0], at(1)[1], at(1)[2]};
  for (int j = 1; j <= n; ++j) {
    double* p = at(j);
    double r[3] = {p[0] - o[0], p[1] - o[1], p[2] - o[2]};
    p[0] = e1[0] * r[0] + e1[1] * r[1] + e1[2] * r[2];
    p[1] = e2[0] * r[0] + e2[1] * r[1] + e2[2] * r[2];
    p[2] = e3[0] * r[0] + e3[1] * r[1] + e3[2] * r[2];
  }
}

void libary(Words& par, int& count, int) {
  params(par, count, "action=check|mirror|new|remove|rename|replace=check **");
  if (haverr()) return;
  // Taken out before the handler runs, since each handler calls params again with its own option
  // list.
  std::string action = getpar("action").substr(0, 20);
  setcmd("library " + action);
  if (action == "check") check(par, count);
  else if (action == "mirror") mirror(par, count);
  else if (action == "new") new_type(par, count);
  else if (action == "remove") remove(par, count);
  else if (action == "rename") rename(par, count);
  else if (action == "replace") replace(par, count);
}
