// What to read first: the second line of the refusals of commands that need
// a residue library or a molecule and find none.
#pragma once

inline constexpr const char* kReadSequenceFirst =
    "Read a sequence first (read seq NAME), or a structure with its sequence (read pdb NAME new).";
inline constexpr const char* kReadLibraryFirst =
    "Read a residue library first: read lib NAME (the standard one is standard.lib of the library directory, "
    "$TELVALIB).";

#include <string>

#include "model/telvadata.h"

// "No structures selected." and what to do: select the stored structures,
// or store some first (the current structure is no slot of the ensemble).
inline std::string nostructures(const std::string& first = "No structures selected.") {
  const Telvadata& d = telvadata;
  bool stored = false;
  for (int k = 1; d.target.allocated() && k <= d.target.ubound() && !stored; ++k) stored = d.target(k) >= 0.0;
  return first + "@/" +
         (stored ? std::string("Select stored structures first: structures select.")
                 : std::string("It works on stored structures, which \"read cor\" or \"read pdb\" fill: to store the "
                               "current structure, write it (\"write cor name\") and read it back (\"read cor name\")."));
}
