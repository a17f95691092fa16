// Test driver: the product's command table plus the command words of
// handlers that have no slot in it, so that tests can reach them. The
// driver's own words are looked up first.
#include "files/libcmd.h"
#include "files/writecmd.h"
#include "labelling/labcmds.h"
#include "main/telva.h"
#include "tests/driver/plot_words.h"
#include "tests/driver/peakdump.h"

namespace {
void write_handler(Words& par, int& count, int) { writef(par, count, "1.1"); }
}  // namespace

int main() {
  std::vector<CommandSlot> extra;
  extra.push_back({"testvertexcolor", 0, testvertexcolor});
  extra.push_back({"plotsetting", 0, plotsetting});
  extra.push_back({"plotopen", 0, plotopen});
  extra.push_back({"peakdump", 0, peakdump});
  extra.push_back({"shiftdump", 0, shiftdump});
  extra.push_back({"write", 0, write_handler});
  extra.push_back({"library", 0, libary});
  telva(command_table(), extra);
}
