// The PCS restraint file: the stored records and metals, lines skipped, the
// state kept after an error, and the written layout read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "files/library.h"
#include "files/sequence.h"
#include "mervol/sysos.h"
#include "model/hooks.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "model/spectradata.h"
#include "model/telvadata.h"
#include "orientation/oridata.h"
#include "orientation/pcsfile.h"
#include "libfixture.h"

namespace {

// Checks reading and writing of PCS restraint text against a small molecule of three amino acids
// and one ORI residue, built once for the suite. Text goes through the fixture's read() into the
// global ori_data, and the tests then inspect the records there or write them out again. Reads add
// to what is already stored, so each test starts from cleared data and some build on an earlier
// read within the same test.
OriData& O() { return ori_data; }

class PcsFile : public ::testing::Test {
 protected:
  // The library is loaded before the sequence that names its residues. Residue numbers 7, 8, 9 and
  // 20 become indices 1 to 4, the indices the tests pass to iatom.
  static void SetUpTestSuite() {
    std::ifstream lib(source_path("lib/standard.lib"));
    empty_library();
    regoridata();
    getlib(lib, 0);
    std::istringstream seq("ALA 7\nLEU 8\nSER 9\nORI 20\n");
    getseq(seq);
    iniseq();
    ASSERT_FALSE(haverr());
  }
  void SetUp() override {
    ori_readpcs::clearpcs();
    clrerr();
  }
  // The error flag is cleared before the read, so the result reflects this text alone, and again
  // afterwards, so an expected failure does not leak into the next step.
  static bool read(const std::string& text, int mode = 0) {
    clrerr();
    std::istringstream in(text);
    ori_readpcs::readpcs(in, mode);
    bool ok = !haverr();
    clrerr();
    return ok;
  }
};

TEST_F(PcsFile, RecordsAndMetals) {
  ASSERT_TRUE(read("# comment\n 2  1.5 -0.5 20\n  8 LEU HA 0.25 0.05 2.0 2\n\n1 -2 1 20\r\n"
                   "7 ALA QB -0.1 0.1 1 1\n a b c d e\n"));
  ASSERT_EQ(O().n_pcs, 2);
  ASSERT_EQ(O().n_metals, 2);
  const pcs_record& p = O().pcs_in(1);
  EXPECT_EQ(p.ires, 2);  // residue index of residue number 8
  EXPECT_EQ(p.iat, iatom("HA", 2, 0));
  EXPECT_EQ(p.res_name, "LEU");
  EXPECT_EQ(p.atom_name, "HA");
  EXPECT_EQ(p.value, 0.25);
  EXPECT_EQ(p.tolerance, 0.05);
  EXPECT_EQ(p.weight, 2.0);
  EXPECT_EQ(p.imetal, 2);
  EXPECT_EQ(p.selected, kOriFalse);
  EXPECT_EQ(O().pcs_in(2).iat, iatom("QB", 1, 0));
  const metal_record& m = O().metal_mol(2);
  // The stored components are scaled: the axial factor is 1e4/(12 pi), the rhombic one 1e4/(8 pi).
  EXPECT_DOUBLE_EQ(m.axial, 1.5 * 265.25823848649225);
  EXPECT_DOUBLE_EQ(m.rhombic, -0.5 * 397.88735772973837);
  EXPECT_EQ(m.number, 2);
  EXPECT_EQ(m.cres, 20);
  EXPECT_EQ(m.tatoms(1), iatom("A0", 4, 0));
  EXPECT_EQ(O().metal_mol(1).tatoms(4), iatom("AZ", 4, 0));
}

TEST_F(PcsFile, ErrorsKeepTheDataAsTheyWere) {
  ASSERT_TRUE(read("1 -2 1 20\n8 LEU HA 0.25 0.05 2.0 1\n"));
  const char* bad[] = {
      "1 -3 1 20\n9 SER HA 0.1 0.1 1 1\n8 LEU HA 0.x 0.05 2.0 1\n",  // a word that is no number
      "1 -3 1 20\n9 SER HA 0.1 0.1 1 1\n8 LEU HZZ 0.1 0.05 2.0 1\n", // unknown atom, mode error
      "9 SER HA 0.1 0.1 1 3\n",                                      // metals 2 and 3 without lines
      "0 -3 1 20\n",                                                  // metal number 0
      "9 SER HA 0.1 0.1 1 -1\n",                                      // PCS on metal -1
      "444444444 1 1 20\n9 SER HA 0.1 0.1 1 444444444\n",            // a huge gap of metals
  };
  // Nothing is cleared between the cases. The first two texts hold valid lines before the bad one,
  // so an unchanged count of 1 and an axial value still from -2, not -3, show that those lines
  // were not kept either.
  for (const char* text : bad) {
    EXPECT_FALSE(read(text)) << text;
    EXPECT_EQ(O().n_pcs, 1) << text;
    EXPECT_EQ(O().pcs_in.extent(), 1) << text;
    EXPECT_EQ(O().n_metals, 1) << text;
    EXPECT_DOUBLE_EQ(O().metal_mol(1).axial, -2 * kPcsAxialScale) << text;
  }
  // Unknown atoms under warning or skip drop their lines.
  EXPECT_TRUE(read("9 SER HZZ 0.1 0.1 1 1\n99 SER HA 0.1 0.1 1 1\n9 SER HA 0.1 0.1 1 1\n", 2));
  // One record from the first read plus the only valid line of the three.
  EXPECT_EQ(O().n_pcs, 2);
  EXPECT_EQ(O().pcs_in(2).atom_name, "HA");
  EXPECT_EQ(O().pcs_in(2).ires, 3);
}

TEST_F(PcsFile, NamesKeepFiveCharacters) {
  // A six-character name is cut to five and then not found.
  EXPECT_FALSE(read("1 -2 1 20\n8 LEU HAXYZW 0.25 0.05 2.0 1\n"));
  EXPECT_TRUE(read("1 -2 1 20\n8 LEU QQD 0.25 0.05 2.0 1\n"));
  EXPECT_EQ(O().pcs_in(1).atom_name, "QQD");
}

TEST_F(PcsFile, WrittenFileReadsBackTheSame) {
  ASSERT_TRUE(read("1 -2.123456 1.5 20\n2 0.5 -0.25 20\n8 LEU HA 0.25 0.05 2.0 2\n7 ALA QB -0.1 0.1 1 1\n"));
  std::ostringstream first;
  ori_write::writepcs(first);
  EXPECT_EQ(first.str(),
            "  1    -2.12346     1.50000      20\n"
            "  2     0.50000    -0.25000      20\n"
            "     8 LEU  HA        0.250   0.050   2.000  2\n"
            "     7 ALA  QB       -0.100   0.100   1.000  1\n");
  // Without this the second read would append to the stored records. Text is compared, not values,
  // because writing rounds -2.123456 to -2.12346.
  ori_readpcs::clearpcs();
  ASSERT_TRUE(read(first.str()));
  std::ostringstream second;
  ori_write::writepcs(second);
  EXPECT_EQ(second.str(), first.str());
}

}  // namespace
