// Tags of the program's own sequence, coordinate and angle files: comment
// lines that carry what those formats hold no column for, so that a molecule
// comes back from them as it was written. "#TELVACHAIN A 23 56 23" puts the
// residues numbered 23 to 56 in the file into chain A, numbered there from 23
// (a piece of a chain after a break names the chain before it again);
// "#TELVALINKER 20" stands for a linker residue whose atoms the file leaves
// out (a structure kept as read has none); "#TELVALINK SG 5 SG 55" declares a
// link between two atoms. Every reader that knows no tags takes them for
// comments and reads the file as before.
#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace chaintags {

// The chain tag lines of the molecule, one per piece of a chain between
// linkers, each after `lead`; none where a residue carries no chain letter
// (a molecule from a sequence file without tags).
std::vector<std::string> chain_lines(const std::string& lead = "");
// The link tag lines of the links the sequence declared (1 to nlink0).
std::vector<std::string> link_lines(const std::string& lead = "");
// The tag of a linker residue whose atoms a file leaves out.
std::string linker_line(int residue);
// Whether residue i is a linker (of linker atoms alone) none of whose atoms
// `written` takes.
bool unwritten_linker(int i, const std::vector<int>& serial);

// Tags met while a file is read.
class Tags {
 public:
  // 1: the line is a chain or link tag, taken; 2: a linker tag, whose
  // number is set; 0: no tag (or one not understood, left as a comment).
  int take(const std::string& raw, int& linker_number);
  bool any_chains() const { return !pieces_.empty(); }
  // Gives the residues of the sequence (before the molecule is built) their
  // chain letters and numbers; where the tags do not fit the residues they
  // are told and left aside. True when they were applied.
  bool apply_chains() const;
  // Declares the links of the tags (after the molecule is built); a link
  // whose atoms the molecule lacks is told and left out.
  void apply_links() const;

 private:
  struct Piece {
    char chain = 'A';
    int first = 0, last = 0, own = 0;
  };
  std::vector<Piece> pieces_;
  std::vector<std::vector<std::string>> links_;
};

}  // namespace chaintags
