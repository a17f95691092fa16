// What to read first: the second line of the refusals of commands that need
// a residue library or a molecule and find none.
#pragma once

inline constexpr const char* kReadSequenceFirst =
    "Read a sequence first (read seq NAME), or a structure with its sequence (read pdb NAME new).";
inline constexpr const char* kReadLibraryFirst =
    "Read a residue library first: read lib NAME (the standard one is standard.lib of the library directory, "
    "$TELVALIB).";
