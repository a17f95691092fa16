// Secondary-structure records of the PDB header: segment finding, turn
// extension, helix classes, the HELIX and TURN columns, the self-tests fed
// wrong routines, and last_index.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "capture.h"
#include "files/pdbheader.h"
#include "files/textio.h"

namespace {

// Feeds the secondary-structure and header-record routines small hand-built inputs and compares
// index lists, record text and captured messages exactly. In the lists a value is a residue
// position counted from 1, segments and turns are stored as start and end pairs, and kNoPos fills
// the unused entries, so a test often compares only the leading ones. The helix path runs in a
// fixed order: analyze_ss_data fills the five lists from the summary string, get_helix_chirality
// derives the classes from the first list, and write_pdb_helix needs both. The SelfTests suite
// also hands deliberately wrong routines to the code_tests functions to pin their failure output.
std::vector<int> head(const std::vector<int>& v, size_t n) { return {v.begin(), v.begin() + long(n)}; }

// Builds the list text that the self-tests are expected to print. Each value gets one blank and
// then its fmti field, so the blank comes on top of the field and the text starts with it.
std::string ints(const std::vector<int>& v) {
  std::string s;
  for (int x : v) s += ' ', s += textio::fmti(x, 11);
  return s;
}

TEST(SsRecords, SegmentsOfRunsOnly) {
  std::vector<int> lists[5];
  // Character 0 belongs to residue 1: the H runs cover 2-5 and 7-13, the G run 14-17. A blank ends
  // the first run, a change of letter the second. H goes to list 0 and G to list 2, while list 1
  // stays empty.
  analyze_ss_data(" HHHH HHHHHHHGGGG", 17, lists);
  EXPECT_EQ(head(lists[0], 5), (std::vector<int>{2, 5, 7, 13, kNoPos}));
  EXPECT_EQ(head(lists[2], 3), (std::vector<int>{14, 17, kNoPos}));
  EXPECT_EQ(lists[1][0], kNoPos);
  // Runs of a single letter make no segment. The lists still hold the results for 17 residues
  // here, so the routine must both clear them and bring them down to 5 entries for the comparison
  // to hold.
  analyze_ss_data("EHEtE", 5, lists);
  for (auto& l : lists) EXPECT_EQ(l, std::vector<int>(5, kNoPos));
}

TEST(SsRecords, HelixRecords) {
  std::vector<int> lists[5];
  const int n = 17;
  analyze_ss_data(" HHHH HHHHHHHGGGG", n, lists);
  std::vector<int> alpha;
  std::string chir(n, ' ');
  // Indices 1 and 6 are residues 2 and 7, the first residues of the two H helices. A plus there
  // becomes helix class 1, a minus class 6.
  chir[1] = '+', chir[6] = '-';
  {
    Capture cap;
    get_helix_chirality(chir, lists[0], n, alpha);
    EXPECT_EQ(cap.str(), " get_helix_chirality: check suspended\n");
  }
  // The classes lie parallel to the helix list: the slot of a start position holds the class, the
  // slot of an end position stays kNoPos. That is why the 6 of the second helix is at index 2.
  EXPECT_EQ(head(alpha, 3), (std::vector<int>{1, kNoPos, 6}));
  std::vector<std::string> names(n, "ALA");
  // These are residues 5 and 13, the ends of the first two helices. The four-letter name shows
  // that only three characters reach the record: GLYX is written as GLY.
  names[4] = "LEU", names[12] = "GLYX";
  std::vector<int> numbers;
  // Residues 7 and up are numbered from 107, and the chain changes to B at the same place. Helix
  // 7-13 is therefore printed as 107 to 113, while its length is still 13 - 7 + 1 = 7.
  for (int i = 1; i <= n; ++i) numbers.push_back(i + 100 * (i > 6));
  std::string chains = std::string(6, 'A') + std::string(11, 'B');
  std::ostringstream out;
  // Serial numbers run on across the lists: the helix from list 2 becomes number 3. It gets class
  // 5, which doesn't come from alpha, as that was derived from list 0 alone.
  write_pdb_helix(names, numbers, n, chains, lists, alpha, out);
  EXPECT_EQ(out.str(),
            "HELIX    1   1 ALA A    2  LEU A    5  1                                   4\n"
            "HELIX    2   2 ALA B  107  GLY B  113  6                                   7\n"
            "HELIX    3   3 ALA B  114  ALA B  117  5                                   4\n");
}

TEST(SsRecords, TurnRecordsAndIdentifiers) {
  const int n = 300;
  std::vector<int> turns(n, kNoPos);
  // Makes 100 turns of two residues each, from 1-2 up to 199-200. The remaining 100 entries stay
  // kNoPos and must give no record.
  for (int k = 0; k < 100; ++k) turns[size_t(2 * k)] = 2 * k + 1, turns[size_t(2 * k + 1)] = 2 * k + 2;
  std::vector<std::string> names(n, "SER");
  std::vector<int> numbers;
  for (int i = 1; i <= n; ++i) numbers.push_back(i);
  std::ostringstream out;
  write_pdb_turns(turns, n, out, names, numbers, std::string(n, 'A'));
  std::istringstream in(out.str());
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 100u);
  EXPECT_EQ(lines[0], "TURN     1 T01 SER A   1  SER A   2");
  EXPECT_EQ(lines[8], "TURN     9 T09 SER A  17  SER A  18");
  EXPECT_EQ(lines[98], "TURN    99 T99 SER A 197  SER A 198");
  // The identifier is three characters wide. From number 100 on the digits need all of them, so
  // the leading T is dropped.
  EXPECT_EQ(lines[99], "TURN   100 100 SER A 199  SER A 200");
}

// Numbers stand in the columns the PDB format gives them (residue numbers in
// four: TURN 21-24 and 32-35, HELIX 22-25 and 34-37, SSBOND 18-21 and 32-35,
// as in the ATOM records); a number wider than its columns leaves the record
// out with a warning, never asterisks or shifted fields.
TEST(SsRecords, WideNumbersWholeOrRecordLeftOut) {
  const int n = 8;
  std::vector<std::string> names(n, "GLY");
  // Residues 1 and 3 carry 1000 and 9999, residues 4 and 6 carry -100 and -999, which all fill
  // four columns exactly. Residue 8 carries 10000, one digit too many, so the turn 7-8 is the one
  // left out.
  std::vector<int> numbers = {1000, 1, 9999, -100, 2, -999, 9998, 10000};
  std::vector<int> turns(n, kNoPos);
  turns[0] = 1, turns[1] = 3, turns[2] = 4, turns[3] = 6, turns[4] = 7, turns[5] = 8;
  std::ostringstream out;
  {
    Capture cap;
    write_pdb_turns(turns, n, out, names, numbers, std::string(n, 'B'));
    EXPECT_EQ(cap.str(), "*** WARNING: TURN record left out: residue number 10000 does not fit its PDB columns.\n");
  }
  EXPECT_EQ(out.str(),
            "TURN     1 T01 GLY B1000  GLY B9999\n"
            "TURN     2 T02 GLY B-100  GLY B-999\n");

  std::vector<int> lists[5];
  for (auto& l : lists) l.assign(n, kNoPos);
  // Two helices, 1-3 and 7-8, are entered by hand with classes 1 and 6 in alpha, so this part
  // doesn't depend on the segment finder.
  lists[0][0] = 1, lists[0][1] = 3, lists[0][2] = 7, lists[0][3] = 8;
  std::vector<int> alpha = {1, kNoPos, 6, kNoPos};
  // Now the number that is too wide stands at the start of the helix and is negative: the minus
  // sign takes a column, so -1000 needs five. The end number 7 would fit, yet the whole record is
  // left out.
  numbers[6] = -1000, numbers[7] = 7;
  out.str("");
  {
    Capture cap;
    write_pdb_helix(names, numbers, n, std::string(n, 'A'), lists, alpha, out);
    EXPECT_EQ(cap.str(), "*** WARNING: HELIX record left out: residue number -1000 does not fit its PDB columns.\n");
  }
  EXPECT_EQ(out.str(), "HELIX    1   1 GLY A 1000  GLY A 9999  1                                   3\n");

  out.str("");
  {
    Capture cap;
    // Each writer gets the widest values that fit and then the first that doesn't: 9999 and -999
    // against 10000 for four columns, 99999 against 100000 for the five columns of an atom serial
    // number.
    write_ssbond(out, 1, 9999, -999);
    write_ssbond(out, 2, 10000, 1);
    write_conect(out, 99999, 12);
    write_conect(out, 100000, 1);
    EXPECT_EQ(cap.str(),
              "*** WARNING: SSBOND record left out: residue number 10000 does not fit its PDB columns.\n"
              "*** WARNING: CONECT record left out: atom serial number 100000 does not fit its PDB columns.\n");
  }
  EXPECT_EQ(out.str(),
            "SSBOND   1 CYS A 9999    CYS A -999\n"
            "CONECT99999   12\n");
}

TEST(SsRecords, SeqresByChainUpToTheCountColumns) {
  std::vector<std::string> names = {"MET", "GLN", "ILE", "PHE", "VAL", "LYS", "THR",
                                    "LEU", "THR", "GLY", "LYS", "THR", "ILE", "THR"};
  std::ostringstream out;
  // A line takes 13 residues, so the 14th goes to a second line. Both lines repeat the total count
  // of 14, and each name is followed by a blank, also at the end of the line.
  write_seqres(out, 'A', names);
  EXPECT_EQ(out.str(),
            "SEQRES   1 A   14  MET GLN ILE PHE VAL LYS THR LEU THR GLY LYS THR ILE \n"
            "SEQRES   2 A   14  THR \n");
  out.str("");
  Capture cap;
  // 9999 is the largest count that fits four columns. Comparing the first 19 characters is enough
  // to show that the count fills its field without shifting the next one.
  write_seqres(out, 'B', std::vector<std::string>(9999, "ALA"));
  EXPECT_EQ(out.str().substr(0, 19), "SEQRES   1 B 9999  ");
  EXPECT_EQ(cap.str(), "");
  out.str("");
  // One residue more and the chain gets no SEQRES line at all, not even those whose names would
  // fit. The capture was empty until here, so the warning belongs to this call.
  write_seqres(out, 'C', std::vector<std::string>(10000, "ALA"));
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(cap.str(), "*** WARNING: SEQRES records of chain C left out: residue count 10000 does not fit its PDB columns.\n");
}

TEST(SsRecords, TurnExtension) {
  const int n = 50;
  std::string rows[3] = {std::string(n, ' '), std::string(n, ' '), std::string(n, ' ')};
  std::string summary(n, ' ');
  rows[0][3] = '>';    // residue 4
  rows[1][20] = 'X';   // residue 21
  summary[4] = summary[5] = 't';
  summary[45] = 'H';   // residue 46 follows the turn 44-45
  rows[0][45] = '<';
  summary[29] = summary[30] = 't';  // turn 30-31 with nothing around it
  std::vector<int> turns(n, kNoPos);
  turns[0] = 5, turns[1] = 6, turns[2] = 22, turns[3] = 23, turns[4] = 30, turns[5] = 31, turns[6] = 44,
  turns[7] = 45;
  // The marks before turns 5-6 and 22-23 move their starts back to 4 and 21. Turn 30-31 has no
  // mark beside it and is dropped. Turn 44-45 has a mark at residue 46, but the summary shows a
  // helix there, and this turn is missing from the result too. The kept pairs move up to the front
  // of the list.
  get_turn_info(rows, n, turns, summary);
  EXPECT_EQ(head(turns, 5), (std::vector<int>{4, 6, 21, 23, kNoPos}));
}

// Finds only the G helix, at 14-17, and leaves the other lists empty. One run of the self-test
// thus has to print its success line and its failure lines.
void broken_analyze(const std::string&, int n, std::vector<int> lists[5]) {
  for (int c = 0; c < 5; ++c) lists[c].assign(size_t(n), kNoPos);
  lists[2][0] = 14, lists[2][1] = 17;
}
// Gives class 1 to every slot, so both the class 6 entries and the kNoPos entries of the ideal
// list are missed.
void broken_chirality(const std::string&, const std::vector<int>&, int n, std::vector<int>& out) {
  out.assign(size_t(n), 1);
}
// Leaves the turns as they came in, so the self-test prints its own input as the real result.
void broken_turns(const std::string[3], int, std::vector<int>&, const std::string&) {}

TEST(SelfTests, PassWithTheRoutines) {
  Capture cap;
  code_tests::test_analyze_ss_data();
  code_tests::test_get_helix_chirality();
  code_tests::test_get_turn_info();
  EXPECT_EQ(cap.str(),
            " test_analyze_ss_data: alpha helix finding works\n"
            " test_analyze_ss_data: pi helix finding works\n"
            " test_analyze_ss_data: 310 helix finding works\n"
            " test_analyze_ss_data: sheet finding works\n"
            " get_helix_chirality: check suspended\n"
            " ********\n"
            " test_get_helix_chirality: chirality determination works\n"
            " ********\n"
            " test_get_turn_info: turn determination works\n");
}

TEST(SelfTests, FailureLines) {
  // The self-test prints as many found positions as it expects: six for three alpha helices, two
  // for one pi helix, four for two sheets. With nothing found, all of them are kNoPos.
  std::vector<int> none6(6, kNoPos), none2(2, kNoPos), none4(4, kNoPos);
  {
    Capture cap;
    code_tests::test_analyze_ss_data(broken_analyze);
    const std::string n = " test_analyze_ss_data: ";
    EXPECT_EQ(cap.str(), n + "alpha helix finding does not work\n" + n + "incorrect helix positions: " +
                             ints(none6) + "\n" + n + "correct positions would be: " +
                             ints({2, 5, 7, 13, 30, 31}) + "\n" + n + "pi helix finding does not work\n" + n +
                             "incorrect helix positions: " + ints(none2) + "\n" + n +
                             "correct positions would be: " + ints({25, 28}) + "\n" + n +
                             "310 helix finding works\n" + n + "sheet finding does not work\n" + n +
                             "incorrect sheet positions: " + ints(none4) + "\n" + n +
                             "correct positions would be: " + ints({20, 24, 32, 35}) + "\n");
  }
  {
    Capture cap;
    code_tests::test_get_helix_chirality(broken_chirality);
    std::vector<int> ideal(50, kNoPos);
    const int want[] = {6, 6, 1, 1, 1, 1, 6, 6, 1, 1};
    for (int k = 0; k < 10; ++k) ideal[size_t(k)] = want[k];
    EXPECT_EQ(cap.str(), " ********\n test_get_helix_chirality: chirality determination ERROR\n"
                         " test_get_helix_chirality -> ideal: " + ints(ideal) +
                             "\n test_get_helix_chirality -> real:  " + ints(std::vector<int>(50, 1)) + "\n");
  }
  {
    Capture cap;
    code_tests::test_get_turn_info(broken_turns);
    std::vector<int> ideal(50, kNoPos), real(50, kNoPos);
    // The ideal list differs from the given one only where a turn grows by a residue: 5-6 becomes
    // 4-6 and 10-12 becomes 10-13, while 16-18 grows at both ends to 15-19.
    const int want[] = {4, 6, 10, 13, 15, 19, 37, 42, 44, 46}, given[] = {5, 6, 10, 12, 16, 18, 38, 41, 45, 46};
    for (int k = 0; k < 10; ++k) ideal[size_t(k)] = want[k], real[size_t(k)] = given[k];
    EXPECT_EQ(cap.str(), " ********\n test_get_turn_info: turn determination ERROR\n test_get_turn_info: -> ideal: " +
                             ints(ideal) + "\n test_get_turn_info: -> real:  " + ints(real) + "\n");
  }
}

TEST(SelfTests, LastIndexAndPush) {
  Capture cap;
  std::vector<int> l = {1, 1, 2, 1, 1};
  // Positions count from 1: the 2 stands at 3. A value that isn't in the list, here 3, gives 1.
  // Each call also prints its result after the dashes.
  EXPECT_EQ(code_tests::last_index(l, 5, 1), 4);
  EXPECT_EQ(code_tests::last_index(l, 5, 3), 1);
  EXPECT_EQ(code_tests::last_index(l, 5, 2), 3);
  EXPECT_EQ(cap.str(), " --------------" + ints({4}) + "\n --------------" + ints({1}) +
                           "\n --------------" + ints({3}) + "\n");
  std::vector<int> p = {3, kNoPos, kNoPos};
  // Each push replaces the first kNoPos, so 7 and 8 fill the two free slots. The third finds none
  // left and is ignored, and the list doesn't grow.
  push(p, kNoPos, 7);
  push(p, kNoPos, 8);
  push(p, kNoPos, 9);
  EXPECT_EQ(p, (std::vector<int>{3, 7, 8}));
}

}  // namespace
