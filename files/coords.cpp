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
#include "files/correcords.h"
#include "files/framefit.h"
#include "files/junction.h"
#include "files/textio.h"
#include "mervol/messages.h"
#include "model/lookup.h"
#include "model/molecule.h"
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

// In skip mode the atoms go to the summary at the end of the read instead.
void report_missing(int mode) {
  const Telvadata& t = telvadata;
  // The atoms of a linker between chains are in no file.
  auto missing = [&](int a) { return !present(a) && !linker_element(t.iael(a)); };
  if (mode == 2) {
    for (int a = 1; a <= t.na; ++a)
      if (missing(a)) skipnote::add("atom", " without coordinates", std::to_string(a));
    return;
  }
  int m = 0;
  for (int a = 1; a <= t.na; ++a) m += missing(a);
  if (m < 1) return;
  if (m <= 10 || inflev() >= 4)
    for (int a = 1; a <= t.na; ++a)
      if (missing(a)) wrnmsg("@_Coordinates of " + strp(adescr(a)) + " missing.");
  wrnmsg("Coordinates of " + plural(m, "atom") + " missing.");
}

}  // namespace

int getcor(std::istream& in, int& format, const std::string& chains, double& tf, int& next,
           int mode) {
  Telvadata& t = telvadata;
  bool cont = next > 0;
  if (!cont) {
    // Remarks and the digits announcement of one file do not carry over to the next.
    g.tfs.clear();
    g.digits = false;
    g.chains = corchains::FileChains();
    if (format != 1) g.chains.start(in, chains);
  }
  for (int a = 1; a <= t.na; ++a)
    for (int c = 1; c <= 3; ++c) t.coo(c, a) = kNoCoord;
  g.nstruct = (cont ? g.nstruct : 0) + 1;
  tf = 0.0;
  const int placed = correcords::read_structure(in, format, chains, tf, next, cont, mode, g);
  if (placed < 0) return 0;
  g.chains.tell_absent();
  // A structure without one atom of the molecule is for the caller to refuse.
  if (placed == 0) return 0;
  if (g.nstruct <= int(g.tfs.size()) && g.tfs[size_t(g.nstruct - 1)] >= 0.0)
    tf = g.tfs[size_t(g.nstruct - 1)];
  pseudo_positions();
  report_missing(mode);
  const std::vector<char> junction = junction_angles();
  const int joined = int(std::count(junction.begin() + 1, junction.end(), 1));
  const std::vector<char> idle = corfit::idle_angles();
  const int defined = corfit::torsions_from_coordinates(junction, idle);
  const int undefined = t.ndfree - joined - defined;
  if (undefined > 0) {
    t.i0styp = 2;
    corfit::tell_undefined(undefined, junction, idle);
  }
  const std::vector<double> as_read = corfit::held_coordinates();
  gencor(1);
  if (undefined == 0 && t.i0styp == 1) {
    follow_file(as_read, kFollowFrom, junction);
    // The fits after this one measure against the file's coordinates.
    for (int a = 0; a <= t.na; ++a)
      for (int c = 0; c < 3; ++c) t.coo(c + 1, a) = as_read[size_t(3 * a + c)];
  }
  if (joined > 0 && t.i0styp != 2 && !corfit::place_chains(junction)) t.i0styp = 2;
  if (undefined == 0) fit_frame_torsions();
  if (t.i0styp == 1) {
    // A flexible structure is rebuilt with the library's geometry: a file of
    // another geometry lands off its own coordinates, and the read says so.
    constexpr double kTold = 0.3;
    const std::vector<double> read = corfit::held_coordinates();
    gener();
    int np = 0;
    const double dev = corfit::deviation_from_read(read, np, true);
    if (dev > kTold)
      putlin(1, "Flexible structure rebuilt from its torsion angles: " + realf(dev, 0, 2) +
                    " A RMSD from the file's coordinates (the option rigid keeps them).");
    return placed;
  }
  if (t.i0styp == 2) {
    gener();
    return placed;
  }
  corfit::decide_flexible(format);
  return placed;
}
