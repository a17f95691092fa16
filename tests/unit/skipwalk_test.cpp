// Every reader's summary counts what it stored. Each kind of the read
// command's table is read from a file where unknown=skip removes whole
// entries (an atom the residue lacks, a residue not in the sequence), the
// session's lists are written back, and each count of the read's summary
// ("2 upper limits, 3 assignments") must be the count of the lines of that
// kind in the files written. A kind whose entries no skip removes is named
// with the reason, and every fixture and name belongs to a kind of the table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "files/readcmd.h"
#include "mervol/messages.h"
#include "mervol/sysos.h"
#include "tests/unit/walkcommon.h"

namespace fs = std::filesystem;

namespace {

// The data lines of a written file: not blank, not a comment.
std::vector<std::vector<std::string>> data_lines(const std::string& file, int header = 0) {
  std::vector<std::vector<std::string>> out;
  std::ifstream in(file);
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    if (++n <= header) continue;
    std::istringstream w(line);
    std::vector<std::string> words;
    for (std::string s; w >> s;) words.push_back(s);
    if (!words.empty() && words[0][0] != '#') out.push_back(words);
  }
  return out;
}

using Counts = std::map<std::string, int>;

// The counts of one written file, by the words the summaries use.
Counts count_limits(const std::string& file, const char* limit) {
  Counts c;
  for (const auto& w : data_lines(file)) {
    ++c["assignment"];
    // A continuation line of an ambiguous restraint has the bound 0.
    if (w.size() >= 7 && std::stod(w[6]) != 0.0) ++c[limit];
  }
  return c;
}
Counts count_angles(const std::string& file) {
  Counts c;
  std::set<std::string> angles;
  for (const auto& w : data_lines(file)) {
    ++c["restraint"], ++c["angle restraint"];
    angles.insert(w[0] + " " + w[2]);
  }
  c["angle"] = int(angles.size());
  return c;
}
Counts count_lines(const std::string& file, const char* word, int header = 0) {
  return {{word, int(data_lines(file, header).size())}};
}
// An NMRView list: a peak a line after the six header lines, assigned when
// no dimension's label is "{?}".
Counts count_peaks(const std::string& file) {
  Counts c;
  for (const auto& w : data_lines(file, 6)) {
    ++c["peak"];
    if (std::find(w.begin(), w.end(), "{?}") == w.end()) ++c["assignment"];
  }
  return c;
}
// An RDC or PCS file: the restraint lines, not the lines of the frames.
Counts count_orientation(const std::string& file, size_t fields, const char* word) {
  Counts c;
  for (const auto& w : data_lines(file))
    if (w.size() >= fields) ++c[word];
  return c;
}

struct Written {
  std::string line, file;
  std::function<Counts(const std::string&)> count;
};

struct Kind {
  std::string setup;
  std::vector<Written> writes;
  // Options of the kind that pass over whole entries as well.
  std::vector<std::string> skips = {};
};

const char* const kFour = "read $telvalib/standard.lib\nread seq four\n";

const std::vector<Written> kShifts = {{"write prot back.prot", "back.prot",
                                       [](const std::string& f) { return count_lines(f, "chemical shift"); }}};

// The kinds whose entries a skipped look-up removes, with the lists written
// back; the fixture of kind K is skip.K.
const std::map<std::string, Kind>& kinds() {
  static const std::map<std::string, Kind> k = {
      {"upl", {kFour, {{"write upl back.upl", "back.upl", [](auto& f) { return count_limits(f, "upper limit"); }}}}},
      {"lol", {kFour, {{"write lol back.lol", "back.lol", [](auto& f) { return count_limits(f, "lower limit"); }}}}},
      {"aco", {kFour, {{"write aco back.aco", "back.aco", count_angles}}}},
      {"cco", {kFour, {{"write cco back.cco", "back.cco", [](auto& f) { return count_lines(f, "coupling"); }}}}},
      {"prot", {kFour, kShifts}},
      {"bmrb", {kFour, kShifts}},
      {"nmrview", {kFour, kShifts}},
      {"peaks", {kFour, {{"write xpk back.xpk", "back.xpk", count_peaks}}, {"assigned", "integrated", "filter=noise"}}},
      {"xpk", {kFour, {{"write xpk back.xpk", "back.xpk", count_peaks}}, {"assigned"}}},
      {"xplor",
       {kFour,
        {{"write upl back.upl", "back.upl", [](auto& f) { return count_limits(f, "upper limit"); }},
         {"write lol back.lol", "back.lol", [](auto& f) { return count_limits(f, "lower limit"); }},
         {"write aco back.aco", "back.aco", count_angles}}}},
      {"rdc",
       {std::string(kFour) + "rdc distance atominfo=\"N H\" distance=1.04\nrdc_potential := 0\n",
        {{"write rdc back.rdc", "back.rdc", [](auto& f) { return count_orientation(f, 9, "restraint"); }}}}},
      {"pcs",
       {"read $telvalib/standard.lib\nread seq ubiori\n",
        {{"write pcs back.pcs", "back.pcs", [](auto& f) { return count_orientation(f, 7, "restraint"); }}}}},
  };
  return k;
}

// The kinds whose entries no skipped look-up removes.
const std::map<std::string, std::string> kNoSkip = {
    {"lib", "the library defines the names the look-ups of the other kinds use"},
    {"seq", "a sequence file looks nothing up"},
    {"ang", "an entry is a whole structure, which a skipped angle does not remove"},
    {"cor", "an entry is a whole structure, which a skipped atom does not remove"},
    {"pdb", "an entry is a whole structure, which a skipped atom does not remove"},
};

// The counts of a summary line: "N word" pairs, the words singular.
Counts said(const std::string& line) {
  Counts c;
  static const std::regex pair(R"((\d+) ([a-z][a-z ]*?[a-z])(?=[,.]| and | for |$))");
  const size_t from = line.find(" read, ");
  const std::string tail = from == std::string::npos ? "" : line.substr(from + 7);
  for (std::sregex_iterator i(tail.begin(), tail.end(), pair), e; i != e; ++i) {
    std::string word = (*i)[2];
    const int n = std::stoi((*i)[1]);
    if (n != 1 && word.back() == 's') word.pop_back();
    c[word] += n;
  }
  return c;
}

std::string g_dir;

class SkipCounts : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    char dir[] = "/tmp/duomark-skipcounts-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    g_dir = std::string(dir) + "/base";
    fs::create_directory(g_dir);
    for (const auto& e : fs::directory_iterator(source() + "/tests/unit/skipcounts"))
      fs::copy_file(e.path(), g_dir + "/" + e.path().filename().string());
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(fs::path(g_dir).parent_path(), ec);
  }
};

TEST_F(SkipCounts, EverySummaryCountsWhatWasStored) {
  const std::vector<std::string> table = readkinds();
  std::vector<std::string> faults;
  for (const auto& [kind, why] : kNoSkip)
    if (std::find(table.begin(), table.end(), kind) == table.end()) faults.push_back(kind + ": named, yet no kind");
  for (const auto& e : fs::directory_iterator(g_dir)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("skip.", 0) == 0 && !kinds().count(name.substr(5)))
      faults.push_back(name + ": a fixture of no kind walked");
  }
  int walked = 0;
  for (const std::string& kind : table) {
    if (kNoSkip.count(kind)) continue;
    auto k = kinds().find(kind);
    if (k == kinds().end()) {
      faults.push_back(kind + ": a kind of the read command with no file to skip entries of");
      continue;
    }
    const Kind& spec = k->second;
    std::vector<std::string> options = {""};
    options.insert(options.end(), spec.skips.begin(), spec.skips.end());
    for (const std::string& option : options) {
      const std::string line = "read " + kind + " skip." + kind + " unknown=skip" + (option.empty() ? "" : " " + option);
      std::string summary, skipped;
      Counts files;
      bool ran = false;
      for (const std::string& l : in_child(g_dir, "out.txt", [&] {
             if (!walkstart(spec.setup + "erract := NULL\n")) return report("setup ended");
             std::cout.flush();
             // A message made for a skipped entry and not printed keeps its
             // print arguments: a long list ends the session.
             const long dropped = droppedargs();
             walkfeed(line);
             if (droppedargs() != dropped)
               report("fault " + std::to_string(droppedargs() - dropped) + " print arguments pushed and never printed");
             for (const Written& w : spec.writes) walkfeed(w.line);
             std::cout.flush();
             std::ifstream out("out.txt");
             for (std::string o; std::getline(out, o);) report("out " + o);
             for (const Written& w : spec.writes)
               for (const auto& [word, n] : w.count(w.file)) report("count " + word + "=" + std::to_string(n));
             report("done");
           }, 20000)) {
        if (l.rfind("out ", 0) == 0) {
          if (l.find(" read, ") != std::string::npos) summary = l.substr(4);
          // The summary of what was passed over: entries skipped, or
          // restraints dropped and alternatives left out.
          if (l.find(" skipped.") != std::string::npos || l.find(" dropped.") != std::string::npos ||
              l.find(" left out") != std::string::npos)
            skipped = l.substr(4);
          if (l.find("*** ERROR") != std::string::npos) faults.push_back(line + ": " + l.substr(4));
        } else if (l.rfind("fault ", 0) == 0) {
          faults.push_back(line + ": " + l.substr(6));
        } else if (l.rfind("count ", 0) == 0) {
          const size_t eq = l.find('=');
          files[l.substr(6, eq - 6)] += std::stoi(l.substr(eq + 1));
        } else if (l == "done") {
          ran = true;
        }
      }
      if (!ran) {
        faults.push_back(line + ": no outcome");
        continue;
      }
      std::cerr << "walked: " << line << ": " << summary << " / " << skipped << "\n";
      // The fixture must remove something, else the walk proves nothing.
      if (skipped.empty()) faults.push_back(line + ": the file read with unknown=skip skipped nothing");
      const Counts read = said(summary);
      if (read.empty()) faults.push_back(line + ": no summary with counts: " + summary);
      for (const auto& [word, n] : read) {
        auto f = files.find(word);
        if (f == files.end())
          faults.push_back(line + ": the summary counts \"" + word + "\", which no file written counts: " + summary);
        else if (f->second != n)
          faults.push_back(line + ": " + summary + " (" + std::to_string(n) + " " + word + "), the files written hold " +
                           std::to_string(f->second));
      }
    }
    ++walked;
  }
  EXPECT_EQ(walked + int(kNoSkip.size()), int(table.size()));
  for (const std::string& f : faults) ADD_FAILURE() << f;
}

// The summary's counts as the walk reads them.
TEST(SkipCountsSaid, CountsOfASummaryLine) {
  const Counts c = said("    XPLOR restraint file \"a.tbl\" read, 1 upper limit, 2 lower limits, 3 assignments and 1 angle restraint.");
  EXPECT_EQ(c, (Counts{{"upper limit", 1}, {"lower limit", 2}, {"assignment", 3}, {"angle restraint", 1}}));
  EXPECT_EQ(said("    Angle restraint file \"a.aco\" read, 2 restraints for 2 angles."),
            (Counts{{"restraint", 2}, {"angle", 2}}));
  EXPECT_EQ(said("    Peak list \"a.peaks\" read, 3 peaks, 0 assignments."), (Counts{{"peak", 3}, {"assignment", 0}}));
}

}  // namespace
