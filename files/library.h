// The residue library file: reader `getlib` with its atom-reference resolver
// `libat`, the consistency check `libchk` and the writer `putlib`.
#pragma once
#include <istream>
#include <ostream>
#include <string>
#include <vector>

// Reads one library file and appends its atom, residue and spectrum types.
// `mode` (0 error, 1 warning, 2 skip) governs unknown names of the shift
// table. On an error the library is as it was at entry. `sections`, when
// given, receives the number of section keyword lines the file holds.
void getlib(std::istream& in, int mode, int* sections = nullptr);
// Atom number of an atom reference of residue type r whose atom names are
// `names` (1-based); 0 for none, -1 after reporting an error.
int libat(const std::string& word, const std::vector<std::string>& names, int r);
// Reports duplicate names, angles that move atoms of preceding angles and
// entries that cannot be completed into a molecule.
void libchk();
// Writes the library; mode 1 writes atom references as numbers, any other
// value as names.
bool putlib(std::ostream& out, int mode);
