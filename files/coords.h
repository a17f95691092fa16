// Coordinate files, the system's own format and PDB: the reader `getcor`,
// the atom-record writer `putcor`, the PDB header `pdbhed` and trailer
// `pdbend`, and the field rules they share.
#pragma once
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "model/telvadata.h"

// Reads one structure into the current structure (slot 0). format: 1 own
// format, 2 PDB, 3 PDB whose B-factor column may hold extra coordinate digits
// (lowered to 2 when the file does not announce them). chains: "first", "*",
// "all" or a chain letter. next: 0 on the first call for a file; on return
// -1 when the file is exhausted, else the line number of the first record of
// the next structure, which is kept for the next call. mode: look-up mode
// (0 error, 1 warning, 2 skip). With i0styp 0 the reader decides whether the
// structure is flexible (1) or rigid (2). Returns the number of atoms that
// took coordinates from the file; at 0 the structure is left with every atom
// missing and nothing derived, for the caller to refuse. With `passover`
// the structure is only read past, on the way to a later one: nothing is
// derived from it and nothing said of it.
int getcor(std::istream& in, int& format, const std::string& chains, double& tf, int& next,
           int mode, bool passover = false);

// Output modes of the coordinate writers.
enum CorMode { kCorOwn = 1, kCorConnect = 2, kCorPdb = 3, kCorPdbDigits = 4 };

// Writes the atom lines (and in the PDB modes the TER records) of the current
// structure. marks(1..na) selects the atoms; chainids holds one character per
// residue (index 0 for residue 1), "-" for a residue of no chain. A serial
// number, residue number, coordinate or B-factor that does not fit its
// columns is refused with an error message: false, the output left unfinished
// for the caller to discard.
bool putcor(std::ostream& out, int mode, const LArr& marks, double bfactor,
            const std::string& chainids, bool old);
// Serial numbers that the last putcor call gave the atoms (index a, 0 for
// an atom it did not write).
const std::vector<int>& corserials();
// Whether the format of putcor's mode holds atom a at all (marked, no
// linker atom in a PDB file), whatever its coordinates in a structure.
bool corholds(int a, int mode, const LArr& marks, const std::string& chainids);
// PDB header: HEADER, EXPDTA, in mode 4 the remark that announces the extra
// coordinate digits and, with details, the remarks, SEQRES, HELIX, TURN,
// SSBOND and crystallographic records (files/pdbheader.cpp).
void pdbhed(std::ostream& out, int nstruct, const std::string& version, const std::string& chainids,
            int mode, bool details);
// PDB trailer: with details the CONECT records of the disulfide bridges, then END.
void pdbend(std::ostream& out, bool details);

// Field rules, shared by reader and writer.
namespace corfield {
// Whether a chain selection takes a chain: "first" the file's first chain
// `first`, "*" or "all" every chain; else words parted by commas, each a
// pattern of one chain ("A", "?") or a run of chain letters ("AB").
bool takes_chain(const std::string& sel, char chain, char first);
// Whether a chain identifier is one a residue identifier can begin with: a
// letter, capital or small (a digit would read as part of the number).
inline bool chain_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Atom name of a PDB atom-name field (columns 13-17); false for a record of
// an alternate location "B" to "Z", which is skipped.
bool read_name(std::string field, std::string& name);
// Columns 13-17 of an ATOM record for atom a.
std::string atom_field(int a, bool old);
// The 6-character extra-digits field of the coordinates.
std::string extra_digits(double x, double y, double z);
// Correction of one coordinate: sign from bit `bit` (0 x, 1 y, 2 z) of the
// sign code, digit x 0.0001 in single precision.
double digit_increment(int code, int bit, int digit);
// Chains of the ATOM records of one PDB file. The chain is column 22; a
// blank counts as "A", except in a file whose blank-chain records carry
// several segment identifiers (columns 73-76), as some programs write the
// chains of a complex: there each segment is a chain (a blank segment
// identifier is a segment too). A segment named by a single letter that no
// other segment and no chain of the file has keeps it; the others take the
// letters of A-Z, a-z left, in the order they first occur. Past the last
// letter a segment gets kPastZ, which the readers pass over (and name), so
// that no two segments share a letter.
class SegmentChains {
 public:
  static constexpr char kPastZ = '\0';
  // Decides from the first structure of the file, from the stream's position
  // on, which it leaves as it was (a stream that cannot go back is read as
  // before).
  void scan(std::istream& in);
  char chain(const std::string& line);
  // A chain selection in which the words that name a segment stand for its
  // chain letter ("PROB" for B).
  std::string selection(const std::string& sel) const;
  // Segments met so far, in order, when they give the letters; else none.
  const std::vector<std::string>& segments() const { return segs_; }
  // Chain letter of the k-th segment (from 0), kPastZ past the letters.
  char letter(size_t k) const;
  // Whether the file also has chains with letters beside the segments.
  bool beside_letters() const { return !taken_.empty(); }
  // A new pass over the file: no record before.
  void restart() { last_ = 0; }

 private:
  bool used_ = false;
  std::vector<std::string> segs_;
  std::string letters_;  // letters of the segments named by them, which they keep
  std::string taken_;    // letters of the file's chain column
  char last_ = 0;        // chain of the last record with a segment identifier
};
// Chains of a PDB file whose records carry neither chain letter (column 22)
// nor segment identifier, parted by TER records alone, as simulation
// programs write a complex: where the numbers after a TER do not go on past
// the last residue before it (they start again from 1, from 0, or below
// where the chain before started), the records from there on are another
// chain; in a file without MODEL records the model's first residue after a
// TER, under its name and in its place (most atoms within 4 A of the first
// chain's), begins the next model instead (counted in `models_found`). A
// HETATM record numbered up to the first residue after a TER (a capping
// group) opens that chain; one numbered past it (an ion, a ligand) stays
// with the chain before the TER. Each such chain takes the letters A, B ...
// in column 22 of its records, in every model. Returns the letters given,
// or "" where the text was left as it was.
std::string letter_ter_chains(std::string& text, int* models_found = nullptr);
// Element symbol of an atomic number 1..110, two characters left-justified
// ("H ", "Cl"); "? " otherwise.
std::string elsym(int code);
// "dd-mm-yyyy" as "dd-MON-yy".
std::string pdb_date(const std::string& date);
}  // namespace corfield
