// Coordinate reader: one structure per call from an own-format or PDB file,
// mapped onto the molecule by residue and atom name (files/correcords.cpp,
// files/corchains.cpp); torsion angles from the coordinates and the choice
// between a flexible and a rigid structure (files/corfit.cpp).
#include "files/coords.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "files/corfit.h"
#include "files/corfollow.h"
#include "files/corsettle.h"
#include "files/correcords.h"
#include "files/framefit.h"
#include "files/junction.h"
#include "files/textio.h"
#include "mervol/messages.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "model/placement.h"
#include "model/skipnote.h"

namespace {

constexpr double kPresent = 1e8;
// RMSD per chain of a rebuilt structure from its file above which its free
// angles are refitted to follow the file (a file of the library's geometry,
// written to three decimals, lies within a few thousandths).
constexpr double kFollowFrom = 0.05;

correcords::FileState g;

bool present(int a) {
  const Telvadata& t = telvadata;
  return std::fabs(t.coo(1, a)) < kPresent && std::fabs(t.coo(2, a)) < kPresent &&
         std::fabs(t.coo(3, a)) < kPresent;
}

void pseudo_positions() {
  Telvadata& t = telvadata;
  for (int i = 1; i <= t.na; ++i) {
    int n = t.nqa1(i);
    if (n < 1) continue;
    double s[3] = {0, 0, 0};
    bool all = true;
    for (int k = 1; k <= n && all; ++k) {
      int m = t.iqa(k, i);
      all = present(m);
      for (int c = 0; c < 3 && all; ++c) s[c] += t.coo(c + 1, m);
    }
    if (!all) continue;
    bool had = present(i), off = false;
    for (int c = 0; c < 3; ++c) {
      s[c] /= n;
      off = off || std::fabs(t.coo(c + 1, i) - s[c]) > double(0.001f);
      t.coo(c + 1, i) = s[c];
    }
    if (had && off) wrnmsg("@_Inaccurate position for " + strp(adescr(i)) + " corrected.");
  }
}

// An atom the file lacks: neither the atoms of a linker between chains,
// which are in no file, nor a pseudo-atom, whose place its protons give.
bool lacking(int a) {
  const int el = telvadata.iael(a);
  return !present(a) && el != 0 && !linker_element(el);
}

// In skip mode the atoms go to the summary at the end of the read instead,
// where the structure stays rigid (note_missing). Returns their number.
int report_missing(int mode) {
  const Telvadata& t = telvadata;
  int m = 0;
  for (int a = 1; a <= t.na; ++a) m += lacking(a);
  if (mode == 2 || m < 1) return m;
  if (m <= 10 || inflev() >= 4)
    for (int a = 1; a <= t.na; ++a)
      if (lacking(a)) wrnmsg("@_Coordinates of " + strp(adescr(a)) + " missing.");
  wrnmsg("Coordinates of " + plural(m, "atom") + " missing.");
  return m;
}

// The atoms without coordinates of a rigid structure, for the summary of a
// read in skip mode.
void note_missing(int mode) {
  if (mode != 2) return;
  for (int a = 1; a <= telvadata.na; ++a)
    if (lacking(a)) skipnote::add("atom", " without coordinates", std::to_string(a));
}

// A flexible structure has every atom where its torsion angles put it, also
// those the file lacks: said, so that their distances and steric
// violations are not taken for figures of atoms without coordinates.
void tell_placed(int missing) {
  if (missing > 0)
    putlin(1, plural(missing, "atom") + " the file lacks placed by the library geometry from the torsion angles "
              "(the option rigid leaves them without coordinates).");
}

// Torsion angles and the kind of the structure read into slot 0: rigid as
// read, or flexible, rebuilt from its angles with the library's geometry,
// fitted to follow the file along each chain, its chains placed by the
// linkers between them, and placed where the file has it. The kind asked
// for is i0styp on entry: 1 flexible, 2 rigid, 0 the automatic choice
// (flexible where the rebuilt structure lies within the tolerance of the
// file after superposition). The hydrogens a flexible structure leaves far
// from the file's are told once a file (`hydrogens_told`), with the number
// of the structure within it.
void derive_structure(int format, int structure, bool& hydrogens_told) {
  Telvadata& t = telvadata;
  const int asked = t.i0styp;
  std::vector<char> junction = junction_angles();
  const std::vector<char> idle = corfit::idle_angles();
  std::vector<char> known;
  corfit::torsions_from_coordinates(junction, idle, known);
  const std::vector<double> as_read = corfit::held_coordinates();
  gencor(1);
  corfit::measure_by_standins(junction, known);
  int undefined = 0;
  for (int k = 1; k <= t.ndfree; ++k) undefined += !junction[size_t(k)] && !known[size_t(k)];
  if (undefined > 0) {
    corfit::undefined_angles(undefined, junction, known, asked == 1);
    // The library's values change the reference of nothing: the frames
    // stand as built, with the free angles turned.
    if (asked != 1) t.i0styp = 2;
  }
  if (t.i0styp == 2) {
    gener();
    return;
  }
  // A rigid structure keeps the angles measured, not those fitted, with the
  // coordinates as read.
  std::vector<double> measured;
  for (int k = -6; k <= t.nd; ++k) measured.push_back(t.dval(k));
  auto rigid = [&] {
    t.i0styp = 2;
    for (int k = -6; k <= t.nd; ++k) t.dval(k) = measured[size_t(k + 6)];
    for (int a = 0; a <= t.na; ++a)
      for (int c = 0; c < 3; ++c) t.coo(c + 1, a) = as_read[size_t(3 * a + c)];
  };
  t.i0styp = 1;
  // A file of the library's own geometry keeps its measured angles; one of
  // another geometry is followed along each chain. The automatic choice
  // fits from half its tolerance, so that a file it would take lies within.
  const double from = asked == 0 ? std::min(kFollowFrom, 0.5 * corfit::tolerance(format)) : kFollowFrom;
  // The angles the chains are placed by: those the file does not measure
  // and those of the linker residues, measured or not.
  std::vector<char> placing = linker_angles();
  for (int k = 1; k <= t.ndfree; ++k) placing[size_t(k)] = placing[size_t(k)] || junction[size_t(k)];
  const bool linked = std::count(placing.begin() + 1, placing.end(), 1) > 0;
  // A chain beyond its linker's reach makes the automatic choice rigid
  // whatever the fit along the file: that fit is left out then.
  const bool unplaceable = asked == 0 && linked && corfit::beyond_reach(as_read, placing);
  // The fits after the fit along the file measure against the file's
  // coordinates.
  bool refitted = false;
  auto follow = [&] {
    if (!unplaceable) refitted = follow_file(as_read, from, placing);
    for (int a = 0; a <= t.na; ++a)
      for (int c = 0; c < 3; ++c) t.coo(c + 1, a) = as_read[size_t(3 * a + c)];
  };
  follow();
  if (linked && !corfit::place_chains(placing, asked == 1) && asked != 1) return rigid();
  if (unplaceable) {
    // Placed after all (the bound was not reached): the fit along the file
    // from the measured angles, then the chains again.
    for (int k = -6; k <= t.nd; ++k) t.dval(k) = measured[size_t(k + 6)];
    refitted = follow_file(as_read, from, placing);
    for (int a = 0; a <= t.na; ++a)
      for (int c = 0; c < 3; ++c) t.coo(c + 1, a) = as_read[size_t(3 * a + c)];
    if (!corfit::place_chains(placing, false)) return rigid();
  }
  // Links between residues (disulfides) closed by their side-chain angles,
  // which the fit to the file's atoms leaves a little open.
  if (t.nlink0 > 0) {
    gener();
    if (closelinks() > 0) gener();
  }
  fit_frame_torsions();
  // Where the file has it: the rebuilt structure superposed on the file.
  if (!placeonto(as_read)) gener();
  // A file of the library's own geometry: every angle and the placement
  // settled onto the file together, so that every atom comes back where the
  // file has it, within its rounding.
  if (!refitted && library_geometry(as_read)) settle_on_file(as_read);
  if (asked == 0 && !corfit::decide_flexible(as_read, format)) return rigid();
  corfit::tell_rebuilt(as_read, structure, hydrogens_told);
}

}  // namespace

int getcor(std::istream& in, int& format, const std::string& chains, double& tf, int& next,
           int mode, bool passover) {
  Telvadata& t = telvadata;
  bool cont = next > 0;
  if (!cont) {
    // Remarks and the digits announcement of one file do not carry over to the next.
    g.tfs.clear();
    g.digits = false;
    g.hydrogens_told = false;
    g.chains = corchains::FileChains();
    if (format != 1) g.chains.start(in, chains);
  }
  for (int a = 1; a <= t.na; ++a)
    for (int c = 1; c <= 3; ++c) t.coo(c, a) = kNoCoord;
  g.nstruct = (cont ? g.nstruct : 0) + 1;
  tf = 0.0;
  const int placed = correcords::read_structure(in, format, chains, tf, next, cont, mode, g);
  if (placed < 0) return 0;
  // A structure without one atom of the molecule is for the caller to refuse.
  if (passover) return placed;
  g.chains.tell_absent();
  if (placed == 0) return 0;
  if (g.nstruct <= int(g.tfs.size()) && g.tfs[size_t(g.nstruct - 1)] >= 0.0)
    tf = g.tfs[size_t(g.nstruct - 1)];
  pseudo_positions();
  const int missing = report_missing(mode);
  derive_structure(format, g.nstruct, g.hydrogens_told);
  // A flexible structure has its missing atoms placed; a rigid one keeps
  // them without coordinates (in skip mode, counted in the read's summary).
  if (t.i0styp == 1)
    tell_placed(missing);
  else
    note_missing(mode);
  return placed;
}
