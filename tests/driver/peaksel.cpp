// Test-driver command `peaksel`: the peak selection flags, set directly.
#include "tests/driver/peaksel.h"

#include "mervol/messages.h"
#include "model/telvadata.h"
#include "tests/driver/driverargs.h"

// Rewrites every flag first, so a selection replaces the earlier one and an empty word list clears
// it; a refused word ends the loop with the earlier picks kept.
void peaksel(Words& par, int& count, int) {
  auto& t = telvadata;
  bool all = count > 0 && par[0] == "all";
  for (int i = 1; i <= t.npeaks; ++i) t.psel(i) = all;
  if (all) return;
  for (int k = 0; k < count; ++k) {
    if (par[k] == "none") continue;
    int i;
    if (!int_arg(par[k], "peak", i)) return;
    if (i < 1 || i > t.npeaks) {
      errmsg("No peak record " + par[k] + ".");
      return;
    }
    t.psel(i) = true;
  }
}
