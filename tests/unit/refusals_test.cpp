// Every command word of the test driver's table (the labelling commands
// aside) with each of its options given wrong values: the session goes on,
// and a command that refuses a value has changed nothing (molecule,
// structures, lists, restraints, settings, files). The words and their
// options are found from the tables and the handlers' own option specs, so
// that a new word or option is walked without an edit here.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <algorithm>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "main/telva.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "model/telvadata.h"
#include "orientation/oridata.h"
#include "tests/driver/driver_table.h"
#include "tests/unit/walkcommon.h"

namespace fs = std::filesystem;

namespace {

// ---- children ----


// Runs f in a child process working in a fresh copy of the files, its
// output dropped; a child that takes longer than the limit is ended.
std::vector<std::string> in_child(const std::function<void()>& f, int limit_ms = 4000) {
  return ::in_child(fs::current_path().string(), "/dev/null", f, limit_ms);
}

// ---- which words are labelling commands ----

std::string slurp(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Folder of the definition of the handler named in the tables' source
// (following a wrapper defined next to the table to the function it calls).
struct Source {
  std::string folder, file, text;
};
const std::vector<Source>& sources() {
  static std::vector<Source> all;
  if (!all.empty()) return all;
  for (const char* r : {"main", "files", "labelling", "peaks", "analysis", "assign", "orientation", "structure",
                        "restraints", "model", "mervol", "tests/driver"})
    for (const auto& e : fs::directory_iterator(source() + "/" + r))
      if (e.path().extension() == ".cpp") all.push_back({r, e.path().filename().string(), slurp(e.path())});
  return all;
}

std::string handler_folder(const std::string& name, int depth = 0) {
  const std::regex def("\\bvoid\\s+" + name + "\\s*\\(\\s*Words\\s*&");
  for (const Source& src : sources()) {
      const std::string& r = src.folder;
      const std::string& text = src.text;
      if (text.find(name) == std::string::npos) continue;
      std::smatch m;
      if (!std::regex_search(text, m, def)) continue;
      if ((r == "main" || src.file == "driver_table.cpp") && depth == 0) {
        // A one-line wrapper: the folder of the function it calls.
        std::string body = text.substr(std::size_t(m.position(0)));
        body = body.substr(body.find('{') + 1);
        std::smatch c;
        if (std::regex_search(body, c, std::regex("([A-Za-z_][A-Za-z_0-9]*)\\s*\\(")))
          return handler_folder(c[1].str(), 1);
      }
      return r;
    }
  return "";
}

// Word -> handler name, from the sources of both tables.
std::map<std::string, std::string> handler_names() {
  std::map<std::string, std::string> out;
  const std::regex slot("\\{\\s*\"([^\"]+)\"\\s*,\\s*\\d+\\s*,\\s*([A-Za-z_:0-9]+)\\s*\\}");
  const std::regex set("set\\(\\s*\\d+\\s*,\\s*\"([^\"]+)\"\\s*,\\s*\\d+\\s*,\\s*([A-Za-z_:0-9]+)\\s*\\)");
  for (auto [file, re] : {std::pair{"tests/driver/driver_table.cpp", slot}, std::pair{"main/telva.cpp", set}}) {
    const std::string text = slurp(source() + "/" + file);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
      std::string h = (*it)[2].str();
      std::size_t q = h.rfind("::");
      if (q != std::string::npos) h = h.substr(q + 2);
      out.emplace((*it)[1].str(), h);  // a driver word comes first
    }
  }
  return out;
}

// ---- the walk ----

const char* const kSetup =
    "read $telvalib/standard.lib\n"
    "read seq four\n"
    "randomize 2\n"
    "read upl four\n"
    "read aco four\n"
    "read cco four\n"
    "read prot four\n"
    "read peaks four\n"
    "erract := NULL\n";

class Refusals : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    char dir[] = "/tmp/duomark-refusals-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    g_dir = dir;
    fs::create_directory(g_dir + "/base");
    for (const char* f : {"four.seq", "four.upl", "four.aco", "four.cco", "four.prot", "four.peaks"})
      fs::copy_file(source() + "/tests/fuzz/session/" + f, g_dir + "/base/" + f);
    ASSERT_EQ(chdir((g_dir + "/base").c_str()), 0);
    ASSERT_TRUE(walkstart(kSetup)) << "the state cannot be set up";
    ASSERT_GT(telvadata.ndco, 0);
    ASSERT_GT(telvadata.npeaks, 0);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(g_dir, ec);
  }
  static std::string g_dir;
};
std::string Refusals::g_dir;

// The specs that a command line parses by, in order (the command itself
// runs in a child and is dropped).
std::vector<std::string> specs_of(const std::string& line) {
  return specs_parsed([&] { walkfeed(line); }, "/dev/null", 4000);
}

struct Trial {
  std::string line;
};

TEST_F(Refusals, EveryOptionWithWrongValues) {
  // Every word of both tables has a handler named in their sources: a word
  // the sources do not show is a table this walk cannot see.
  const std::map<std::string, std::string> names = handler_names();
  std::vector<std::string> words;
  for (const std::string& w : table_words(true)) {
    ASSERT_TRUE(names.count(w)) << w;
    const std::string folder = handler_folder(names.at(w));
    ASSERT_FALSE(folder.empty()) << w << ": no definition of " << names.at(w);
    if (folder == "labelling") continue;
    words.push_back(w);
  }
  ASSERT_GT(words.size(), 20u);

  // The command lines to walk: each word, and each action of a word whose
  // first parameter is a choice of actions.
  std::vector<std::pair<std::string, std::vector<std::string>>> lines;
  for (const std::string& w : words) {
    std::vector<std::string> top = specs_of(w);
    std::vector<std::string> acts = top.empty() ? std::vector<std::string>{} : actions(top[0]);
    if (acts.empty()) {
      lines.push_back({w, top});
      continue;
    }
    for (const std::string& a : acts) lines.push_back({w + " " + a, specs_of(w + " " + a)});
  }

  // Each option alone with each wrong value, and each option's wrong value
  // after another option given a plausible value (a command must not act on
  // the first before it refuses the second).
  const std::vector<std::string> wrong = {"", "abc", "0.5", "99999999999", "-5"};
  std::vector<std::string> trial_lines;
  std::vector<std::size_t> starts;  // of each line's trials
  for (const auto& [line, specs] : lines) {
    starts.push_back(trial_lines.size());
    std::vector<Entry> all;
    std::set<std::string> done;
    for (std::size_t k = 0; k < specs.size(); ++k)
      for (const Entry& e : entries(specs[k])) {
        // The action word itself is walked as the line's own word.
        if (k == 0 && line.find(' ') != std::string::npos && e.name == entries(specs[0])[0].name) continue;
        if (done.insert(e.name).second) all.push_back(e);
      }
    for (const Entry& e : all)
      for (const std::string& v : e.option ? std::vector<std::string>{"abc"} : wrong)
        trial_lines.push_back(line + " " + e.name + "=" + v);
    for (const Entry& p : all) {
      if (p.option) continue;
      const std::vector<std::string> alts = actions(p.name + "=" + p.format);
      const std::string good = alts.empty() ? "1" : alts[0];
      for (const Entry& e : all)
        if (!e.option && e.name != p.name) trial_lines.push_back(line + " " + p.name + "=" + good + " " + e.name + "=abc");
    }
  }
  const unsigned long long before = dirfingerprint();
  int trials = 0, refused = 0, timeouts = 0;
  std::vector<std::string> faults;
  for (std::size_t t = 0, g = 0; t < trial_lines.size(); ++t) {
    while (g + 1 < starts.size() && starts[g + 1] <= t) ++g;
    if (!walked(t, t - starts[g])) continue;
    const std::string& trial = trial_lines[t];
    ++trials;
    for (const std::string& r : in_child([&] {
           const unsigned long long start = dirfingerprint();
           bool err = false;
           const bool alive = walkfeed(trial, &err);
           if (!alive) return report("ended");
           if (!err) return report("accepted");
           report(dirfingerprint() == start ? "refused" : "changed");
         })) {
      if (std::getenv("REFUSALS_VERBOSE")) std::cerr << trial << " -> " << r << "\n";
      if (r == "refused") ++refused;
      if (r == "timeout") ++timeouts, std::cerr << "timeout: " << trial << "\n";
      if (r == "ended" || r == "changed" || r.compare(0, 7, "crashed") == 0) faults.push_back(trial + ": " + r);
    }
  }
  EXPECT_EQ(dirfingerprint(), before);
  EXPECT_GT(refused, trials / 4) << trials << " trials";
  for (const std::string& f : faults) ADD_FAILURE() << f;
  std::cerr << lines.size() << " command lines, " << timeouts << " timeouts, " << trials << " trials, " << refused << " refused\n";
}

}  // namespace
