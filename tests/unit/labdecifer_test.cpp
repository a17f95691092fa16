// Observed sample patterns: reading a pattern file and matching its codes
// against stored labelling 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "capture.h"
#include "labelling/decifer.h"
#include "labelling/labeldata.h"
#include "labfixture.h"
#include "mervol/mervoldata.h"
#include "mervol/messages.h"
#include "mervol/sysos.h"

using namespace lab_decifer_labeling;

namespace {

std::string writefile(const std::string& name, const std::string& text) {
  std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

struct Decifer : ::testing::Test {
  void SetUp() override {
    mervoldata.infos = mervoldata.infof = 3;
    mervoldata.iured = 0;
    clrerr();
    clrarg();
    labmolecule("AGDK");
  }
};

}  // namespace

TEST_F(Decifer, ReadsCodesFromPatternLines) {
  struct Case { const char* line; int code; };
  const Case cases[] = {
      {"X_X_________________", 5},
      {"_X__________________  trailing words", 2},
      {"x_x_________________", 0},   // only the upper-case X counts
      {"", 0},                       // a blank line is a pattern without peaks
      {"___________________X", 1 << 19},
      {"____________________X", 0},  // position 21 is beyond the samples
      {"XX\r", 3},                   // Windows line end
      {"\tX", 2},                    // a tab is just another character
  };
  std::string text;
  for (const auto& c : cases) text += std::string(c.line) + "\n";
  std::string path = writefile("patterns.txt", text);
  Capture cap;
  ASSERT_TRUE(get_schedule_from_file(path));
  EXPECT_EQ(cap.str(), " " + path + "\n");
  ASSERT_EQ(seqlength, (int)std::size(cases));
  for (int n = 1; n <= seqlength; ++n) {
    EXPECT_EQ(schednrs[n], cases[n - 1].code) << cases[n - 1].line;
    EXPECT_EQ(reference[n], n);
  }
}

TEST_F(Decifer, KeepsAtMost150PatternsAndAFileCutShort) {
  std::string text;
  for (int n = 1; n <= 160; ++n) text += n % 2 ? "X\n" : "_X\n";
  ASSERT_TRUE(get_schedule_from_file(writefile("many.txt", text)));
  EXPECT_EQ(seqlength, 150);
  EXPECT_EQ(schednrs[150], 2);
  // Last line without a line end.
  ASSERT_TRUE(get_schedule_from_file(writefile("short.txt", "X\n__X")));
  EXPECT_EQ(seqlength, 2);
  EXPECT_EQ(schednrs[2], 4);
}

TEST_F(Decifer, MissingFileIsAnErrorAndKeepsThePatterns) {
  ASSERT_TRUE(get_schedule_from_file(writefile("two.txt", "X\n_X\n")));
  Capture cap;
  EXPECT_FALSE(get_schedule_from_file(::testing::TempDir() + "no-such-pattern-file"));
  EXPECT_TRUE(haverr());
  EXPECT_NE(cap.str().find("*** ERROR: Input file \"" + ::testing::TempDir() +
                           "no-such-pattern-file\" cannot be opened."),
            std::string::npos);
  EXPECT_EQ(seqlength, 2);
  EXPECT_EQ(schednrs[2], 2);
}

TEST_F(Decifer, AssignsThePairOfLabellingOneWithTheCode) {
  LabLabeldata& d = lab_labeldata;
  // Labelling 1: (ALA, GLY) code 5, (GLY, ASP) code 2, (ASP, LYS) code 5 again.
  const int entries[3][3] = {{1, 9, 5}, {9, 4, 2}, {4, 13, 5}};
  for (int j = 1; j <= 3; ++j) {
    d.ias_front(j, 1) = entries[j - 1][0];
    d.ias_end(j, 1) = entries[j - 1][1];
    d.ischedulenr(j, 1) = entries[j - 1][2];
  }
  d.ilabelsize[1] = 3;
  // Codes 2, 5, 7 (no pair) and 5 beyond the first ten samples' text.
  ASSERT_TRUE(get_schedule_from_file(writefile("obs.txt", "_X\nX_X\nXXX\nX_X_________X\n")));
  Capture cap;
  get_assigned_pairs();
  EXPECT_EQ(cap.str(),
            "      1_X________ \"GLY\"\"ASP\"ref:1\n"
            "      2X_X_______ \"ALA\"\"GLY\"ref:2\n"  // the first entry with the code
            "      3XXX_______\n"
            "      4X_X_______\n");                   // code 4101 is no entry's code
}
