// The structure kinds of the write command: coordinates in the own format
// and as PDB, and torsion angles, of the current structure or the ensemble.
#pragma once
#include "files/writecmd.h"

WriteSummary write_coordinates(std::ostream& out, const WriteCtx& c);
WriteSummary write_angles(std::ostream& out, const WriteCtx& c);
