// Residues of the structure file a molecule was read from that its read
// passed over (HETATM records, types the library lacks): restraint readers
// name them when a restraint asks for one.
#pragma once
#include <string>
#include <vector>

namespace passedover {

struct Residue {
  char chain = ' ';   // chain letter in the file
  int filenum = 0;    // number in the file
  int num = 0;        // number it would have in the molecule
  std::string name;   // residue name in the file
  bool het = false;   // of HETATM records; else of a type the library lacks
  bool chain_only = false;  // a whole chain of the file the read left out
};

// The residues of the molecule's read (kept and put back with the session).
std::vector<Residue>& list();
void clear();
void add(const Residue& r);
// The residue of chain `chain` numbered `filenum` in the file; null if none.
const Residue* by_chain(char chain, int filenum);
// The residue that would have number `num` in the molecule, where the
// molecule has no residue of that number or only the linker that took the
// number in its place; null otherwise.
const Residue* by_number(int num);
// Notes a chain of the structure file that the read left out (once).
void add_chain(char chain);
// The chain `chain` of the file, when the read left it out; null if not.
const Residue* chain_left(char chain);
// The first chain of the file the read left out, when the molecule has no
// residue numbered `num`; null otherwise.
const Residue* chain_left_for(int num);
// Why the molecule lacks it: "the read of the molecule passed over HETATM
// residue MSE 35 of chain A (HETATM records are not read)".
std::string why(const Residue& r);
// Whether residue `num` (named `name` in a restraint file) is one the read
// passed over, or lies in a chain it left out: mode 0 refuses it with the
// cause (an error set), mode 1 warns with the cause, mode 2 says nothing.
// False for a residue the molecule has: the caller looks it up as before.
bool lacks(int num, const std::string& name, int mode);

// Inside a ReadScope, the first residue of the molecule numbered `num` (0
// for none), from the index; -1 outside one (the caller scans).
int residue_numbered(int num);

// While one lives (a restraint read, whose every atom asks), the molecule's
// residue numbers are indexed once instead of scanned at each look-up; the
// molecule must not change meanwhile.
class ReadScope {
 public:
  ReadScope();
  ~ReadScope();
  ReadScope(const ReadScope&) = delete;
  ReadScope& operator=(const ReadScope&) = delete;
};

}  // namespace passedover
