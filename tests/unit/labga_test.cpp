// Genetic algorithms of the schedule engine: the fast form of the flag
// algorithm against its straightforward form (output, run log, final
// population and the random generators' state afterwards).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "capture.h"
#include "labelling/gaparts.h"
#include "labelling/perm.h"
#include "labfixture.h"
#include "mervol/numutil.h"

namespace {

std::string slurp(const std::string& f) {
  std::ifstream in(f, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs in a scratch directory of its own, since the algorithms append to
// "gaopout5" in the working directory.
class GeneticRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "labgaXXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    old_ = buf;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    std::remove((dir_ + "/gaopout5").c_str());
    EXPECT_EQ(chdir(old_.c_str()), 0);
    rmdir(dir_.c_str());
  }
  std::string dir_, old_;
};

// Everything a run leaves: its output, its log and the next draws of both generators.
struct Trace {
  std::string out, log;
  double next1 = 0.0, next2 = 0.0;
  lab_ga::population pop;
};

template <class Run>
Trace trace(Run run) {
  std::remove("gaopout5");
  urand2_restart();
  int restart = -7;
  ran1(restart);
  Trace t;
  uniquepairs::garun::lastpopulation = &t.pop;
  {
    Capture c;
    run();
    t.out = c.str();
  }
  uniquepairs::garun::lastpopulation = nullptr;
  t.log = slurp("gaopout5");
  int probe = 12345;
  t.next1 = ran1(probe);
  t.next2 = urand2();
  return t;
}

}  // namespace

TEST_F(GeneticRun, FastFlagAlgorithmMatchesStraightforward) {
  struct Case { const char* seq; int seed, pop, steps; double mutation; };
  const Case cases[] = {
      {"MQIF", 102342, 10, 3000, 0.1},
      {"MQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDGRTLSDYNIQKESTLHLVLRLRGG", 102342, 10, 3000, 0.1},
      {"MQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDGRTLSDYNIQKESTLHLVLRLRGG", 5, 3, 500, 0.9},
      {"ACDEFGHIKLMNPQRSTVWY", 77, 2, 400, 1.0},   // two members: both evaluated every time
      {"ACDEFGHIKLMNPQRSTVWY", 77, 4, 400, 0.0},
      {"ACDEFGHIKLMNPQRSTVWY", 77, 10, 0, 0.1},    // no generation
      {"ACDEFGHIKLMNPQRSTVWY", 77, 10, 1, 0.1},
      {"ACDEFGHIKLMNPQRSTVWY", 77, 10, 2, 0.1},
      {"ACDEFGHIKLMNPQRSTVWY", 77, 10, 3, 0.1},
  };
  for (const auto& c : cases) {
    labmolecule(c.seq);
    std::string what = std::string(c.seq) + " pop " + std::to_string(c.pop) + " steps " +
                       std::to_string(c.steps);
    Trace plain = trace([&] { uniquepairs::low_level_ga(c.seed, 0, c.pop, c.steps, 1.0, c.mutation); });
    Trace fast = trace([&] { uniquepairs::low_level_ga_fast(c.seed, 0, c.pop, c.steps, 1.0, c.mutation); });
    EXPECT_EQ(fast.out, plain.out) << what;
    EXPECT_EQ(fast.log, plain.log) << what;
    EXPECT_EQ(fast.next1, plain.next1) << what;
    EXPECT_EQ(fast.next2, plain.next2) << what;
    ASSERT_EQ(fast.pop.size(), plain.pop.size()) << what;
    for (size_t m = 0; m < plain.pop.size(); ++m)
      for (int i = 1; i <= lab_ga::kGenes; ++i)
        ASSERT_EQ(fast.pop[m][i], plain.pop[m][i]) << what << " member " << m + 1 << " gene " << i;
    EXPECT_NE(plain.out.find("th.min"), std::string::npos) << what;
    EXPECT_NE(plain.log.find("evolution steps: " + std::to_string(c.steps)), std::string::npos);
  }
}

TEST(RankChoice, PopulationsBeyondTheIntProduct) {
  // Draws from seed -7 with 50000 members (n(n+1)/2 = 1250025000, its
  // product past INT_MAX): u * T and the member whose running weight sum
  // first reaches its integer part.
  struct Case { long long whole; int member; } cases[] = {
      {565086783, 12989}, {1110663479, 33306}, {397350554, 8705}, {745546992, 18237}, {766272868, 18896}};
  int seed = -7;
  for (const auto& c : cases) {
    double r = 0.0;
    EXPECT_EQ(lab_ga::rankchoice(50000, seed, r), c.member);
    EXPECT_EQ(static_cast<long long>(r), c.whole);
  }
  // The small case by hand: 4 members, T = 10, u = 0.452... gives 4.52, member 1.
  seed = -7;
  double r = 0.0;
  EXPECT_EQ(lab_ga::rankchoice(4, seed, r), 1);
  EXPECT_EQ(static_cast<int>(r), 4);
}
