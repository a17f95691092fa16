// Structures read from torsion-angle and coordinate files: the sequence from
// the file when needed, then one structure per reader call, stored in the
// ensemble or, with `structure`, only the requested one made current.
#include "files/readstr.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/angles.h"
#include "files/coords.h"
#include "files/sequence.h"
#include "mervol/messages.h"
#include "mervol/sysos.h"
#include "mervol/textcheck.h"
#include "mervol/params.h"
#include "model/keep.h"
#include "model/molecule.h"
#include "model/placement.h"
#include "model/telvadata.h"

namespace {

// The chain selection of the last PDB read; the other kinds pass it on.
std::string g_chains;

struct Kind {
  std::string label;  // "Angle file", "DG coordinate file", "PDB coordinate file"
  int format = 0;     // 0 angles, 1 own coordinates, 2 PDB, 3 PDB with extra digits
};

// Everything a structure read changes, to be put back when the read is
// refused: the current structure with its type, value, unit frames and mass
// data, the stored structures with their selection, and the chain selection.
// A refused file thus leaves the session as it found it, rigid or flexible.
struct Before {
  RArr coo = telvadata.coo, dval = telvadata.dval, target = telvadata.target;
  RArr r0 = telvadata.r0, coo0 = telvadata.coo0, com = telvadata.com, tinert = telvadata.tinert;
  RArr g1 = telvadata.g1, g2 = telvadata.g2, g3 = telvadata.g3;
  IArr ias = telvadata.ias, istyp = telvadata.istyp, isstr = telvadata.isstr;
  LArr ssel = telvadata.ssel;
  int nsstr = telvadata.nsstr, i0styp = telvadata.i0styp;
  double tf = telvadata.tf, totmas = telvadata.totmas;
  std::string chains = g_chains;

  void restore() {
    Telvadata& t = telvadata;
    t.coo = std::move(coo), t.dval = std::move(dval), t.target = std::move(target);
    t.r0 = std::move(r0), t.coo0 = std::move(coo0);
    t.g1 = std::move(g1), t.g2 = std::move(g2), t.g3 = std::move(g3);
    t.com = std::move(com), t.tinert = std::move(tinert);
    t.ias = std::move(ias), t.istyp = std::move(istyp), t.isstr = std::move(isstr);
    t.ssel = std::move(ssel);
    t.nsstr = nsstr, t.i0styp = i0styp, t.tf = tf, t.totmas = totmas;
    g_chains = chains;
  }
};

// Reads structure n of the file into slot 0; false after an error. A
// structure that holds no atom (no angle) of the molecule is refused: it
// would stand in the ensemble with every coordinate missing, or as a copy of
// the structure before it.
bool read_one(std::istream& in, const std::string& file, Kind& k, int n, int styp, double& tf,
              int& next, int mode, bool passover = false) {
  int got = 0;
  if (k.format == 0) {
    got = getang(in, tf, next, mode);
  } else {
    telvadata.i0styp = styp;
    got = getcor(in, k.format, g_chains, tf, next, mode, passover);
  }
  if (haverr()) return false;
  if (got == 0) {
    std::string what = k.format == 0 ? "angle" : "atom";
    errmsg(k.label + " " + strq(file) + " holds no " + what + " of the molecule" +
           (n > 1 ? " in structure " + intp(n) : std::string()) + ".");
    textcheck::told();
    return false;
  }
  // The readers set the current structure's value; slot 0 carries it.
  telvadata.tf = tf;
  return true;
}

std::string structure_kind() { return telvadata.i0styp == 1 ? "Flexible structure " : "Rigid structure "; }

void read_requested(std::istream& in, const std::string& file, Kind& k, int styp, int mode) {
  int n = iparam("structure");
  double tf = 0.0;
  int next = 0;
  for (int s = 1; s <= n; ++s) {
    if (s > 1 && next < 0) {
      // An angle file is named by its file name, a coordinate file by its kind.
      errmsg((k.format == 0 ? strp(file) : k.label) + " does not contain enough structures.");
      textcheck::told();
      return;
    }
    // The structures before the one asked for are only read past.
    if (!read_one(in, file, k, s, styp, tf, next, mode, s < n)) return;
  }
  putlin(2, structure_kind() + strq(file) + " read, f = " + realp(telvadata.tf, 5) + ".");
}

void read_all(std::istream& in, const std::string& file, Kind& k, int styp, int mode) {
  Telvadata& t = telvadata;
  int K = 0;
  if (option("append")) {
    int last = t.target.allocated() ? t.target.ubound() : 0;
    for (int s = 1; s <= last; ++s) K += t.target(s) >= 0.0;
  }
  if (K == 0) t.istyp(0) = 1;
  for (int i = 1; i <= t.nsstr; ++i)
    if (t.isstr(i) > K) {
      t.nsstr = i - 1;
      break;
    }
  int last = t.target.allocated() ? t.target.ubound() : 0;
  for (int s = K + 1; s <= last; ++s) t.target(s) = -1.0, t.istyp(s) = 1;
  double tf = 0.0;
  int next = 0, s = K;
  // The ensemble grows by doubling while a file is read and is cut back to
  // the slots used (never below its earlier capacity) at the end.
  const int cap0 = t.isstr.extent();
  bool ok = true;
  do {
    ++s;
    if (!(ok = read_one(in, file, k, s - K, styp, tf, next, mode))) break;
    if (s > t.isstr.extent()) alostr(s, s);
    copstr(0, s);
    if (t.nsstr + 1 > t.isstr.extent()) alostr(t.nsstr + 1, -1);
    ++t.nsstr;
    t.isstr(t.nsstr) = s;
    putlin(4, structure_kind() + intp(s) + " read, f = " + realp(t.tf, 5) + ".");
  } while (next >= 0);
  int used = std::max(cap0, ok ? s : s - 1);
  if (t.isstr.extent() > used) alostr(used, 0);
  if (!ok) return;
  copstr(1, 0);
  // The first structure stays where it was read on its next generation.
  placeheld();
  putlin(2, k.label + " " + strq(file) + " read, " + plural(s - K, "conformer") + ".");
}

}  // namespace

void read_structures(std::istream& in, const std::string& file, const std::string& action, int mode) {
  Telvadata& t = telvadata;
  Kind k;
  int styp = 1;
  Before before;
  if (action == "ang") {
    k = {"Angle file", 0};
  } else {
    k.label = action == "cor" ? "DG coordinate file" : "PDB coordinate file";
    k.format = action == "cor" ? 1 : option("bfactor") ? 2 : 3;
    if (action == "pdb") g_chains = getpar("chains");
    styp = option("rigid") ? 2 : option("flexible") ? 1 : 0;
  }
  // A molecule replaced by the file's own comes back whole when the file is
  // refused: restraints, lists, peaks and every subsystem's data with it; a
  // file read without a molecule leaves none.
  std::optional<SessionKeep> keep;
  if (t.nr == 0 || option("new")) {
    keep.emplace();
    auto refused = [&] {
      keep->restore();
      g_chains = before.chains;
    };
    extseq(in, k.format, g_chains, mode);
    if (haverr()) return refused();
    if (t.nr == 0) {
      errmsg(k.label + " " + strq(file) + " holds no residue.");
      textcheck::told();
      return refused();
    }
    iniseq();
    if (haverr()) return refused();
    putlin(2, "Sequence read from file " + strq(file) + ", " + plural(t.nr, "residue") + ".");
    in.clear();
    in.seekg(0);
    // A refused structure leaves the new molecule flexible.
    before = Before();
  }
  t.i0styp = styp;
  if (havpar("structure"))
    read_requested(in, file, k, styp, mode);
  else
    read_all(in, file, k, styp, mode);
  if (!haverr()) return;
  if (keep) keep->restore();
  else before.restore();
}
