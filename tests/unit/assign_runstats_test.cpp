// Statistics files of the optimisation run and the export of the expected
// peaks as XEASY peak lists.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assign/datastruct.h"
#include "capture.h"
#include "textfile.h"

namespace {

namespace fs = std::filesystem;

// Gives a test its own current directory, since the code under test writes files under relative
// names. Declared first in a test, it is destroyed last, after the objects that follow it.
struct Scratch {
  fs::path home = fs::current_path();
  fs::path dir;
  Scratch() {
    // mkdtemp overwrites the X characters in place, so the template has to be a writable array.
    char tmpl[] = "/tmp/runstats_testXXXXXX";
    dir = mkdtemp(tmpl);
    fs::current_path(dir);
  }
  ~Scratch() {
    // The process leaves the folder before it is deleted, so that its current directory stays
    // valid.
    fs::current_path(home);
    fs::remove_all(dir);
  }
};

// Spectra with the given names, elements and dimension orders; spectrum s
// holds count[s] expected peaks on three coherences H (8.25), N (120.5) and
// CA (56.125).
struct Problem {
  datastruct d;
  // The four vectors run in parallel, one entry per spectrum, and elems and perms of a spectrum
  // need the same length. Vectors count from 0 and the model's arrays from 1, hence the s - 1 and
  // dd - 1 below.
  Problem(const std::vector<std::string>& names, const std::vector<std::vector<int>>& elems,
          const std::vector<std::vector<int>>& perms, const std::vector<int>& count) {
    // Keeps the output of the setup calls out of the text that a test captures later.
    Capture cap;
    const int ns = int(names.size());
    d.spectra.nSpecs = ns;
    d.spectra.specs.alloc(ns);
    int total = 0;
    for (int c : count) total += c;
    d.cohs.nCohs = 3;
    d.cohs.cohs.alloc(3);
    const double shifts[3] = {8.25, 120.5, 56.125};
    for (int c = 1; c <= 3; ++c) d.cohs.cohs(c).expFreq = shifts[c - 1];
    allexppeaks_class::init_allexppeaks(d.exppeaks, total, ns);
    // e is not reset between spectra: counts of 40, 40 and 40 give the peaks 1-40, 41-80 and
    // 81-120.
    int e = 0;
    for (int s = 1; s <= ns; ++s) {
      const int n = int(elems[size_t(s - 1)].size());
      spec_class::init_spec(d.spectra.specs(s), s, names[size_t(s - 1)], elems[size_t(s - 1)].data(), n,
                            perms[size_t(s - 1)].data(), 0);
      for (int k = 0; k < count[size_t(s - 1)]; ++k) {
        ++e;
        exppeak& p = d.exppeaks.peaks(e);
        exppeak_class::init_exppeak(p, e, s, 1.0, n);
        // Dimension d names the coherence of its element: H 1, N 2, C 3.
        for (int dd = 1; dd <= n; ++dd) {
          const int el = elems[size_t(s - 1)][size_t(dd - 1)];
          // Dimensions of the same element share a coherence, so a spectrum with two carbon
          // dimensions shows 56.125 twice.
          exppeak_class::add_cohtopeak(p, el == 1 ? 1 : el == 7 ? 2 : 3, dd);
        }
      }
      // e is now the last peak of spectrum s. A spectrum without peaks repeats the previous end:
      // counts of 2, 0 and 1 pass 2, 2 and 3.
      allexppeaks_class::set_specpos(d.exppeaks, s, e);
    }
    d.exppeaks.nrpeaks = total;
  }
};

}  // namespace

TEST(MeasPeaks, NumberingOfTwoAndThreeDimensions) {
  Scratch tmp;
  // Expected peaks 1-40 in N15H1, 41-80 in HNCA (3-D) or HNCA2 (2-D).
  Problem pr({"N15H1", "HNCA", "HNCA2"}, {{1, 7}, {1, 7, 6}, {1, 6}}, {{1, 2}, {1, 2, 3}, {1, 2}}, {40, 40, 40});
  Capture cap;
  datastruct_class::make_measpeaks(pr.d);
  const std::vector<std::string> hnca = lines_of(slurp("HNCA.newpeaks"));
  // Three dimensions take 6 header lines, two take 5, as there is one #INAME line per dimension.
  ASSERT_EQ(hnca.size(), 6u + 40u);
  EXPECT_EQ(hnca[0], "# Number of dimensions 3");
  EXPECT_EQ(hnca[1], "#FORMAT xeasy3D");
  EXPECT_EQ(hnca[2], "#INAME H");
  EXPECT_EQ(hnca[3], "#INAME N");
  EXPECT_EQ(hnca[4], "#INAME c");
  EXPECT_EQ(hnca[5], "#TELVAFORMAT HNc");
  // The first HNCA peak is number 41 overall but is written as 1, because a 3-D list numbers its
  // peaks within the spectrum. After "e 0" comes one 0 per dimension.
  EXPECT_EQ(hnca[6], "     1   8.250 120.500  56.125 1 U   0.0000000  0.0000000 e 0     0     0     0");
  EXPECT_EQ(hnca[45].substr(0, 6), "    40");
  const std::vector<std::string> two = lines_of(slurp("HNCA2.newpeaks"));
  ASSERT_EQ(two.size(), 5u + 40u);
  EXPECT_EQ(two[1], "#FORMAT xeasy2D");
  EXPECT_EQ(two[4], "#TELVAFORMAT Hc");
  // A 2-D list keeps the overall number instead: 40 + 40 peaks come before this one, so it starts
  // at 81 and ends at 120.
  EXPECT_EQ(two[5], "    81   8.250  56.125 1 U   0.0000000  0.0000000 e 0     0     0");
  EXPECT_EQ(two[44].substr(0, 6), "   120");
  const std::vector<std::string> n15 = lines_of(slurp("N15H1.newpeaks"));
  EXPECT_EQ(n15[5].substr(0, 6), "     1");
  EXPECT_NE(cap.str().find(" File written HNCA.newpeaks with  40 peaks \n"), std::string::npos) << cap.str();
}

// The columns follow the list's dimension order.
TEST(MeasPeaks, PermutedDimensions) {
  Scratch tmp;
  // Order 3 1 2 puts dimension 3 (carbon, 56.125) in the first column, then dimension 1 (8.25) and
  // dimension 2 (120.5).
  Problem pr({"HNCA"}, {{1, 7, 6}}, {{3, 1, 2}}, {1});
  Capture cap;
  datastruct_class::make_measpeaks(pr.d);
  const std::vector<std::string> l = lines_of(slurp("HNCA.newpeaks"));
  EXPECT_EQ(l[2], "#INAME c");
  EXPECT_EQ(l[5], "#TELVAFORMAT cHN");
  EXPECT_EQ(l[6].substr(0, 30), "     1  56.125   8.250 120.500");
  EXPECT_NE(cap.str().find(" 3 1 2\n"), std::string::npos);
}

// A spectrum without expected peaks gets the header only; 4-D spectra use
// the numbering within the spectrum, with four shifts and four assignments.
TEST(MeasPeaks, EmptyAndFourDimensional) {
  Scratch tmp;
  Problem pr({"N15H1", "EMPTY", "HNCOCA"}, {{1, 7}, {1, 7}, {1, 7, 6, 6}}, {{1, 2}, {1, 2}, {1, 2, 3, 4}},
             {2, 0, 1});
  Capture cap;
  datastruct_class::make_measpeaks(pr.d);
  EXPECT_EQ(slurp("EMPTY.newpeaks"), "# Number of dimensions 2\n#FORMAT xeasy2D\n#INAME H\n#INAME N\n"
                                     "#TELVAFORMAT HN\n");
  EXPECT_NE(cap.str().find(" File written EMPTY.newpeaks with  0 peaks \n"), std::string::npos);
  const std::vector<std::string> four = lines_of(slurp("HNCOCA.newpeaks"));
  // Still 6 header lines, despite four #INAME lines, because the 4-D header has no #FORMAT line.
  ASSERT_EQ(four.size(), 6u + 1u);
  EXPECT_EQ(four[0], "# Number of dimensions 4");
  EXPECT_EQ(four[1], "#INAME H");
  EXPECT_EQ(four[6],
            "     1   8.250 120.500  56.125  56.125 1 U   0.0000000  0.0000000 e 0     0     0     0     0");
}

TEST(MeasPeaks, ElementLetters) {
  // Carbon is the one letter in lower case, and numbers without a letter, 0 and 99 included, give
  // a single blank.
  const struct {
    int elem;
    const char* letter;
  } cases[] = {{1, "H"}, {2, " "}, {5, " "}, {6, "c"}, {7, "N"}, {8, " "}, {15, "P"}, {0, " "}, {99, " "}};
  for (auto c : cases) EXPECT_EQ(datastruct_class::element_letter(c.elem), c.letter) << c.elem;
}

// TIME and STEP count on across runs of one process; the files are replaced
// when opened again.
TEST(RunStatistics, LinesAndCounters) {
  Scratch tmp;
  datastruct d;
  datastruct_class::start_statistics(d);
  EXPECT_TRUE(d.statOn);
  d.avgScore = 1.25;
  // The time line shows the count before the 50 is added, so the first reads 0 and the second 50.
  // The step line shows it after adding 0.5, so it begins at 0.5. Both expectations need counters
  // that nothing earlier in the process has advanced.
  datastruct_class::print_stattime(d, 50);
  datastruct_class::print_statstep(d);
  d.avgScore = -12.5;
  datastruct_class::print_stattime(d, 50);
  datastruct_class::print_statstep(d);
  datastruct_class::end_statistics();
  // Ending twice is allowed and must leave the written lines as they are.
  datastruct_class::end_statistics();
  EXPECT_EQ(slurp("stat_time.txt"), "    0   1.250\n   50 -12.500\n");
  EXPECT_EQ(slurp("stat_step.txt"), " 0.5   1.250\n 1.0 -12.500\n");
  datastruct_class::start_statistics(d);
  datastruct_class::print_stattime(d, 50);
  datastruct_class::print_statstep(d);
  datastruct_class::end_statistics();
  // Two earlier calls added 50 each, so this run begins at 100, and the single line shows that the
  // old contents were replaced.
  EXPECT_EQ(slurp("stat_time.txt"), "  100 -12.500\n");
  EXPECT_EQ(slurp("stat_step.txt"), " 1.5 -12.500\n");
}
