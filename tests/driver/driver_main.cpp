// Test driver: the product's command table plus the command words of
// handlers that have no slot in it, so that tests can reach them. The
// driver's own words are looked up first.
#include "main/telva.h"
#include "tests/driver/driver_table.h"

int main() { telva(command_table(), driver_words()); }
