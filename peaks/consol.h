// Shift consolidation over peak lists (actions consolidate and assign of the
// shift-list command) and the comparison of peak lists with a reference list
// (action compare).
#pragma once
#include "model/array.h"

// mode 0 consolidates, 1 assigns; the options as the shift-list command read them.
void consol(DArr<bool>& mask, int& mode, double& extent, double& concentration, int& ambiguity,
            int& group, int& neighbors, int& near, bool& apply, bool& applyall, bool& add,
            bool& heavy);
// Compares every loaded peak list with the reference peak list.
void compare();
