// Handlers not built yet. An implemented handler removes its line here.
#include "mervol/messages.h"
#include "peaks/atoms.h"
void atoms(Words&, int&, int) { errmsg("Command \"atoms\" is not available yet."); }
