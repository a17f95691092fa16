// The format word the peak-list writer rebuilds from a list's permutation and
// elements, checked against the parser for every valid word.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "files/peakwrite.h"
#include "files/pikfmt.h"
#include "files/readcmd.h"
#include "mervol/mervoldata.h"
#include "mervol/sysos.h"
#include "model/lookup.h"
#include "model/telvadata.h"

namespace {

// Checks that the peak-list writer produces words the parser takes back, exact SPARKY lines, and
// no output at all for values that can't be written. The word tests need only pikword and pikfmt.
// The writer tests first read a library and a short sequence, then fill the global telvadata by
// hand, call putpik on a string stream, and set the peak count back to 0 at the end. Silence holds
// back cout while it lives, and clrerr has to precede each call whose error state is tested.
struct Silence {
  std::ostringstream out;
  std::streambuf* old;
  Silence() : old(std::cout.rdbuf(out.rdbuf())) {}
  ~Silence() { std::cout.rdbuf(old); }
};

TEST(Pikword, Examples) {
  struct Case {
    int nd;
    int perm[4], elem[4];
    const char* word;
  };
  // With the identity permutation {1, 2, 3} and elements 1, 7, 1 the word is hNW, since HNh would
  // be read as {2, 3, 1}. In hNWs the s stands for a second element 7. Element 9 has no letter and
  // becomes a question mark.
  const Case cases[] = {
      {3, {1, 3, 2, 0}, {1, 1, 7, 0}, "hNH"},  {3, {2, 3, 1, 0}, {1, 1, 7, 0}, "HNh"},
      {2, {1, 2, 0, 0}, {1, 7, 0, 0}, "HN"},   {2, {2, 1, 0, 0}, {1, 7, 0, 0}, "NH"},
      {2, {1, 2, 0, 0}, {1, 1, 0, 0}, "hH"},   {2, {1, 2, 0, 0}, {6, 7, 0, 0}, "CN"},
      {4, {1, 3, 4, 2}, {1, 1, 6, 6}, "hCcH"}, {3, {1, 2, 3, 0}, {7, 1, 6, 0}, "nHK"},
      {3, {1, 2, 3, 0}, {1, 7, 1, 0}, "hNW"},  {4, {1, 2, 3, 4}, {1, 7, 1, 7}, "hNWs"},
      {2, {1, 2, 0, 0}, {1, 9, 0, 0}, "H?"},   {2, {1, 2, 0, 0}, {7, 1, 0, 0}, "nH"},
  };
  for (const Case& c : cases) EXPECT_EQ(pikword(c.nd, c.perm, c.elem), c.word) << c.word;
}

// Every word of 2 to 4 letters that the parser accepts is rebuilt into a word
// that it parses to the same permutation and elements.
TEST(Pikword, ReadsBackForEveryValidWord) {
  // Twelve letters give 144, 1728 and 20736 words of two, three and four letters, few enough to
  // try them all.
  const std::string letters = "HhWwCcKkNnSs";
  int valid = 0;
  Silence s;
  for (int n = 2; n <= 4; ++n) {
    int total = 1;
    for (int k = 0; k < n; ++k) total *= int(letters.size());
    for (int code = 0; code < total; ++code) {
      std::string w;
      // Reads code as a number in base 12, lowest digit first, with one digit per letter. For n =
      // 2, code 1 has the digits 1 and 0 and gives hH.
      for (int k = 0, c = code; k < n; ++k, c /= int(letters.size())) w += letters[size_t(c) % letters.size()];
      int el[4] = {0, 0, 0, 0}, perm[4] = {0, 0, 0, 0};
      clrerr();
      // Most of what is tried here is not a valid word. Refused words set the error flag, which is
      // why it is cleared for each one.
      if (pikfmt(w, 2, 4, el, perm) != n) continue;
      ++valid;
      std::string back = pikword(n, perm, el);
      int el2[4] = {0, 0, 0, 0}, perm2[4] = {0, 0, 0, 0};
      // The rebuilt word is compared by what it parses to and not by its spelling, because several
      // letters stand for the same element.
      ASSERT_EQ(pikfmt(back, 2, 4, el2, perm2), n) << w << " -> " << back;
      for (int k = 0; k < n; ++k) {
        EXPECT_EQ(perm2[k], perm[k]) << w << " -> " << back;
        EXPECT_EQ(el2[k], el[k]) << w << " -> " << back;
      }
    }
  }
  clrerr();
  // Without this bound the test would also pass if the parser refused every word and the loop
  // compared nothing.
  EXPECT_GT(valid, 1000);
}

std::string source() {
  const char* s = std::getenv("DUOMARK_SOURCE");
  return s ? s : "..";
}

// Passes one command to the reader with its word list padded to kMaxWords, and returns the
// messages instead of printing them. Callers that ignore the text still learn of a failure through
// haverr.
std::string read(const std::vector<std::string>& words) {
  Words par(words.begin(), words.end());
  par.resize(kMaxWords);
  int count = int(words.size());
  Silence s;
  clrerr();
  readf(par, count, kWordLen);
  return s.out.str();
}

// SPARKY labels: the residue is named once per run of columns in one
// residue, by its one-letter code or, without one, by its name.
TEST(Sparky, Labels) {
  mervoldata.infos = mervoldata.infof = 3;
  auto dir = std::filesystem::temp_directory_path() / ("peakwrite_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "mol.seq") << "ALA 1\nGLY 12\nTHR 5\n";
  // The comma runs the command, drops its text and leaves the error flag as the value tested. The
  // library comes first, then the sequence.
  ASSERT_FALSE((read({"lib", source() + "/lib/standard.lib"}), haverr()));
  ASSERT_FALSE((read({"seq", (dir / "mol.seq").string()}), haverr()));
  std::filesystem::remove_all(dir);
  auto& t = telvadata;
  auto at = [](const char* name, int res) { return iatom(name, iresid(res, "*", 2), 2); };
  t.npkl = 1;
  alopkl();
  t.ndim(1) = 2;
  // Both dimensions are protons and the columns are in dimension order, so the positions are
  // printed in the order they are stored.
  t.iperm(1, 1) = 1, t.iperm(2, 1) = 2, t.ipel(1, 1) = 1, t.ipel(2, 1) = 1;
  // A 0 stands for an unassigned dimension. The four peaks cover both atoms in one residue, one
  // atom only, two residues, and none.
  const int pairs[4][2] = {{at("HA2", 12), at("H", 12)}, {at("H", 5), 0}, {at("HA", 1), at("H", 12)}, {0, 0}};
  alopik(4, 0);
  for (int i = 1; i <= 4; ++i) {
    inipik(i);
    t.npk(i) = 10 + i, t.ipkl(i) = 1, t.ipa(1, i) = pairs[i - 1][0], t.ipa(2, i) = pairs[i - 1][1];
    t.ppm(1, i) = 4.0 + i, t.ppm(2, i) = 8.0, t.vol(i) = 1000.0 * i;
  }
  t.npeaks = 4;
  // Residue 1 was read as ALA. Renaming it forces the label to use the full name, as in HEM1HA.
  t.rnam(1) = "HEM";  // no one-letter code
  std::ostringstream out;
  int peaks = 0, assigned = 0, unnumbered = 0;
  // G12HA2-H names its residue once, while HEM1HA-G12H names both. Only peaks with both atoms
  // count as assigned, so T5H-? doesn't, and the result is 2.
  ASSERT_TRUE(putpik(out, kPeakSparky, "", false, false, peaks, assigned, unnumbered));
  EXPECT_EQ(out.str(),
            "G12HA2-H                5.000      8.000  1.000E+03 ga NP11\n"
            "T5H-?                   6.000      8.000  2.000E+03 ga NP12\n"
            "HEM1HA-G12H             7.000      8.000  3.000E+03 ga NP13\n"
            "?-?                     8.000      8.000  4.000E+03 ga NP14\n");
  EXPECT_EQ(peaks, 4);
  EXPECT_EQ(assigned, 2);
  EXPECT_EQ(unnumbered, 0);
  t.npeaks = 0;
  alopik(0, 0);
}

// Values no reader takes back (a negative peak number, nan, an infinity) are
// refused by name for every layout, before the first line of the file.
TEST(PeakValues, UnwritableRefused) {
  mervoldata.infos = mervoldata.infof = 3;
  auto dir = std::filesystem::temp_directory_path() / ("peakwrite_values_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "mol.seq") << "ALA 1\nGLY 2\n";
  ASSERT_FALSE((read({"lib", source() + "/lib/standard.lib"}), haverr()));
  ASSERT_FALSE((read({"seq", (dir / "mol.seq").string()}), haverr()));
  std::filesystem::remove_all(dir);
  auto& t = telvadata;
  t.npkl = 1;
  alopkl();
  t.ndim(1) = 2;
  t.iperm(1, 1) = 1, t.iperm(2, 1) = 2, t.ipel(1, 1) = 1, t.ipel(2, 1) = 1;
  alopik(2, 0);
  t.npeaks = 2;
  const double nan = std::nan(""), inf = HUGE_VAL;
  // The spoil functions are lambdas without captures, since the member is a plain function
  // pointer. The bad value is therefore passed in as v, and each function converts it where the
  // field is a float or an int.
  struct Case {
    int kind;
    void (*spoil)(Telvadata&, double);
    double v;
    const char* msg;
  };
  const Case cases[] = {
      {kPeakXeasy, [](Telvadata& d, double v) { d.vol(2) = v; }, nan, "Volume nan of peak 8"},
      {kPeakSparky, [](Telvadata& d, double v) { d.ppm(2, 2) = v; }, -inf, "Position -inf of peak 8"},
      {kPeakXeasy, [](Telvadata& d, double v) { d.qf(2) = v; }, inf, "Quality inf of peak 8"},
      {kPeakXeasy, [](Telvadata& d, double v) { d.suppik(2) = v; }, nan, "Support nan of peak 8"},
      {kPeakXeasy, [](Telvadata& d, double v) { d.volcon(2) = v; }, inf, "Volume contribution inf of peak 8"},
      {kPeakXeasy, [](Telvadata& d, double v) { d.tolpkl(1, 1) = 0.02, d.tolpkl(2, 1) = v; }, inf, "Tolerance inf"},
      {kPeakNmrview, [](Telvadata& d, double v) { d.vol(1) = v; }, -inf, "Volume -inf of peak 7"},
      {kPeakNmrview, [](Telvadata& d, double v) { d.nvpeak(2).width[1] = float(v); }, nan, "Width nan of peak 8"},
      {kPeakNmrview, [](Telvadata& d, double v) { d.nvpeak(1).bounds[0] = float(v); }, inf, "Bound inf of peak 7"},
      {kPeakNmrview, [](Telvadata& d, double v) { d.nvpeak(2).intensity = v; }, nan, "Intensity nan of peak 8"},
      {kPeakXeasy, [](Telvadata& d, double v) { d.npk(2) = int(v); }, -1.0, "Peak number -1"},
  };
  for (const Case& c : cases) {
    // Both peaks are set up anew for each case, so the value spoilt before is gone. They are
    // numbered 7 and 8, which shows that the message names the peak number and not the index 1 or
    // 2.
    for (int i = 1; i <= 2; ++i) {
      inipik(i);
      t.npk(i) = 6 + i, t.ipkl(i) = 1, t.ppm(1, i) = 4.0, t.ppm(2, i) = 8.0, t.vol(i) = 1e6;
    }
    // Starting again from 0 makes nvpad renew the extra peak data. Otherwise the nan width of one
    // case would still be there in the next, and its first write would fail.
    t.nvpeaks = 0;
    nvpad();
    // Tolerances belong to the list and not to a peak, so they have to be reset separately.
    t.tolpkl(1, 1) = t.tolpkl(2, 1) = 0.0;
    std::ostringstream good;
    int peaks = 0, assigned = 0, unnumbered = 0;
    clrerr();
    // The same data must be written without trouble before it is spoilt, which ties the refusal
    // below to the one changed value.
    ASSERT_TRUE(putpik(good, c.kind, "", false, false, peaks, assigned, unnumbered)) << c.msg;
    c.spoil(t, c.v);
    std::ostringstream out;
    Silence s;
    clrerr();
    EXPECT_FALSE(putpik(out, c.kind, "", false, false, peaks, assigned, unnumbered)) << c.msg;
    EXPECT_TRUE(haverr());
    // Many cases spoil the second peak only. A writer that checked each peak just before writing
    // it would already have put out the first one, and the stream wouldn't be empty.
    EXPECT_EQ(out.str(), "") << c.msg;
    EXPECT_EQ(s.out.str(), std::string("*** ERROR: ") + c.msg + " cannot be written.\n");
  }
  clrerr();
  t.npeaks = t.nvpeaks = 0;
  alopik(0, 0);
}

}  // namespace
