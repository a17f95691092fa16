// Test-driver command `testfunction`: strips the driver's step option and
// hands the rest to the optimisation run.
#include "tests/driver/runwords.h"

#include <string>

#include "assign/score.h"
#include "mervol/messages.h"
#include "tests/driver/driverargs.h"

void testfunction_driver(Words& par, int& count, int len) {
  runsize size;
  int kept = 0;
  for (int k = 0; k < count; ++k) {
    const std::string& w = par[size_t(k)];
    if (w.compare(0, 6, "steps=") == 0) {
      int n = 0;
      if (!int_arg(w.substr(6), "steps", n)) return;
      if (n < 0 || n > 1000000000) {
        errmsg("Illegal value " + strq(w.substr(6)) + " for parameter " + strq("steps") + ".");
        return;
      }
      size.evolSteps = n;
      size.localSteps = 2 * n;
      continue;
    }
    par[size_t(kept++)] = w;
  }
  count = kept;
  testfunction(par, count, len, size);
}
