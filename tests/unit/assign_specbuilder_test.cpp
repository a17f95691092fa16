// The spectrum builder on peak lists set up in the data model: runs of
// peaks, names, permutations, and the inputs that end the program.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "assign/specbuilder.h"
#include "capture.h"
#include "model/telvadata.h"

namespace {

// el and perm hold one entry per dimension; load takes the dimension count from el, so perm must
// be at least as long.
struct List {
  std::string name;
  std::vector<int> el, perm;
  int npeaks;
};

// Lists stored one after the other; peak i of a list has shifts 7 + i/10
// and 100 + list number in the further dimensions.
void load(const std::vector<List>& lists) {
  // telvadata is global and outlives a test, and one test loads it twice, so each load begins with
  // nulify.
  nulify();
  Telvadata& t = telvadata;
  int n = 0;
  for (const List& l : lists) n += l.npeaks;
  t.npkl = int(lists.size());
  t.pklnam.alloc(t.npkl), t.ndim.alloc(t.npkl), t.iperm.alloc(4, t.npkl), t.ipel.alloc(4, t.npkl);
  t.npeaks = n;
  // One slot is allocated even when no list has a peak, while npeaks stays 0, so the error for an
  // empty problem can be reached.
  t.ipkl.alloc(std::max(n, 1)), t.ppm.alloc(4, std::max(n, 1));
  // p runs on across the lists, so the peaks of a list form one unbroken run in ipkl, in list
  // order.
  int p = 0;
  for (int k = 1; k <= t.npkl; ++k) {
    const List& l = lists[size_t(k - 1)];
    t.pklnam(k) = l.name;
    t.ndim(k) = int(l.el.size());
    for (int d = 1; d <= t.ndim(k); ++d) t.ipel(d, k) = l.el[size_t(d - 1)], t.iperm(d, k) = l.perm[size_t(d - 1)];
    for (int i = 1; i <= l.npeaks; ++i) {
      ++p;
      t.ipkl(p) = k;
      t.ppm(1, p) = 7.0 + 0.1 * i;
      // All peaks of a list share these shifts, so dimension 1 alone decides which of them are
      // degenerate.
      for (int d = 2; d <= t.ndim(k); ++d) t.ppm(d, p) = 100.0 + k;
    }
  }
}

// Runs in a scratch directory, so that no "param.txt" of the test's own
// directory is read.
struct InScratch {
  std::string old, dir;
  InScratch() {
    char buf[4096];
    old = getcwd(buf, sizeof buf) ? buf : ".";
    // mkdtemp writes the final name into its argument, which therefore has to be a writable array
    // and not a literal.
    char tmpl[] = "/tmp/specbuilderXXXXXX";
    dir = mkdtemp(tmpl);
    EXPECT_EQ(chdir(dir.c_str()), 0);
  }
  ~InScratch() {
    // The directory is left before it is removed, and param.txt goes first because rmdir takes
    // empty directories only. A test that wrote no param.txt just makes std::remove fail, which is
    // ignored.
    EXPECT_EQ(chdir(old.c_str()), 0);
    std::remove((dir + "/param.txt").c_str());
    rmdir(dir.c_str());
  }
};

}  // namespace

TEST(BuildSpectra, ThreeListsInOrder) {
  InScratch scratch;
  load({{"HSQC.peaks", {1, 7}, {1, 2}, 4}, {"ab.pks", {1, 6}, {2, 1}, 2}, {"HNCA.peaks", {6, 1, 7}, {2, 3, 1}, 7}});
  allspectra all;
  Capture cap;
  specbuilder_class::build_spectra(all);
  std::string out = cap.str();
  EXPECT_NE(out.find(" Peak lists:  3\n Number of peaks:  13\n size of specs 3\n Lists:  1 2 3\n"
                     " Number of peaks:  4 2 7\n permutation  1 2 0 0\n ipel 1 7 0 0\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" permutation  2 3 1 0\n ipel 6 1 7 0\n  3\n DIM 3\n"), std::string::npos) << out;
  ASSERT_EQ(all.nSpecs, 3);
  EXPECT_EQ(all.peakNr, 13);
  const int counts[] = {4, 2, 7};
  // "ab.pks" does not end in ".peaks" and yields a blank name of 20 characters, yet its peaks are
  // still loaded.
  const char* names[] = {"HSQC", "", "HNCA"};
  for (int k = 1; k <= 3; ++k) {
    const spec& s = all.specs(k);
    EXPECT_EQ(s.id, k);
    EXPECT_EQ(s.npeaks, counts[k - 1]);
    EXPECT_EQ(s.name, std::string(names[k - 1]) + std::string(20 - std::string(names[k - 1]).size(), ' '));
    EXPECT_EQ(s.ppm(2, 1), 100.0 + k);
    // In the third list peak 1 lies at 7.1, so the carbon accuracy of 0.4 takes in 7.1 to 7.5,
    // five peaks. The proton accuracy of 0.03 in the other lists is smaller than the step of 0.1,
    // so each peak stands alone.
    EXPECT_EQ(s.numDegPeaks(1), k < 3 ? 1 : 5);  // carbon peaks 0.1 apart lie within 0.4
  }
  // the permutation is stored, not applied
  EXPECT_EQ(all.specs(3).perm(1), 2);
  EXPECT_EQ(all.specs(3).ppm(1, 7), 7.7);
  // The defaults follow the element and not the position: dimension 1 is carbon here and dimension
  // 2 the proton.
  EXPECT_EQ(all.specs(3).accPick(1), spec_class::kAccX);
  EXPECT_EQ(all.specs(3).accPick(2), spec_class::kAccH);
  // the parameter line comes once, before the first tree
  size_t novar = out.find(" No var file -> use standard values\n");
  EXPECT_NE(novar, std::string::npos);
  EXPECT_LT(novar, out.find("build range tree"));
  // The search starts just behind the beginning of the first hit, so a second such line would be
  // found.
  EXPECT_EQ(out.find("No var file", novar + 2), std::string::npos);
}

TEST(BuildSpectra, ParameterFileNamingOneOfTwo) {
  InScratch scratch;
  {
    std::ofstream f("param.txt");
    f << "HSQC\nHSQC_dim1 1\nHSQC_dim2 2\nHSQC_acc_dim1   0.025\nHSQC_acc_dim2     500\n";
  }
  load({{"HSQC.peaks", {1, 7}, {1, 2}, 3}, {"N15H1.peaks", {1, 7}, {1, 2}, 2}});
  allspectra all;
  Capture cap;
  specbuilder_class::build_spectra(all);
  // HSQC is not among the spectrum types: no values, the defaults stay
  EXPECT_EQ(all.specs(1).accPick(1), spec_class::kAccH);
  // The block is still announced, with the length of the name before the bar, although no value is
  // taken from it.
  EXPECT_NE(cap.str().find("  4|HSQC\n"), std::string::npos);
  {
    std::ofstream f("param.txt");
    f << "N15H1\nN15H1_dim1 1\nN15H1_dim2 2\nN15H1_acc_dim1   0.025\nN15H1_acc_dim2     500\n";
  }
  // The same lists are loaded afresh, so the differing result comes from the new parameter file
  // alone.
  load({{"HSQC.peaks", {1, 7}, {1, 2}, 3}, {"N15H1.peaks", {1, 7}, {1, 2}, 2}});
  allspectra again;
  specbuilder_class::build_spectra(again);
  EXPECT_EQ(again.specs(1).accSpec(2), spec_class::kAccX);
  EXPECT_EQ(again.specs(2).accPick(1), double(0.025f));
  // The field holds 500 without a decimal point, so its last three digits are decimals and the
  // accuracy becomes 0.5.
  EXPECT_EQ(again.specs(2).accSpec(2), double(0.5f));
}

TEST(BuildSpectraDeathTest, InputsThatEndTheProgram) {
  struct Case {
    std::vector<List> lists;
    const char* message;
  };
  // With no peaks at all the message names no list. As soon as another list has peaks, the empty
  // one is named, whether it stands in the middle or at the end.
  const Case cases[] = {
      {{}, "No peak list"},
      {{{"head.peaks", {1, 7}, {1, 2}, 0}}, "No peaks in list\n"},
      {{{"a.peaks", {1, 7}, {1, 2}, 2}, {"head.peaks", {1, 7}, {1, 2}, 0}, {"c.peaks", {1, 7}, {1, 2}, 1}},
       "No peaks in list \"head.peaks\""},
      {{{"a.peaks", {1, 7}, {1, 2}, 2}, {"head.peaks", {1, 7}, {1, 2}, 0}}, "No peaks in list \"head.peaks\""},
      {{{"o.peaks", {1, 8}, {1, 2}, 2}}, "Element 8 in dimension 2 of peak list \"o.peaks\" is not H, C, N or P"},
  };
  for (const Case& c : cases) {
    // The statement runs in a child process, so the change of directory and the loaded lists do
    // not reach the next case. The matcher reads standard error, hence the redirected cout.
    EXPECT_EXIT(
        {
          InScratch scratch;
          std::cout.rdbuf(std::cerr.rdbuf());
          load(c.lists);
          allspectra all;
          specbuilder_class::build_spectra(all);
        },
        testing::ExitedWithCode(1), std::string(" [*][*][*] ERROR: ") + c.message)
        << c.message;
  }
}
