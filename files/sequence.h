// The sequence file: reader `getseq`, the sequence taken from an angle or
// coordinate file (`extseq`) and the writer `putseq`.
#pragma once
#include <istream>
#include <ostream>
#include <string>

// Reads a sequence file and builds the molecule; on an error the sequence is
// empty (nr 0) and the error flag is set.
void getseq(std::istream& in);
// Takes the sequence out of a torsion-angle file (format 0), an own-format
// coordinate file (1) or a PDB file (2, 3) and builds the molecule; `chains`
// selects PDB chains ("first", "*", "all" or a chain letter).
void extseq(std::istream& in, int format, const std::string& chains);
// Writes the sequence; `pure` leaves out cis marks and links. Every residue
// number the reader takes (the whole 32-bit range) is written whole, so the
// file reads back to the same numbers. True: nothing is refused.
bool putseq(std::ostream& out, bool pure);
