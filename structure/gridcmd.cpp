// The command `grid`: fragment definition, grid memories and the actions of
// the systematic grid search.
#include <algorithm>
#include <new>

#include "files/textio.h"

#include "mervol/expr_array.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "model/quantities.h"
#include "model/selection.h"
#include "structure/griddata.h"
#include "structure/grisearch.h"

namespace {

// The parameters are parsed before the selection is turned into a mask, and an error at either
// step returns before grifra. This matters because grifra clears the old fragment first, so a
// mistyped selection leaves the old one intact.
void fragment(Words& par, int& count) {
  params(par, count, "selection=*= none");
  if (haverr() || option("none")) return;
  LArr mask;
  getsel("selection", 2, mask);
  if (haverr()) return;
  grifra(mask);
}

// An explicit selection decides which torsions the memory expression applies to. Without one, an
// expression applies to the torsions of the fragment, so only that case needs a fragment. With
// neither, grimem gets an empty expression and an unallocated mask.
void memory(Words& par, int& count) {
  const auto& d = telvadata;
  const auto& g = griddata;
  params(par, count, "** selection=*=");
  if (haverr()) return;
  if (count > 1) {
    errmsg("Too many parameters.");
    return;
  }
  // The whole word: two long memory names make an expression of any length.
  std::string expr = count == 1 ? par[0] : "";
  LArr mask;
  if (!textio::rtrim(getpar("selection")).empty()) {
    getsel("selection", 2, mask);
    if (haverr()) return;
  } else if (!textio::rtrim(expr).empty()) {
    if (g.nfd < 1) {
      errmsg("No fragment defined.");
      return;
    }
    mask.alloc(std::max(d.nd, d.ndfree));
    for (int k = 1; k <= g.nfd; ++k) mask(g.ifd(k)) = true;
  }
  grimem(expr, mask);
}

void correlate(Words& par, int& count) {
  params(par, count, "function=* selection=*= ");
  if (haverr()) return;
  LArr mask;
  getsel("selection", 2, mask);
  if (haverr()) return;
  // The whole function: a cut one could still evaluate, to another angle.
  std::string fn = getpar("function");
  // Trial evaluation at the single angle p = 0. Its value is dropped; only the flag counts, so
  // that a malformed function is reported before gricor gets it.
  double p = 0.0;
  int flag = 0;
  funcr(fn, "p", &p, 1, flag);
  if (flag != 0) {
    errmsg("Illegal expression " + strq(fn) + ".");
    return;
  }
  gricor(mask, fn);
}

}  // namespace

void grid(Words& par, int& count, int) {
  auto& g = griddata;
  params(par, count, "action=fragment|search|memory|swap|correlate|aco **");
  if (haverr()) return;
  const std::string action = textio::rtrim(getpar("action")).substr(0, 20);
  setcmd("grid " + action);
  // The table is missing on the first call and again after griini has released it. It then starts
  // with every grid point allowed.
  if (!g.allow.allocated()) {
    try {
      g.allow.alloc(kGridN, telvadata.ndfree);
    } catch (const std::bad_alloc&) {
      telvadata.im = 1;
      aloerr("grid", __LINE__);
    }
    g.allow.fill(true);
  }
  // The action memory is absent here because it needs a fragment only for an expression without a
  // selection, and checks that itself.
  if (g.nfd < 1 && (action == "search" || action == "swap" || action == "correlate")) {
    errmsg("No fragment defined.");
    return;
  }
  if (action == "fragment") {
    fragment(par, count);
  } else if (action == "memory") {
    memory(par, count);
  } else if (action == "aco") {
    // The remaining words are parsed a second time, now with the parameter list of the chosen
    // action.
    params(par, count, "add|replace multiple");
    if (haverr()) return;
    // With replace every angle restraint goes first, also outside the fragment.
    if (option("replace")) telvadata.naco = 0;
    griaco(!option("add"), option("multiple"));
  } else if (action == "search") {
    params(par, count, "tfcut=" + quantity::optionreal(quantity::kTfCut) + "=0.0 test");
    if (!haverr()) grisea(rparam("tfcut"), option("test"));
  } else if (action == "swap") {
    params(par, count, "selection=*= ");
    if (haverr()) return;
    LArr mask;
    getsel("selection", 1, mask);
    if (!haverr()) griswa(mask);
  } else if (action == "correlate") {
    correlate(par, count);
  }
}
