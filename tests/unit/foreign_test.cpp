// The recognition of file layouts that the read command does not take: each
// layout by its marks, and the files of the kinds read never taken for one;
// what a file of the program's own kinds looks like, for the refusal of a
// file of which no line is read.
#include <gtest/gtest.h>

#include <string>

#include "files/foreign.h"

namespace {

// One row pairs a complete file text with the answers expected from foreign::recognise. Rows are
// filled by position, so a field added or moved here shifts the meaning of every initialiser in
// kCases.
struct Case {
  const char* name;
  // The whole file as one string, line ends included, so a row can also test blank leading lines
  // or \r\n endings.
  const char* text;
  const char* what;  // empty: not recognised
  // Compared with the layout's own taken_by. It is "bmrb" in the two version 2.1 rows and empty in
  // the others, so a layout can be recognised and still name an action here.
  const char* taken_by;
};

// The rows come in two groups: texts that must be recognised, then texts that must not. Several of
// the second group carry just part of a mark: "H-N is a bond" has a hyphenated label but no
// numbers, "-1.5 2.0 3.0" has a hyphen but no label, and a FORMAT line stands without VARS. Where
// tags of both STAR versions occur in one loop, the 2.1 answer must win.
const Case kCases[] = {
    {"FASTA", ">sp|P01 a protein\nMKVLA\n", "a FASTA file", ""},
    {"FASTA after blank lines", "\n  \n>pep\nVGLSA\n", "a FASTA file", ""},
    {"Sparky with header", "      Assignment         w1         w2   Data Height\n\n  G2H-N  8.3 120.1 1e5\n",
     "a Sparky peak list", ""},
    {"Sparky with Windows line ends", "  Assignment  w1  w2\r\n  ?-?  4.1  8.3  5e4\r\n", "a Sparky peak list", ""},
    {"Sparky lines written here", "V1HA-G2H   4.120   8.300  1.000E+05 ga NP1\n", "a Sparky peak list", ""},
    {"Sparky without the assignment column", "     w1         w2   Data Height\n\n    8.300    120.100  150000\n",
     "a Sparky peak list", ""},
    {"Sparky unassigned 3D", "?-?-?  8.1  4.3  120.0  1e5\n", "a Sparky peak list", ""},
    {"NMRPipe shift table", "REMARK x\nDATA SEQUENCE VGLSA\nVARS RESID RESNAME ATOMNAME SHIFT\nFORMAT %4d %1s %4s %8.3f\n"
     "   1 V HA 4.12\n", "an NMRPipe shift table", ""},
    {"NMRPipe peak table", "VARS INDEX X_AXIS Y_AXIS X_PPM Y_PPM\nFORMAT %5d %9.3f %9.3f %8.3f %8.3f\n 1 1 2 8.3 120.1\n",
     "an NMRPipe peak table", ""},
    {"NMR-STAR 3", "data_x\nsave_a\n loop_\n  _Atom_chem_shift.ID\n  _Atom_chem_shift.Val\n  1 8.4\n stop_\nsave_\n",
     "an NMR-STAR version 3 file", ""},
    {"NMR-STAR 3 restraints, version in quotes", "data_x\nsave_entry\n _Entry.NMR_STAR_version '3.2.1.15'\nsave_\n",
     "an NMR-STAR version 3 file", ""},
    {"NMR-STAR 2.1", "data_x\n loop_\n  _Atom_shift_assign_ID\n  _Chem_shift_value\n  1 8.4\n stop_\n",
     "an NMR-STAR shift list", "bmrb"},
    {"NMR-STAR 2.1 beside a version 3 tag", "loop_\n _Chem_shift_value\n _Atom_chem_shift.Val\n 8.4 8.4\nstop_\n",
     "an NMR-STAR shift list", "bmrb"},
    // Files of the kinds read are never taken for another layout.
    {"XEASY peak list", "# Number of dimensions 2\n      1   8.300   4.350 1 U   1.0E+05  0.0E+00 e 0 H.2 HA.1\n", "", ""},
    {"upper limits", "  1 ALA  HA     2 LEU  H       3.50\n          HB2   2 LEU  H\n", "", ""},
    {"proton list", "     1  122.000   0.200 N        1\n", "", ""},
    {"NMRView peak list", "label dataset sw sf\nH1 H2\n", "", ""},
    {"NMRView shift list", "1.H     8.100\n1.HA    4.350 1\n", "", ""},
    {"PDB", "HEADER    X\nATOM      1  N   VAL A   1       1.371   0.000  -2.001  1.00  0.00           N\n", "", ""},
    {"XPLOR", "assign (resid 1 and name HA) (resid 2 and name H) 4.0 2.2 1.0\n", "", ""},
    {"sequence", "ALA 1\nGLY\n", "", ""},
    {"numbers with a minus", "-1.5 2.0 3.0\n", "", ""},
    {"a label without numbers", "H-N is a bond\n", "", ""},
    {"sequence of a residue named like a column", "W1\nW2\n", "", ""},
    {"a format line without VARS", "FORMAT %d\n", "", ""},
    {"empty", "", "", ""},
};

// Runs every row through recognise. The checks are EXPECT, not ASSERT, so one failing row does not
// hide the rows after it, and the streamed name tells which row failed.
TEST(Foreign, LayoutsAreRecognisedByTheirMarks) {
  for (const Case& c : kCases) {
    foreign::Layout l = foreign::recognise(c.text);
    EXPECT_EQ(l.what, c.what) << c.name;
    EXPECT_EQ(l.taken_by, c.taken_by) << c.name;
    // Tests the first character, which is the terminator in an empty string, so a row must give ""
    // and not a null pointer. A recognised layout must also come with some text in instead; its
    // wording is not compared, and for unrecognised texts it is not looked at.
    if (*c.what) {
      EXPECT_FALSE(l.instead.empty()) << c.name;
    }
  }
}

// Here the expected answer depends on the text and on the read action together: the same upper
// limit line is named when given to xplor but passes in silence when given to lol.
struct Looks {
  const char* name;
  const char* text;
  const char* action;  // the read action given the file
  // Holds just the middle of the sentence; the test adds the opening words and the full stop.
  const char* kind;    // what the sentence names; empty: nothing is said
  // Counted from 1 with blank lines and # lines included, so "\nMET\nGLN 2\n" gives 2; it is 0
  // when no line holds data. A line starting with "!" does count: the XPLOR row with such a
  // comment on top expects 1, not 3.
  int firstline;       // the first line that holds data
  // Rows with an empty kind all expect false, even for a keyword format: the PDB text is marked
  // when given to prot but not when given to cor.
  bool marked;         // told by keywords: the sentence holds for any line refused
};

// The first data line decides. A proton list whose second line breaks off is still named, while a
// damaged first line gives silence although a complete restraint follows it.
const Looks kLooks[] = {
    {"XEASY peak list to prot", "# Number of dimensions 2\n#INAME 1 H\n\n      1   8.244   4.446 1 U   1.0E+05  0.0E+00 e 0  10  12\n",
     "prot", "an XEASY peak list (read peaks)", 4, true},
    {"XEASY peak list to xpk", "# Number of dimensions 2\n 1 8.2 4.4 1 U 1e5 0 e 0 1 2\n", "xpk", "", 2, false},
    {"NMRView peak list", "label dataset sw sf\nH1 H2\n", "prot", "an NMRView peak list (read xpk)", 1, true},
    {"upper limits to xplor", "# a comment\n  8 LEU  HA    12 THR  H       4.50\n", "xplor",
     "a distance restraint file (read upl)", 2, false},
    {"upper limits to lol", "  8 LEU  HA    12 THR  H       4.50\n", "lol", "", 1, false},
    {"upper limits with weights to pcs", "  8 LEU  HA    12 THR  H       4.50  2.00E+00  #peak 1\n", "pcs",
     "a distance restraint file (read upl)", 1, false},
    {"RDC file", "  1   10.00000   0.30000\n     2 GLN  N         2 GLN  H         2.000   0.500   1.000  1\n", "upl",
     "an RDC restraint file (read rdc)", 1, false},
    {"PCS file", "  1   1.0  0.5   77\n     2 GLN  H        0.300   0.200   1.000  1\n", "upl",
     "a PCS restraint file (read pcs)", 1, false},
    {"proton list with Windows line ends", "     1  119.083   0.200 N        1\r\n", "xplor",
     "an XEASY shift list (read prot)", 1, false},
    {"angle restraints", "  3 ALA  PHI    -65.0  -50.0\n", "upl", "an angle restraint file (read aco)", 1, false},
    {"sequence", "\nMET\nGLN 2\n", "pcs", "a sequence file (read seq)", 2, false},
    {"XPLOR after its comments", "! docking\n\nassign (resid 8 and name HA) (resid 12 and name H) 4.5 2.7 0.0\n", "upl",
     "an XPLOR restraint table (read xplor)", 1, true},
    {"PDB", "HEADER    X\nATOM      1  N   VAL A   1       1.371   0.000  -2.001  1.00  0.00           N\n", "prot",
     "a PDB coordinate file (read pdb)", 1, true},
    {"PDB to cor", "ATOM      1  N   VAL A   1       1.371   0.000  -2.001  1.00  0.00           N\n", "cor", "", 1, false},
    {"PDB to seq, which names it itself", "HEADER    X\n", "seq", "", 1, false},
    {"couplings to upl", "  2 LEU  H      2 LEU  HA      8.00   1.0\n", "upl", "", 1, false},
    {"upper limits to cco", "  8 LEU  HA    12 THR  H       4.50\n", "cco", "", 1, false},
    {"residue library", "RESIDUE   ALA  11 4 5\n", "seq", "a residue library (read lib)", 1, true},
    {"upper limits parted by tabs to pcs", "\t8\tLEU\tHA\t12\tTHR\tH\t4.50\n", "pcs",
     "a distance restraint file (read upl)", 1, false},
    {"proton list cut short to upl", "     1  119.083   0.200 N        1\n     2    8.2", "upl",
     "an XEASY shift list (read prot)", 1, false},
    {"3D XEASY peak list to seq",
     "# Number of dimensions 3\n#INAME 1 H\n#INAME 2 N\n#INAME 3 HN\n"
     "      1   4.446 120.100   8.244 1 U   1.0E+05  0.0E+00 e 0  12  10  11\n",
     "seq", "an XEASY peak list (read peaks)", 5, true},
    {"a STAR loop is no sequence", "  loop_\n     _Atom_shift_assign_ID\n", "bmrb", "", 1, false},
    // A first line of no plain kind says nothing, whatever follows.
    {"damaged first line", "  8 LEU  HA    12 THR\n 20 SER  HA    21 ASP  H       3.20\n", "upl", "", 1, false},
    {"words", "some notes on the sample\n", "upl", "", 1, false},
    {"comments alone", "# nothing\n\n# more\n", "pcs", "", 0, false},
    {"empty", "", "upl", "", 0, false},
};

// Checks all three results of lookslike for each row: the returned sentence, the line number and
// the flag.
TEST(Foreign, LooksLikeTheKindOfItsFirstLine) {
  for (const Looks& c : kLooks) {
    // No row expects -1, so a call that leaves the line number unset fails the check below.
    int first = -1;
    // Starts as the opposite of the expected value, so the check passes only if lookslike writes
    // the flag, also when it returns no sentence.
    bool marked = !c.marked;
    const std::string said = foreign::lookslike(c.text, c.action, first, &marked);
    // The match is exact. For the kind "a sequence file (read seq)" the text must be "The file
    // looks like a sequence file (read seq)."; for an empty kind it must be the empty string.
    EXPECT_EQ(said, *c.kind ? "The file looks like " + std::string(c.kind) + "." : std::string()) << c.name;
    EXPECT_EQ(first, c.firstline) << c.name;
    EXPECT_EQ(marked, c.marked) << c.name;
  }
}

}  // namespace
