// The help command on a small topic list: direct topics, group prefixes,
// listings by words, a single listed match, and each error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "mervol/builtin_cmds.h"
#include "mervol/sysos.h"
#include "tests/unit/capture.h"

namespace {


// Runs the help command on a temporary directory holding a topics list and a few help files, and
// compares the whole printed text. The fixture writes the directory before each test and removes
// it afterwards; run passes the words to cmdhlp, captures standard output and clears the error
// state.
void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

struct Help : ::testing::Test {
  std::string dir;
  void SetUp() override {
    dir = ::testing::TempDir() + "helpdir";
    std::filesystem::create_directories(dir);
    // Each line reads "group: name - description|file". Neither missing.hlp nor mac.tlx is
    // written, so those topics are listed without a file behind them.
    write(dir + "/topics",
          "Group A: alpha - first topic|alpha.hlp\n"
          "Group A: alpha beta - two-word topic|ab.hlp\n"
          "Group B: gamma - third topic|missing.hlp\n"
          "delta, d - no group topic|delta.hlp\n"
          "Macros: mac - a macro|mac.tlx \n");
    // The percent sign must come out unchanged, so help text may not be used as a format string.
    write(dir + "/alpha.hlp", "Group A: alpha - first topic\nUse 100% of it.\n");
    // Only the first line loses its group prefix; "Two: words" must keep its colon text.
    write(dir + "/ab.hlp", "Group A: alpha beta\nTwo: words\n");
    write(dir + "/delta.hlp", "delta help\n");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string run(std::vector<std::string> words, const std::string& hdir = "") {
    Words par(words);
    par.resize(50);
    // Counted from words, because par has already been widened to 50 entries.
    int count = static_cast<int>(words.size());
    Capture cap;
    cmdhlp(par, count, hdir.empty() ? dir : hdir);
    // Without this, an error from one case would still be set when the next one runs.
    clrerr();
    return cap.out.str();
  }
};

}  // namespace

TEST_F(Help, Topics) {
  struct Case {
    std::vector<std::string> words;
    std::string want;
  } cases[] = {
      {{"alpha"}, " \n    alpha - first topic\n    Use 100% of it.\n \n"},
      {{"alpha", "beta"}, " \n    alpha beta\n    Two: words\n \n"},
      {{"first"}, " \n    alpha - first topic\n    Use 100% of it.\n \n"},
      {{"delta"}, "*** ERROR: Help topics list is not up to date.\n"},  // "delta, d" is no entry name
      {{"gamma"}, "*** ERROR: Help topics list is not up to date.\n"},
      {{"zzz"},
       "*** ERROR: No help about the topic \"zzz\".\n"
       "           \"help\" alone lists the topics; \"help WORD\" lists those whose line holds the word.\n"},
      {{"topic"},
       "    Help topics:\n \n    Group A\n    alpha        - first topic\n"
       "    alpha beta   - two-word topic\n \n    Group B\n    gamma        - third topic\n"
       " \n    delta, d     - no group topic\n"},
      {{"mac"}, "*** ERROR: Help topics list is not up to date.\n"},
  };
  // "first" occurs in one line and so prints that topic, while "topic" occurs in four and gives a
  // listing without the macro line.
  for (const auto& c : cases) EXPECT_EQ(run(c.words), c.want) << c.words[0];
  EXPECT_EQ(run({"x"}, dir + "/none"), "*** ERROR: Help topics list cannot be opened.\n");
  EXPECT_EQ(run({}, dir + "/none"), "*** ERROR: Help topics list cannot be opened.\n");
}
