// The score command's frame: the step lines in order, the "Scoring... "
// line, the score line, the score-file name and the fatal report.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "assign/control.h"
#include "assign/score.h"
#include "capture.h"
#include "mervol/mervoldata.h"
#include "mervol/sysos.h"
#include "model/spectradata.h"
#include "model/telvadata.h"

namespace {

// One loaded peak list of one two-dimensional H-N peak.
void load_list() {
  Telvadata& t = telvadata;
  t.npkl = 1;
  t.pklnam.alloc(1), t.ndim.alloc(1), t.iperm.alloc(4, 1), t.ipel.alloc(4, 1);
  t.pklnam(1) = "N15H1.peaks";
  t.ndim(1) = 2;
  t.iperm(1, 1) = 1, t.iperm(2, 1) = 2, t.ipel(1, 1) = 1, t.ipel(2, 1) = 7;
  t.npeaks = 1;
  t.ipkl.alloc(1), t.ppm.alloc(4, 1);
  t.ipkl(1) = 1, t.ppm(1, 1) = 8.0, t.ppm(2, 1) = 120.0;
}

// A molecule of one residue "ALA" with its amide H and N (coherences, atom
// types 1 and 2, no shift statistics) and an oxygen (type 13, none); built
// without pseudo-atoms. One expected peak names the H and the N.
void load_molecule() {
  Telvadata& t = telvadata;
  t.aanam.alloc(1), t.ifirat.alloc(1);
  t.aanam(1) = "ALA", t.ifirat(1) = 1;
  t.nr = 1;
  t.irlib.alloc(1), t.ifira.alloc(2);
  t.irlib(1) = 1, t.ifira(1) = 1, t.ifira(2) = 4;
  t.na = 3;
  t.anam.alloc(3), t.iar.alloc(3), t.iatyp.alloc(3), t.iael.alloc(3), t.ncstat.alloc(3);
  const char* names[3] = {"H", "N", "O"};
  const int types[3] = {1, 2, 13}, elems[3] = {1, 7, 8};
  for (int i = 1; i <= 3; ++i)
    t.anam(i) = names[i - 1], t.iar(i) = 1, t.iatyp(i) = types[i - 1], t.iael(i) = elems[i - 1], t.ncstat(i) = 0;
  expeak e;
  e.name = "N15H1";
  e.iset = 1;
  e.ndim = 2;
  e.iat[0] = 1, e.iat[1] = 2;
  e.ptrans = 1.0;
  spectradata.expik.assign(1, e);
}

// The output without the lines inside the steps "load expected peaks" and
// "make scoring tables", whose printouts the tests of those steps check.
std::string frame(const std::string& out) {
  std::istringstream in(out);
  std::string line, kept;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line == " >> End load expected peaks" || line == " >> End make scoring tables") inside = false;
    if (!inside) kept += line + "\n";
    if (line == " >> Start load expected peaks..." || line == " >> Start make scoring tables...") inside = true;
  }
  return kept;
}

// The lines of one score command whose expected-peak table is not empty, run
// in a scratch folder holding the assignment file (one row, no peak).
std::string run_score(const std::vector<std::string>& words) {
  namespace fs = std::filesystem;
  const fs::path home = fs::current_path();
  char tmpl[] = "/tmp/score_testXXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  fs::current_path(dir);
  std::string file = "ass.txt";
  for (const std::string& w : words)
    if (w.rfind("file=", 0) == 0) file = w.substr(5);
  while (!file.empty() && file.back() == ' ') file.pop_back();
  if (fs::path(file).has_parent_path()) fs::create_directories(fs::path(file).parent_path());
  std::ofstream(file) << "     1       0\n";
  Words par(words);
  par.resize(kMaxWords);
  int count = (int)words.size();
  spectradata.nexp = 1;
  load_list();
  load_molecule();
  Capture cap;
  scorefunction(par, count, kWordLen);
  spectradata.nexp = 0;
  spectradata.expik.clear();
  fs::current_path(home);
  fs::remove_all(dir);
  return frame(cap.str());
}

std::string steps(const std::string& file, const std::string& scorefile) {
  return " >> Start read spectra...\n"
         " Peak lists:  1\n"
         " Number of peaks:  1\n"
         " size of specs 1\n"
         " Lists:  1\n"
         " Number of peaks:  1\n"
         " permutation  1 2 0 0\n"
         " ipel 1 7 0 0\n"
         "  2\n"
         " DIM 2\n"
         " No var file -> use standard values\n"
         " build range tree for spec: N15H1               \n"
         " end build range tree: N15H1               \n"
         "  \n"
         " Name N15H1               \n"
         " Spektrum  1\n"
         " Atom Types  1 7\n"
         " Num Peaks  1\n"
         " Dimension  1\n"
         "Accuracy picking:    0.030\n"
         "Accuracy spec:    0.030\n"
         " Dimension  2\n"
         "Accuracy picking:    0.400\n"
         "Accuracy spec:    0.400\n"
         " >> End read spectra\n"
         " read atoms\n"
         " end read atoms\n"
         " >> Start read residue library...\n"
         " ALA   2\n"
         " >> End read residue library\n"
         " >> Start make coherences...\n"
         " sizeAtoms  3\n"
         " Cohs:  2 2\n"
         " >> End make coherences\n"
         " >> Start load expected peaks...\n"
         " >> End load expected peaks\n"
         " >> Start make scoring tables...\n"
         " >> End make scoring tables\n"
         " Scoring... " + file + std::string(file.size() < 80 ? 80 - file.size() : 0, ' ') + "\n"
         " >> Start load assignment " + file + "...\n"
         " >> End load assignment\n"
         " >> Start rebuild assignment...\n"
         " >> End rebuild assignment\n"
         " >> Start score assignment...\n"
         " partcoh 0\n"
         " partAss, partDegen, partPeak, partFreq, partDev\n"
         "  0.000   0.000   0.000   0.000   0.000 \n"
         "Score    0.00000\n"
         " >> End score assignment\n"
         " >> Start write local scoring to file " + scorefile + "...\n"
         " " + scorefile + "\n"
         " >> End write local scoring to file\n";
}

}  // namespace

TEST(ScoreCommand, StepLinesInOrder) {
  EXPECT_EQ(run_score({}), steps("ass.txt", "ass_s.txt"));
  EXPECT_EQ(run_score({"file=run1.ass.txt"}), steps("run1.ass.txt", "run1_s.txt"));
  EXPECT_EQ(run_score({"file=./ass.txt"}), steps("./ass.txt", "_s.txt"));
  EXPECT_EQ(run_score({"file=results.old/ass.txt"}), steps("results.old/ass.txt", "results_s.txt"));
  // A second command starts again from an empty problem.
  EXPECT_EQ(run_score({"file=run1.ass.txt"}), steps("run1.ass.txt", "run1_s.txt"));
}

TEST(ScoreCommand, ParseErrorRefusesTheCommand) {
  EXPECT_EQ(run_score({"bogus=1"}), "*** ERROR: Unknown parameter name \"bogus\".\n");
  clrerr();
}

// A name longer than the 80 characters of the step lines is taken whole.
TEST(ScoreCommand, LongNameTakenWhole) {
  std::string longname = std::string(90, 'a') + ".txt";
  EXPECT_EQ(run_score({"file=" + longname}), steps(longname, std::string(90, 'a') + "_s.txt"));
  longname = std::string(150, 'b') + "/" + std::string(100, 'c') + ".ass.txt";
  EXPECT_EQ(run_score({"file=" + longname}),
            steps(longname, std::string(150, 'b') + "/" + std::string(100, 'c') + "_s.txt"));
}

TEST(ScoreName, Rule) {
  struct Case {
    std::string file, want;
  };
  const Case cases[] = {
      {"run1.ass.txt", "run1_s.txt"},
      {"./ass.txt", "_s.txt"},
      {"results.old/ass.txt", "results_s.txt"},
      {"ass.txt", "ass_s.txt"},
      {"ass.txt      ", "ass_s.txt"},
      {"assignment", "assignment_s.txt"},
      {"dir/assignment", "dir/assignment_s.txt"},
      {".", "_s.txt"},
      // names are taken whole, however long
      {std::string(80, 'b'), std::string(80, 'b') + "_s.txt"},
      {std::string(74, 'c') + ".x", std::string(74, 'c') + "_s.txt"},
      {std::string(75, 'd') + ".x", std::string(75, 'd') + "_s.txt"},
      {std::string(300, 'e') + "/ass.txt", std::string(300, 'e') + "/ass_s.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(score_name(c.file), c.want) << c.file;
}

TEST(ScoreLine, NineColumnsFiveDecimals) {
  EXPECT_EQ(control_class::score_line(0.0), "Score    0.00000");
  EXPECT_EQ(control_class::score_line(-12.345678), "Score  -12.34568");
  EXPECT_EQ(control_class::score_line(123.0), "Score  123.00000");
  EXPECT_EQ(control_class::score_line(1.0e6), "Score  *********");
}

TEST(StatusLines, FreeFormat) {
  using namespace control_class;
  Capture cap;
  print_statusstarts("read spectra   ");
  print_statusstarti("generation ", 12);
  print_statusstartr("threshold", 0.5);
  print_statusstartc("load assignment", "run1.ass.txt    ");
  print_statusend("read spectra");
  print_statusend("local  ");
  EXPECT_EQ(cap.str(),
            " >> Start read spectra...\n"
            " >> Start generation 12...\n"
            " >> Start threshold 0.5...\n"
            " >> Start load assignment run1.ass.txt...\n"
            " >> End read spectra\n"
            " >> End local  \n");
}

TEST(PrintErr, EndsTheProgram) {
  EXPECT_EXIT(
      {
        std::cout.rdbuf(std::cerr.rdbuf());
        error_class::print_err("No expected peaks");
      },
      testing::ExitedWithCode(1), "^ [*][*][*] ERROR: No expected peaks\n");
}

TEST(ScoreCommand, SafeModeRefusesTheScoreFileName) {
  // The assignment file lies in the safe directory, but the score-file name
  // cut at the first "." does not: nothing is read or written.
  EXPECT_EXIT(
      {
        std::cout.rdbuf(std::cerr.rdbuf());
        mervoldata.safe = true;
        mervoldata.safdir = "/safe.dir";
        Words par{"file=/safe.dir/run1.ass.txt"};
        int count = 1;
        spectradata.nexp = 1;
        scorefunction(par, count, kWordLen);
      },
      testing::ExitedWithCode(1), "^[*][*][*] FATAL ERROR: Illegal restricted filename \"/safe_s.txt\".\n$");
}
