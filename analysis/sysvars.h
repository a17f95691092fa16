// The program's system variables (settings shown as language variables and
// copied back after assignments) and the registration of the program's hooks.
#pragma once
#include <string>
#include <utility>
#include <vector>

// Gives every setting its default and defines the matching variable.
void inivar();
// Registers the program's hooks (system functions, variable copy-back) with
// the interpreter.
void register_program_hooks();
// Copies an assigned system variable into its setting; a bad value is
// reported ("Illegal value ...") with the error flag set. Other names: nothing.
void expvar(const std::string& name, std::string& value);
// The system variables whose values are quantities with a range of their
// own (weights, cutoffs, caps, tolerances): name and quantity::Id.
std::vector<std::pair<std::string, int>> ranged_variables();
// Every system variable whose value is a number or a list of numbers.
std::vector<std::string> numeric_variables();

// Grid-search settings mirrored by system variables. They stand here until
// the grid-search data module exists; that module then takes them over.
struct Gridset {
  int ngstep = 0;
  double soft[5] = {0, 0, 0, 0, 0};
  double gritim = 0.0, gripts = 0.0;
  int nfd = 0;
};
extern Gridset gridset;

// Rebuild of the restraint and steric lists of the current level, called
// after `corr14` changes while a molecule is present; registered by the
// structure-calculation code (nothing is called while unregistered).
void register_setlev(void (*fn)());
