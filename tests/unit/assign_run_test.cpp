// The optimisation run: exponent schedule, child index, best-score rule,
// small inner runs with their output lines and files, option handling, the
// safe-mode names and the keeping of the last child.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "mervol/sysos.h"
#include "assign/score.h"
#include "capture.h"
#include "mervol/mervoldata.h"
#include "model/spectradata.h"
#include "model/telvadata.h"
#include "textfile.h"

namespace {

namespace fs = std::filesystem;

// Three residues "ALA", each with amide H and N (coherences) and an oxygen;
// one H-N peak list with one peak per residue and one expected peak per
// residue on its H and N.
void load_problem() {
  Telvadata& t = telvadata;
  t.aanam.alloc(1), t.ifirat.alloc(1);
  t.aanam(1) = "ALA", t.ifirat(1) = 1;
  const int nr = 3;
  t.nr = nr;
  t.irlib.alloc(nr), t.ifira.alloc(nr + 1);
  for (int r = 1; r <= nr + 1; ++r) t.ifira(r) = 3 * r - 2;
  for (int r = 1; r <= nr; ++r) t.irlib(r) = 1;
  t.na = 3 * nr;
  t.anam.alloc(t.na), t.iar.alloc(t.na), t.iatyp.alloc(t.na), t.iael.alloc(t.na), t.ncstat.alloc(t.na);
  const char* names[3] = {"H", "N", "O"};
  const int types[3] = {1, 2, 13}, elems[3] = {1, 7, 8};
  for (int i = 1; i <= t.na; ++i) {
    const int j = (i - 1) % 3;
    t.anam(i) = names[j], t.iar(i) = (i - 1) / 3 + 1, t.iatyp(i) = types[j], t.iael(i) = elems[j];
    t.ncstat(i) = 0;
  }
  t.npkl = 1;
  t.pklnam.alloc(1), t.ndim.alloc(1), t.iperm.alloc(4, 1), t.ipel.alloc(4, 1);
  t.pklnam(1) = "N15H1.peaks";
  t.ndim(1) = 2;
  t.iperm(1, 1) = 1, t.iperm(2, 1) = 2, t.ipel(1, 1) = 1, t.ipel(2, 1) = 7;
  t.npeaks = nr;
  t.ipkl.alloc(nr), t.ppm.alloc(4, nr);
  spectradata.expik.clear();
  for (int r = 1; r <= nr; ++r) {
    t.ipkl(r) = 1, t.ppm(1, r) = 7.9 + 0.15 * r, t.ppm(2, r) = 117.0 + 2.0 * r;
    expeak e;
    e.name = "N15H1";
    e.iset = 1;
    e.ndim = 2;
    e.iat[0] = 3 * r - 2, e.iat[1] = 3 * r - 1;
    e.ptrans = 1.0;
    spectradata.expik.push_back(e);
  }
  spectradata.nexp = nr;
}

// One small run in a scratch folder; returns its standard output and leaves
// the folder as the current directory until `done`.
struct SmallRun {
  fs::path home = fs::current_path();
  fs::path dir;
  std::string out;
  explicit SmallRun(const Words& words, const runsize& size) {
    char tmpl[] = "/tmp/run_testXXXXXX";
    dir = mkdtemp(tmpl);
    fs::current_path(dir);
    load_problem();
    Words par(words);
    par.resize(kMaxWords);
    int count = int(words.size());
    Capture cap;
    testfunction(par, count, kWordLen, size);
    out = cap.str();
  }
  ~SmallRun() {
    fs::current_path(home);
    fs::remove_all(dir);
  }
};

runsize small() {
  runsize z;
  z.pop = 6;
  z.localSteps = 4;
  z.evolSteps = 2;
  z.parents = 4;
  return z;
}

}  // namespace

TEST(RunSchedule, Exponent) {
  const struct {
    double t, x;
  } cases[] = {{0.0, 2.0},  {1.0, 2.0},  {1.5, 1.2}, {2.0, 1.2}, {2.5, 1.0 - 0.5 / 6.0},
               {5.0, 0.5}, {8.0, 0.0},   {8.5, 0.0}, {10.5, 0.0}};
  for (auto c : cases) EXPECT_DOUBLE_EQ(run_exponent(c.t), c.x) << c.t;
}

TEST(RunSchedule, ChildIndexInTheOtherHalf) {
  const int cases[][2] = {{1, 51}, {50, 100}, {51, 1}, {100, 50}, {101, 51}};
  for (auto c : cases) EXPECT_EQ(child_index(c[0], 50, 100), c[1]) << c[0];
}

TEST(RunSchedule, EqualScoreDoesNotReplaceTheBest) {
  EXPECT_TRUE(is_better(0.5, -100000.0));
  EXPECT_FALSE(is_better(0.5, 0.5));
  EXPECT_FALSE(is_better(0.4, 0.5));
  EXPECT_FALSE(is_better(std::nan(""), -100000.0));
}

TEST(RunSchedule, LevelRisesWithoutAHigherAverage) {
  EXPECT_TRUE(level_rises(1.0, 1.0));
  EXPECT_TRUE(level_rises(0.5, 1.0));
  EXPECT_FALSE(level_rises(1.5, 1.0));
  EXPECT_TRUE(level_rises(std::nan(""), 1.0));
  EXPECT_TRUE(level_rises(1.0, std::nan("")));
}

// A population of 6 (generations of 3): the lines, the statistics files and
// the result files of one complete small run.
TEST(RunSmall, LinesAndFiles) {
  SmallRun run({"outname=run7"}, small());
  const std::vector<std::string> out = lines_of(run.out);
  std::vector<std::string> from, jl, avg;
  int generations = 0;
  for (const std::string& l : out) {
    if (l == " >> Start score population...") ++generations;
    if (l.rfind(" Score from", 0) == 0) from.push_back(l);
    if (l.rfind("j ", 0) == 0) jl.push_back(l);
    if (l.rfind("avgScore", 0) == 0) avg.push_back(l);
  }
  EXPECT_EQ(run.out.find("\n error\n"), std::string::npos);
  ASSERT_GE(generations, 21);
  ASSERT_EQ(from.size(), size_t(3 * generations));
  for (size_t k = 0; k < from.size(); ++k)
    EXPECT_EQ(from[k], (k / 3) % 2 == 0 ? " Score from  1 to  3" : " Score from  4 to  6") << k;
  ASSERT_EQ(jl.size(), from.size());
  EXPECT_EQ(jl.front(), "j     2 i  0.0");
  EXPECT_TRUE(std::regex_match(jl.back(), std::regex("j +[0-9]+ i 10\\.5"))) << jl.back();
  EXPECT_TRUE(std::regex_match(avg.front(), std::regex("avgScore  [ -][ 0-9.]{6}    oldavg   0\\.000    max \\*{7}")))
      << avg.front();
  EXPECT_TRUE(std::regex_match(out[0], std::regex(" Automated assignment of the peak lists: 1")));

  const std::vector<std::string> steps = lines_of(slurp("stat_step.txt"));
  ASSERT_EQ(steps.size(), 21u);
  for (int k = 0; k < 21; ++k) {
    std::ostringstream want;
    want.precision(1);
    want << std::fixed << 0.5 * (k + 1);
    std::string lead = want.str();
    lead.insert(0, 4 - lead.size(), ' ');
    EXPECT_EQ(steps[size_t(k)].substr(0, 5), lead + " ") << k;
    EXPECT_EQ(steps[size_t(k)].size(), 12u);
  }
  const std::vector<std::string> times = lines_of(slurp("stat_time.txt"));
  ASSERT_EQ(times.size(), size_t(generations));
  for (int k = 0; k < generations; ++k) {
    const std::string n = std::to_string(3 * k);
    EXPECT_EQ(times[size_t(k)].substr(0, 6), std::string(5 - n.size(), ' ') + n + " ") << k;
  }
  // The result files: assignment of 3 rows, shift list, score list.
  EXPECT_EQ(lines_of(slurp("run7.txt")).size(), 3u);
  EXPECT_FALSE(slurp("run7.prot").empty());
  const std::string scoring = slurp("scoring.txt");
  EXPECT_TRUE(std::regex_match(scoring, std::regex("run7 [ -][ 0-9.]{6}\n"))) << scoring;
}

// Without options the base name is "ass"; an option error prints "error"
// and the run goes on.
// An option that cannot be read refuses the run: the line " error" and
// nothing run or written.
TEST(RunSmall, OptionErrorRefusesTheRun) {
  for (const char* bad : {"colour=blue", "seed=abc"}) {
    SmallRun run({bad}, small());
    EXPECT_NE(run.out.find("\n error\n"), std::string::npos) << bad;
    EXPECT_EQ(run.out.find("Automated assignment"), std::string::npos) << bad;
    EXPECT_FALSE(fs::exists("ass.txt")) << bad;
    EXPECT_FALSE(fs::exists("scoring.txt")) << bad;
    clrerr();
  }
}

TEST(RunSmall, DefaultName) {
  SmallRun run({}, small());
  EXPECT_TRUE(fs::exists("ass.txt"));
  EXPECT_TRUE(fs::exists("ass.prot"));
  EXPECT_EQ(slurp("scoring.txt").substr(0, 4), "ass ");
}

// The same seed in a fresh process writes the same files: two child
// processes, each starting from the program's initial state.
TEST(RunSmall, SameSeedSameFiles) {
  char tmpl[] = "/tmp/run_seedXXXXXX";
  const fs::path keep = mkdtemp(tmpl);
  for (const char* name : {"a", "b"}) {
    const std::string f = (keep / name).string();
    EXPECT_EXIT(
        {
          std::string files;
          {
            SmallRun run({"seed=7"}, small());
            for (const char* n : {"ass.txt", "ass.prot", "scoring.txt", "stat_time.txt", "stat_step.txt"})
              files += slurp(n);
          }
          std::ofstream(f) << files;
          std::exit(0);
        },
        testing::ExitedWithCode(0), "");
  }
  const std::string a = slurp((keep / "a").string()), b = slurp((keep / "b").string());
  fs::remove_all(keep);
  EXPECT_GT(a.size(), 100u);
  EXPECT_EQ(a, b);
}

// A base name past the 96 characters a name field once held: the result
// files carry it whole.
TEST(RunSmall, LongOutNameIsTakenWhole) {
  const std::string base = "run_" + std::string(110, 'n') + "_end";
  SmallRun run({"outname=" + base}, small());
  EXPECT_EQ(lines_of(slurp(base + ".txt")).size(), 3u);
  EXPECT_FALSE(slurp(base + ".prot").empty());
  EXPECT_EQ(slurp("scoring.txt").rfind(base + " ", 0), 0u);
}

TEST(RunSmall, SafeModeChecksTheNames) {
  EXPECT_EXIT(
      {
        std::cout.rdbuf(std::cerr.rdbuf());
        mervoldata.safe = true;
        mervoldata.safdir = "/safe.dir";
        Words par{"outname=/tmp/elsewhere/run"};
        par.resize(kMaxWords);
        int count = 1;
        testfunction(par, count, kWordLen, small());
      },
      testing::ExitedWithCode(1), "FATAL ERROR: Illegal restricted filename \"/tmp/elsewhere/run.txt\"");
  EXPECT_EXIT(
      {
        std::cout.rdbuf(std::cerr.rdbuf());
        mervoldata.safe = true;
        mervoldata.safdir = "/safe.dir";
        Words par{"shifts=../fixed.prot"};
        par.resize(kMaxWords);
        int count = 1;
        testfunction(par, count, kWordLen, small());
      },
      testing::ExitedWithCode(1), "FATAL ERROR: Restricted filename with \"..\" is illegal");
}

// When no child ever beat the start value, the last child is saved.
TEST(RunEnd, LastChildKeptWhenNoneWasBest) {
  datastruct d;
  {
    Capture cap;
    allexppeaks_class::init_allexppeaks(d.exppeaks, 2, 1);
  }
  d.exppeaks.nrpeaks = 2;
  d.exppeaks.peaks(1).measPeak = 4;
  double best = -100000.0;
  {
    Capture cap;
    EXPECT_TRUE(keep_last_child(d, best, std::nan("")));
    EXPECT_NE(cap.str().find("*** WARNING: no child scored above the start value"), std::string::npos);
  }
  EXPECT_TRUE(std::isnan(best));
  ASSERT_TRUE(d.ass.allocated());
  EXPECT_EQ(d.ass(1, 2), 4);
  EXPECT_EQ(d.ass(2, 2), 0);
  Capture cap;
  EXPECT_FALSE(keep_last_child(d, best, 1.0));
  EXPECT_TRUE(std::isnan(best));
}
