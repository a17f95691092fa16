// Shared pieces of the rdc and pcs commands.
#pragma once
#include <string>

#include "model/array.h"

namespace ori_cmds {
// Reads text as a real (fields 1 value, 2 tolerance, 3 weight) or an integer
// (field 4: orientation or metal number) into that field of every RDC
// (kind 1) or PCS (kind 2) record 1..n in the mask. A text that is no number
// is an error ("Illegal number ...") and changes nothing; returns false then.
bool setvalues(int kind, int field, const DArr<bool>& mask, int n, const std::string& text);
}  // namespace ori_cmds
