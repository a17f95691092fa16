// System variables: defined at start-up and copied back after assignments.
#include "analysis/sysvars.h"

void inivar() {}
void register_program_hooks() {}
