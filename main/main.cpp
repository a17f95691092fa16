// Process entry of duomark.
#include "main/telva.h"

int main() { telva(command_table()); }
