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
#include "model/quantities.h"
#include "model/telvadata.h"

namespace restrwrite {

// Writes first and reports later: putdco fills the counts r and a, and the summary line is put out
// only when the caller runs the returned closure.
WriteSummary write_distances(std::ostream& out, const WriteCtx& c) {
  bool upper = c.action == "upl";
  int r = 0, a = 0;
  putdco(out, upper, 1, option("sorted"), option("swapped"), option("xplor"), option("nocomments"), r, a);
  if (haverr()) return {};
  if (a == 0) {
    const Telvadata& t = telvadata;
    bool held = false;
    for (int i = 1; i <= t.ndco && !held; ++i) {
      // A positive indco marks the first record of a group; zero or a negative value is the offset
      // back to it, so record 7 with -2 leads to 5. The sign of dco there gives the kind, zero
      // counting as upper.
      int h = t.indco(i) >= 1 ? i : i + t.indco(i);
      held = (t.dco(h) >= 0.0) == upper;
    }
    nothingtowrite(upper ? "upper limits" : "lower limits", held);
    return {};
  }
  // Copied so that the closure owns the name and does not depend on the context when it runs.
  std::string file = c.file;
  return [=] {
    putlin(2, "Distance restraint file " + strq(file) + " written, " +
                  plural(r, upper ? "upper limit" : "lower limit") + ", " + plural(a, "assignment") + ".");
  };
}

std::string angle_redac_spec() {
  return "structures=@i=10 maxwidth=" + quantity::optionreal(quantity::kMaxWidth) + "=270.0";
}

WriteSummary write_angles(std::ostream& out, const WriteCtx& c) {
  bool xplor = option("xplor"), redac = option("redac");
  params(*c.par, *c.count, redac ? angle_redac_spec() : " ");
  if (haverr()) return {};
  // These two parameters are declared only by the redac spec, so they are looked up only under
  // that option; -1 stands for no structures otherwise.
  int structures = redac ? iparam("structures") : -1;
  double maxwidth = redac ? rparam("maxwidth") : 0.0;
  int n = putaco(out, xplor, structures, maxwidth);
  if (haverr()) return {};
  const Telvadata& t = telvadata;
  if (n == 0) {
    nothingtowrite("angle restraints", t.naco > 0);
    return {};
  }
  // Indexed from 1 like the angles, hence the extra element. Restraints on angles 3, 3 and 8 give
  // m = 2.
  std::vector<bool> named(size_t(std::max(t.nd, 0)) + 1, false);
  int m = 0;
  for (int i = 1; i <= t.naco; ++i) {
    int d = t.iacod(i);
    if (d >= 1 && d <= t.nd && !named[size_t(d)]) named[size_t(d)] = true, ++m;
  }
  std::string file = c.file;
  return [=] {
    putlin(2, "Angle restraint file " + strq(file) + " written, " + plural(n, "restraint") + " for " +
                  plural(m, "angle") + ".");
  };
}

WriteSummary write_couplings(std::ostream& out, const WriteCtx& c) {
  int n = putcco(out, option("karpluscurves"));
  if (haverr()) return {};
  if (n == 0) {
    // The second argument tells whether couplings are held although none was written.
    nothingtowrite("coupling constants", telvadata.ncco > 0);
    return {};
  }
  std::string file = c.file;
  return [=] { putlin(2, "Coupling constant file " + strq(file) + " written, " + plural(n, "coupling") + "."); };
}

}  // namespace restrwrite
