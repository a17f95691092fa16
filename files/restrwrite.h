// The write command's restraint kinds. For each kind: the option spec that
// the command parses after the first-level options (and after `setcmd` with
// "write " and the action), and the kind's writer. Each writer returns the
// report of the kind's summary line (level 2); a writer error (message
// given, error flag set) returns no report.
#pragma once
#include <ostream>
#include <string>

#include "files/writecmd.h"
#include "mervol/words.h"

namespace restrwrite {

// `upl` and `lol`. Summary:
//   Distance restraint file "f" written, N upper limits, M assignments.
// ("lower limit" for lol).
inline const char* const kDistanceSpec = "sorted swapped xplor nocomments";
WriteSummary write_distances(std::ostream& out, const WriteCtx& c);

// `aco`: after kAngleSpec, write_angles parses the remaining words of the
// context with angle_redac_spec() under `redac` and a spec of one blank
// otherwise: "structures=@i=10 maxwidth=0.0<@r<=360.0=270.0".
// Summary:
//   Angle restraint file "f" written, N restraints for M angles.
// Errors: "Only standard angle restraints supported in X-PLOR format.",
// "Angle statistics not initialized.".
inline const char* const kAngleSpec = "redac xplor **";
std::string angle_redac_spec();
WriteSummary write_angles(std::ostream& out, const WriteCtx& c);

// `cco`. Summary:
//   Coupling constant file "f" written, N couplings.
inline const char* const kCouplingSpec = "karpluscurves";
WriteSummary write_couplings(std::ostream& out, const WriteCtx& c);

}  // namespace restrwrite
