// The action stereo of the atoms command: lists, adds and deletes the
// stereospecific assignments of diastereotopic groups.
#include <cstdlib>

#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "model/selection.h"
#include "model/telvadata.h"
#include "peaks/atoms_actions.h"
#include "structure/stereoswap.h"

namespace {

// One line per pair, from its lower-numbered selected member.
void listpairs(const LArr& mask) {
  const Telvadata& d = telvadata;
  int n = 0, assigned = 0;
  for (int a = 1; a <= d.na; ++a) {
    int p = d.iap(a);
    // The sign of the partner number holds the state: negative is assigned, positive is open, 0 is
    // no partner. A pair appears only if its lower-numbered member is selected.
    if (!mask(a) || p == 0 || a >= std::abs(p)) continue;
    ++n;
    int r = d.iar(a);
    std::string line = intn(d.ir(r), 4) + "  " + strn(d.rnam(r), -5) + "  " + strn(d.anam(a), -5) +
                       " " + strn(d.anam(std::abs(p)), -5);
    if (p < 0) {
      line += "  assigned";
      ++assigned;
    }
    putlin(2, line);
  }
  putlin(2, intp(assigned) + " out of " + plural(n, "diastereotopic group") +
                " are stereospecifically assigned.");
}

void setmarks(LArr& mask, bool remove) {
  Telvadata& d = telvadata;
  seliap(mask);
  int n = 0;
  for (int a = 1; a <= d.na; ++a) {
    // Atoms without a group (0) or already in the wanted state are skipped, so the message counts
    // real changes only.
    if (!mask(a) || (remove ? d.iapg(a) >= 0 : d.iapg(a) <= 0)) continue;
    // Several atoms can change for one group; only the one that is its own iap1 counts.
    if (d.iap1(a) == a) ++n;
    int s = remove ? 1 : -1;
    // Only the sign changes, so deleting restores the partner: 12 becomes -12 when added and 12
    // again when deleted.
    d.iap(a) = s * std::abs(d.iap(a));
    d.iapg(a) = s * std::abs(d.iapg(a));
  }
  putlin(2, plural(n, "stereospecific assignment") + (remove ? " deleted." : " added."));
}

}  // namespace

void atomstereo(Words& par, int& count) {
  params(par, count, "selection=*= delete|list");
  if (haverr()) return;
  LArr mask;
  getsel("selection", 1, mask);
  if (haverr()) return;
  if (option("list"))
    listpairs(mask);
  else
    setmarks(mask, option("delete"));
}
