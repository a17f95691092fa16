// The rdc command: selecting, listing, editing, deleting and making RDC
// restraints, alignment-tensor parameters and dipole types.
#pragma once
#include <string>

#include "mervol/words.h"

namespace ori_cmds {

void rdc_cmds(Words& par, int& count, int len);
// Splits a dipole-type text "name1 name2 [offset1 [offset2]]" and tells
// whether such an atom pair exists in the molecule; false (error given) when
// the text has fewer than two words or an offset is no integer.
bool analysediptypestring(const std::string& text, std::string& name1, std::string& name2, int& off1,
                          int& off2, bool& found);

}  // namespace ori_cmds
