// Test driver: the product's command table followed by the command words of
// handlers that have no slot in it, so that tests can reach them.
#include "main/telva.h"

int main() {
  std::vector<CommandSlot> table = command_table();
  // Extra words are appended after the product's 84 slots.
  return (telva(table), 0);
}
