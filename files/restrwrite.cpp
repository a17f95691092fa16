// The write command's restraint kinds: option values to writer arguments
// and the summary lines.
#include "files/restrwrite.h"

#include <vector>

#include "files/anglerestr.h"
#include "files/couplrestr.h"
#include "files/distrestr.h"
#include "mervol/messages.h"
#include "mervol/sysos.h"
#include "mervol/params.h"
#include "model/telvadata.h"

namespace restrwrite {

void write_distances(std::ostream& out, const std::string& file, bool upper) {
  int r = 0, a = 0;
  putdco(out, upper, 1, option("sorted"), option("swapped"), option("xplor"), option("nocomments"), r, a);
  if (haverr()) return;
  putlin(2, "Distance restraint file " + strq(file) + " written, " +
                plural(r, upper ? "upper limit" : "lower limit") + ", " + plural(a, "assignment") + ".");
}

void write_angles(std::ostream& out, const std::string& file, Words& par, int& count) {
  bool xplor = option("xplor"), redac = option("redac");
  params(par, count, redac ? kAngleRedacSpec : " ");
  if (haverr()) return;
  int structures = redac ? iparam("structures") : -1;
  double maxwidth = redac ? rparam("maxwidth") : 0.0;
  int n = putaco(out, xplor, structures, maxwidth);
  if (haverr()) return;
  const Telvadata& t = telvadata;
  std::vector<bool> named(size_t(std::max(t.nd, 0)) + 1, false);
  int m = 0;
  for (int i = 1; i <= t.naco; ++i) {
    int d = t.iacod(i);
    if (d >= 1 && d <= t.nd && !named[size_t(d)]) named[size_t(d)] = true, ++m;
  }
  putlin(2, "Angle restraint file " + strq(file) + " written, " + plural(n, "restraint") + " for " +
                plural(m, "angle") + ".");
}

void write_couplings(std::ostream& out, const std::string& file) {
  int n = putcco(out, option("karpluscurves"));
  putlin(2, "Coupling constant file " + strq(file) + " written, " + plural(n, "coupling") + ".");
}

}  // namespace restrwrite
