// Handlers not built yet: each reports that the command is not available.
// An implemented handler removes its line here.
#include "labelling/commands.h"
#include "mervol/messages.h"
namespace { [[maybe_unused]] void notyet(const char* w) { errmsg(std::string("Command ") + strq(w) + " is not available yet."); } }
