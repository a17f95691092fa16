// Handlers not built yet. An implemented handler removes its line here.
#include "assign/score.h"
#include "mervol/messages.h"
void scorefunction(Words&, int&, int) { errmsg("Command \"score\" is not available yet."); }
