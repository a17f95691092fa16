// Driver word for the Ramachandran statistics.
#include "tests/driver/structwords.h"

#include "analysis/rama.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "model/selection.h"

// Turns the typed selection into a torsion-angle mask for rama; an error in any parsing step ends
// the word before the statistics.
void ramachandran(Words& par, int& count, int) {
  params(par, count, "selection=*= **");
  if (haverr()) return;
  LArr mask;
  getsel("selection", 2, mask);
  if (haverr()) return;
  params(par, count, " ");
  if (haverr()) return;
  rama(mask);
}
