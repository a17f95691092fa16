// Selections over the residue library: atoms or torsion angles of the
// residue types (`sellib`) and entries of a list of names (`sellis`).
#pragma once
#include <string>

#include "model/telvadata.h"

// Selects atoms (mode 1) or torsion angles (any other mode) of every residue
// type: mask(1..dim, 1..naa) is allocated and overwritten. Words: names and
// patterns ("*", "?"), "~pattern" (name as read from the library file),
// "&pattern" (atom type, or angle name in angle mode), "@pattern" and
// "@~pattern" (residue types), RENAMED, and in atom mode the keywords
// BACKBONE HEAVY PSEUDO HYDROGEN CARBON NITROGEN OXYGEN PHOSPHOR SULFUR;
// terms joined by the operator words "=", "+", "-", "/", "!". Reports nothing.
void sellib(const std::string& text, int mode, LArr& mask, int dim);

// Selects entries of names(1..n) into mask(1..n) (allocated when smaller):
// patterns, FIRST, LAST and the operator words. Does nothing when n < 1.
void sellis(const std::string& text, LArr& mask, const SArr& names, int n);
