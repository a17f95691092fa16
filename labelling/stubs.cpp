// Handlers not built yet: each reports that the command is not available.
// An implemented handler removes its line here.
#include "labelling/commands.h"
#include "mervol/messages.h"
namespace { void notyet(const char* w) { errmsg(std::string("Command ") + strq(w) + " is not available yet."); } }
void score_test::score_test_ov(Words&, int&) { notyet("score_test_ov"); }
