// Handlers not built yet. An implemented handler removes its line here.
#include "mervol/messages.h"
#include "peaks/consol.h"

// Consolidation and assignment of shifts over peak lists.
void consol(DArr<bool>&, int& mode, double&, double&, int&, int&, int&, int&, bool&, bool&, bool&, bool&) {
  errmsg("Action " + strq(mode == 0 ? "consolidate" : "assign") + " of the command \"shifts\" is not available yet.");
}

// Comparison of the peak lists with a reference peak list.
void compare() { errmsg("Action \"compare\" of the command \"shifts\" is not available yet."); }
