// The sequence file: reader `getseq`, the sequence taken from an angle or
// coordinate file (`extseq`) and the writer `putseq`.
#pragma once
#include <istream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Reads a sequence file and builds the molecule; on an error the sequence is
// empty (nr 0) and the error flag is set.
// mode: look-up mode; with 1 (warning) or 2 (skip) a residue type the library
// lacks is named and passed over, a linker (LNK) taking its place inside the
// sequence.
void getseq(std::istream& in, int mode = 0);
// Takes the sequence out of a torsion-angle file (format 0), an own-format
// coordinate file (1) or a PDB file (2, 3) and builds the molecule; `chains`
// selects PDB chains ("first", "*", "all", chain letters or patterns). A PDB
// file's chains are joined by linker residues (LNK), and a chain is broken by
// them where residues are passed over inside it (HETATM records; with mode 1
// or 2 a residue type the library lacks, named) or where its numbering jumps
// across a gap in space. mode: look-up mode (0 error, 1 warning, 2 skip).
void extseq(std::istream& in, int format, const std::string& chains, int mode = 0);
// Segment identifiers of the PDB file the molecule was taken from by
// segments, each with the chain letter it was read as; empty when the
// molecule came from elsewhere or its file's chains had letters.
const std::vector<std::pair<std::string, char>>& segment_chain_names();
// Writes the sequence; `pure` leaves out cis marks and links. Every residue
// number the reader takes (the whole 32-bit range) is written whole, so the
// file reads back to the same numbers. True: nothing is refused.
bool putseq(std::ostream& out, bool pure);
