// Test-driver command `testfunction`: strips the driver's step option and
// hands the rest to the optimisation run.
#include "tests/driver/runwords.h"

#include <stdexcept>
#include <string>

#include "assign/score.h"
#include "mervol/messages.h"

void testfunction_driver(Words& par, int& count, int len) {
  runsize size;
  int kept = 0;
  for (int k = 0; k < count; ++k) {
    const std::string& w = par[size_t(k)];
    if (w.compare(0, 6, "steps=") == 0) {
      try {
        size_t used = 0;
        const int n = std::stoi(w.substr(6), &used);
        if (used != w.size() - 6 || n < 0 || n > 1000000000) throw std::invalid_argument(w);
        size.evolSteps = n;
        size.localSteps = 2 * n;
      } catch (const std::exception&) {
        errmsg("Illegal step count " + w.substr(6));
        return;
      }
      continue;
    }
    par[size_t(kept++)] = w;
  }
  count = kept;
  testfunction(par, count, len, size);
}
