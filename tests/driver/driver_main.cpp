// Test driver: the product's command table plus the command words of
// handlers that have no slot in it, so that tests can reach them. The
// driver's own words are looked up first.
#include "labelling/labcmds.h"
#include "labelling/overlap.h"
#include "main/telva.h"
#include "tests/driver/overlapwords.h"
#include "tests/driver/peakdump.h"
#include "tests/driver/plot_words.h"

int main() {
  std::vector<CommandSlot> extra;
  extra.push_back({"testvertexcolor", 0, testvertexcolor});
  extra.push_back({"plotsetting", 0, plotsetting});
  extra.push_back({"plotopen", 0, plotopen});
  extra.push_back({"peakdump", 0, peakdump});
  extra.push_back({"shiftdump", 0, shiftdump});
  extra.push_back({"scorepeakspg", 0, scorepeakspg});
  extra.push_back({"scorepeaksmc", 0, scorepeakspgmc});
  extra.push_back({"overlaptests", 0, overlaptests});
  extra.push_back({"overlapbench", 0, overlapbench});
  telva(command_table(), extra);
}
