// Test driver: the product's command table followed by the command words of
// handlers that have no slot in it, so that tests can reach them.
#include "labelling/labcmds.h"
#include "main/telva.h"

int main() {
  std::vector<CommandSlot> table = command_table();
  // Extra words are appended after the product's 84 slots.
  table.push_back({"testvertexcolor", 0, testvertexcolor});
  return (telva(table), 0);
}
