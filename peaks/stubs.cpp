// Handlers not built yet. An implemented handler removes its line here.
#include "mervol/messages.h"
#include "peaks/shifts.h"
void shifts(Words&, int&, int) { errmsg("Command \"shifts\" is not available yet."); }
