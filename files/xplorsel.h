// Atom selections of XPLOR restraint tables: expressions over resid, resname,
// name and segid joined by "and" and "or" in parentheses, read as the
// alternatives they stand for.
#pragma once
#include <string>
#include <vector>

namespace xplorsel {

// One alternative of a selection: terms joined by "and".
struct Alt {
  bool resid = false;  // a residue number or range is given
  int lo = 0, hi = 0;  // the residue numbers lo..hi
  std::string name;    // atom name pattern, empty for every atom
  bool segid = false;  // a segment identifier is given
  std::string seg;     // the identifier without quotes and outer blanks
  std::string resname; // residue name, empty for any
};

// Most alternatives one selection may stand for, and widest residue range.
constexpr size_t kMaxAlts = 200;
constexpr int kMaxRange = 10000;

// Reads an upper-cased selection (the text inside the outer parentheses of a
// restraint) into its alternatives, those whose terms contradict each other
// left out. False, with `why` a sentence saying what stands where and what
// to write instead, for syntax that is not read.
bool parse(const std::string& sel, std::vector<Alt>& out, std::string& why);

}  // namespace xplorsel
