// Multiple-assignment groups of distance restraints: the pointer array
// `indco` rebuilt from the bounds.
#pragma once

// Rebuilds `indco` over restraints 1..`ndco`: a non-zero bound heads a group,
// each following bound of 0 joins it. Fatal when a group has no head.
void dcopoi();
