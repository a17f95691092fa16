// The write command's restraint kinds. For each kind: the option spec that
// the command parses after the first-level options (and after `setcmd` with
// "write " and the action), and the function to call with the open output
// file and its name once that spec is parsed. Each function calls the
// writer and prints the kind's summary line at level 2; a writer error
// (message given, error flag set) prints no summary.
#pragma once
#include <ostream>
#include <string>

#include "mervol/words.h"

namespace restrwrite {

// `upl` and `lol`: write_distances(out, file, action == "upl"). Summary:
//   Distance restraint file "f" written, N upper limits, M assignments.
// ("lower limit" for lol).
inline const char* const kDistanceSpec = "sorted swapped xplor nocomments";
void write_distances(std::ostream& out, const std::string& file, bool upper);

// `aco`: parse kAngleSpec, then call write_angles with the remaining words;
// it parses kAngleRedacSpec with `redac` and a spec of one blank otherwise.
// Summary:
//   Angle restraint file "f" written, N restraints for M angles.
// Errors: "Only standard angle restraints supported in X-PLOR format.",
// "Angle statistics not initialized.".
inline const char* const kAngleSpec = "redac xplor **";
inline const char* const kAngleRedacSpec = "structures=@i=10 maxwidth=@r=270.0";
void write_angles(std::ostream& out, const std::string& file, Words& par, int& count);

// `cco`: write_couplings(out, file). Summary:
//   Coupling constant file "f" written, N couplings.
inline const char* const kCouplingSpec = "karpluscurves";
void write_couplings(std::ostream& out, const std::string& file);

}  // namespace restrwrite
