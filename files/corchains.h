// Chains of the coordinate reader: which chains of a PDB file a read takes,
// on which residue of the molecule each record of a chain lands, and the
// warnings that name what the molecule lacks.
#pragma once
#include <istream>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "files/coords.h"

namespace corchains {

// Whether a chain selection takes a chain; `first` is the file's first chain.
inline bool takes(const std::string& sel, char chain, char first) { return corfield::takes_chain(sel, chain, first); }

// Chain of a residue: the letter its identifier begins with, as a molecule
// taken from a structure file has; ' ' when it has none.
char chain_of(int i);
// A linker residue between chains: its identifier begins with "-" and it
// holds atoms of a linker.
bool linker_residue(int i);

// How the records of each chain find their residue, for a molecule whose
// residues carry their chain letters: only among the residues of their own
// chain. A molecule of one chain still takes the one chain a selection reads
// from a file by its numbers, whatever its letter. A file this program wrote
// holds the molecule's own numbers whatever chain letters it was written
// with (write pdb chains=A of two chains): a record its chain does not hold
// goes by that number.
// How the records of one chain of the file find their residues: by the
// residue identifiers, or by the molecule's numbers within the chain of the
// same letter, shifted by `shift`.
struct Reading {
  enum Kind { kIds, kNumbers } kind = kIds;
  int shift = 0;
};

struct Placing {
  bool lettered = false;        // every residue carries a chain letter
  std::string chains;           // the molecule's chains
  bool by_numbers_only = false; // one chain read onto a molecule of one chain
  bool ours = false;            // the file carries this program's header
  std::unordered_map<std::string, int> by_id;
  std::map<std::pair<char, int>, int> by_number;
  std::unordered_map<int, int> by_ir;
  std::map<char, Reading> reading;  // by chain of the molecule
  // The molecule's chain that each chain of the file goes onto where the
  // file's letters are not the molecule's (H and L onto A and B): in order.
  std::map<char, char> alias;
  char onto(char chain) const {
    auto it = alias.find(chain);
    return it == alias.end() ? chain : it->second;
  }
};

// The chains of one PDB file as a read goes through its records: set up
// once per file (`start`), then told of every record.
class FileChains {
 public:
  // Looks at the first structure of the file (leaving the stream where it
  // was), tells how segments are read and which chains the selection leaves
  // out, and decides how the records find their residues.
  void start(std::istream& in, const std::string& chains);
  // The selection with the words that name a segment replaced by its letter.
  std::string selection(const std::string& chains) const { return segments_.selection(chains); }
  char first() const { return first_; }
  bool lettered() const { return place_.lettered; }
  // Chain of a record (column 22, or its segment); SegmentChains::kPastZ
  // for a segment without a letter.
  char chain(const std::string& line) { return segments_.chain(line); }

  // A TER, MODEL or ENDMDL record; `atom_chain` is the chain of the last
  // ATOM record taken.
  void boundary(const std::string& line, char atom_chain);
  // A HETATM record of a chain the selection takes: a modified residue
  // inside the chain, named once an ATOM record of its chain follows.
  void het_record(const std::string& line, const std::string& sel, char first_chain);
  // An ATOM record of `chain` taken: HETATM residues before it lie inside
  // the chain.
  void atom_taken(char chain);
  // The residue numbered `num` in the file is the last one of its chain so far.
  void chain_reaches(char chain, int num) { chain_end_[chain] = num; }
  // An ATOM record with an insertion code, passed over and named.
  void inserted(char chain, int num, char code) { inserted_[chain].emplace(num, code); }

  // The molecule's number for a record of `chain` numbered `num` in the
  // file: by the residue identifiers of its chain, or by the molecule's own
  // numbers where the chain carries them. Returns false with `absent` set to
  // the chain for a record of a chain or residue the molecule lacks.
  bool place(char chain, bool linker, int& num, char& absent) const;
  // A record whose residue the molecule lacks: an error in error mode (false,
  // message given), else noted for the warning that names such residues.
  bool absent(char chain, int num, int mode);
  // A record whose number falls on a residue that chain `by` of this
  // structure gave: as absent.
  bool fallen(char chain, char by, int num, int mode);
  // A record of a later chain that would fill a gap of chain `gap` in a
  // molecule without chain letters: passed over and named.
  void gapped(char chain, char gap, int num) { gapped_[{chain, gap}].insert(num); }
  // A record of an atom that a record before it in the structure gave
  // coordinates (residue k of the molecule, numbered `num` in the file):
  // passed over and named.
  void twice(char chain, int k, int num, const std::string& atom) {
    twice_[chain][k].insert(atom);
    twice_num_[k] = num;
  }
  // Whether the file numbers the protons of a group of two from 1 where the
  // library numbers them from 2 (1HB, 2HB for HB2, HB3), so that the names
  // with a leading digit are raised by one for such groups.
  bool protons_from_one() const { return from_one_; }
  // Warns of the residues passed over since the last warning.
  void tell_absent();

 private:
  char first_ = ' ';                   // the file's first chain
  corfield::SegmentChains segments_;   // chains of records of a blank chain
  Placing place_;                      // how records find their residues
  std::map<char, std::set<int>> absent_, told_;  // residues the molecule lacks; those told
  // Residues of a chain whose numbers fall on residues another chain of the
  // same structure gave, by the chain and that other chain; those told.
  std::map<std::pair<char, char>, std::set<int>> fallen_, told_fallen_;
  // Residues with an insertion code, by chain (number and code); those told.
  std::map<char, std::set<std::pair<int, char>>> inserted_, told_inserted_;
  // HETATM residues (number, name) by chain: those met since the chain's last
  // ATOM record, and those an ATOM record of their chain followed, inside
  // the chain (a modified residue; waters and ligands after a chain are not);
  // those told.
  std::map<char, std::set<std::pair<int, std::string>>> het_pending_, het_inside_, told_het_;
  // HETATM residues apart from their chain (ions, ligands): those pending
  // that no ATOM record of their chain followed.
  std::map<char, std::set<std::pair<int, std::string>>> het_apart_;
  void set_apart();
  // Atoms met twice in a residue, by chain and residue of the molecule; the
  // file's number of that residue; those told.
  std::map<char, std::map<int, std::set<std::string>>> twice_;
  std::map<int, int> twice_num_;
  std::map<int, std::set<std::string>> told_twice_;
  bool from_one_ = false;
  // Number of the last residue of each chain not yet closed by a TER: a
  // HETATM residue numbered next (MSE at a chain's end in a file without
  // TER records) is the chain's own.
  std::map<char, int> chain_end_;
  // Residues of a chain that would fill a gap of a chain before it, in a
  // molecule without chain letters, by the chain and that other chain.
  std::map<std::pair<char, char>, std::set<int>> gapped_, told_gapped_;
};

}  // namespace corchains
