// The program's system variables and its functions offered to expressions.
#pragma once
#include <string>

// Defines the system variables and sets the settings to their defaults.
void inivar();
// Registers the program's hooks (system functions, variable copy-back) with
// the interpreter.
void register_program_hooks();
