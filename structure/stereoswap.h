// Diastereotopic pairs as units of an atom selection, and the permanent
// exchange of the two halves of selected pairs throughout the data.
#pragma once
#include "model/telvadata.h"

// Makes the selection (atoms 1..na) pairwise: every atom of a diastereotopic
// group takes the or of its group's flags, every atom outside groups false.
void seliap(LArr& flags);
// Exchanges the two halves of every selected group (the selection taken
// pairwise, flags unchanged) in the shift lists and the distance and
// coupling restraints.
void swacon(const LArr& flags);
