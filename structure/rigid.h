// What a user can do about a structure that is rigid, told after the
// refusal of a command that moves atoms.
#pragma once
#include "mervol/messages.h"

inline void tell_rigid_remedy() {
  putlin(1, "A structure read from coordinates is rigid when the file leaves free angles undefined or its "
            "geometry is not the library's (the read says which); \"read cor|pdb FILE flexible\" rebuilds it "
            "from its torsion angles, and randomize starts a flexible one.");
}
