// The action swap of the atoms command: exchanges the two members of the
// selected diastereotopic groups throughout the data.
#include <cstdlib>

#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "model/selection.h"
#include "model/telvadata.h"
#include "peaks/atoms_actions.h"
#include "structure/stereoswap.h"

void atomswap(Words& par, int& count) {
  params(par, count, "selection=*=");
  if (haverr()) return;
  LArr mask;
  getsel("selection", 1, mask);
  if (haverr()) return;
  const Telvadata& d = telvadata;
  seliap(mask);
  swacon(mask);
  int n = 0;
  for (int a = 1; a <= d.na; ++a) {
    if (!mask(a) || d.iap1(a) != a) continue;
    ++n;
    if (inflev() > 3) {
      int r = d.iar(a);
      putlin(4, strp(d.rnam(r)) + " " + intp(d.ir(r)) + " " + strp(d.anam(a)) + "/" +
                    strp(d.anam(std::abs(d.iapg(a)))) + " swapped.");
    }
  }
  putlin(2, plural(n, "diastereotopic pair") + " swapped.");
}
