// The pcs command: select, count, list, set, delete and make pseudocontact
// shift restraints, and set the tensor of a metal.
#pragma once
#include "mervol/words.h"

namespace ori_cmds {
void pcs_cmds(Words& par, int& count, int len);
}  // namespace ori_cmds
