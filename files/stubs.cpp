// Handlers not built yet. An implemented handler removes its line here.
#include "files/readcmd.h"
#include "mervol/messages.h"
