// Shared services of the labelling engine: name trimming, the paired exchange
// sort, array reversal, residue-type and atom-type look-ups by name, atom
// selection by residue name and a small duplicate-removal check.
#pragma once
#include <algorithm>
#include <string>

namespace lab_utils {

// Text without trailing blanks and NUL characters (names held in fixed fields).
inline std::string rtrim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// The text cut or padded with blanks to exactly n characters.
inline std::string pad(const std::string& s, size_t n) {
  std::string t = s.substr(0, std::min(s.size(), n));
  t.resize(n, ' ');
  return t;
}

// Arrays are passed as a pointer to entry 1. Sorts keys (ascending when the
// flag is true) by the quadratic exchange rule, values travelling along.
void sortthispls(int* values, int* keys, int n, bool ascending);
void reversearray(int* a, int n);
// Residue-library type number of a name (trailing blanks ignored), -1 if none.
int asnameconverttonumber(const std::string& name);
// Library atom-type number of a name (its first 6 characters), -1 if none.
int atomnameconverttonumber(const std::string& name);
// Selects the atoms whose residue name matches the pattern (first 5 characters).
void select_as(const std::string& pattern);
void remove_dups(int* list, int* uniq, int& count);
// Residues i and i+1 are joined by a peptide bond: neither is a linker (a
// residue of no atom of element 1 to 110, such as LNK between chains).
bool peptide_pair(int i);
// True for a sample of a schedule (1..20); else "Illegal sample number N.".
bool samplenumber(int sample);

// The values of a stored labelling entry, checked alike on every way into
// the stored labellings (labelling, pattern-string and session files, the
// editing commands). A code holds one bit per sample of a labelling: a wider
// or negative one could not be written to a labelling file nor turned into
// samples.
bool labcode(int code);
// "Code N does not fit the 20 samples of a labelling"
std::string codefault(int code);
// A residue type: 1 or more and, once a library is loaded, one of its types.
// Labelling files are read also before any library; a type of 0 or below
// ends a labelling in a labelling file, so no entry can hold one.
bool labtype(int type);
// An occurrence count or a labelling size: 0 or more.
bool labcount(int n);

}  // namespace lab_utils
