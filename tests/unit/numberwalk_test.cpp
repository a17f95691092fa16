// Every option that takes a number, of every command word of the product's
// and the test driver's tables, and every numeric system variable, given
// -1, 0, 1e308, -1e308 and 2147483647 in a small full state (a sequence
// with a structure, distance, angle and coupling restraints, peaks, shifts
// and RDCs): the session goes on, no stored value is left non-finite, and a
// refused value leaves the session as it was. The words, options and
// variables come from the tables and the handlers' own option specs.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/sysvars.h"
#include "main/telva.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/vardata.h"
#include "tests/unit/walkcommon.h"

namespace fs = std::filesystem;

namespace {

bool feed(const std::string& lines, bool* err = nullptr) {
  std::istringstream in(lines + "\n");
  std::streambuf* old = std::cin.rdbuf(in.rdbuf());
  std::cin.clear();
  bool alive = true;
  int flag = 0;
  try {
    while (telva_step(command_table(), driver(), flag))
      if (err) *err = haverr();
  } catch (const Stop&) {
    alive = std::cin.eof();
  }
  std::cin.rdbuf(old);
  return alive;
}

unsigned long long fingerprint() {
  Hash h;
  hash_state(h);
  for (const auto& e : fs::directory_iterator(".")) {
    h.str(e.path().filename().string());
    std::ifstream f(e.path(), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    h.str(s.str());
  }
  return h.h;
}

void observe(const std::string& spec, bool, const char*) { report("spec " + spec); }

std::vector<std::string> in_child(const std::function<void()>& f, int limit_ms = 6000) {
  return ::in_child(fs::current_path().string(), "/dev/null", f, limit_ms);
}

const char* const kRdc =
    "  1    -9.80000   0.25000\n"
    "  2 LEU  N      2 LEU  H      -5.30   1.00   1.00  1\n"
    "  3 SER  N      3 SER  H       4.10   1.00   1.00  1\n"
    "  4 GLU  N      4 GLU  H       2.20   1.00   1.00  1\n";

const char* const kSetup =
    "read $telvalib/standard.lib\n"
    "read seq four\n"
    "randomize 2\n"
    "read upl four\n"
    "read aco four\n"
    "read cco four\n"
    "read prot four\n"
    "read peaks four\n"
    "rdc_potential := 0\n"
    "rdc distance atominfo=\"N H\" distance=1.02\n"
    "read rdc four\n"
    "erract := NULL\n";

class NumberWalk : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    char dir[] = "/tmp/duomark-numbers-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    g_dir = dir;
    fs::create_directory(g_dir + "/base");
    for (const char* f : {"four.seq", "four.upl", "four.aco", "four.cco", "four.prot", "four.peaks"})
      fs::copy_file(source() + "/tests/fuzz/session/" + f, g_dir + "/base/" + f);
    std::ofstream(g_dir + "/base/four.rdc") << kRdc;
    ASSERT_EQ(chdir((g_dir + "/base").c_str()), 0);
    setenv("TELVALIB", (source() + "/lib").c_str(), 1);
    setenv("TELVAINIT", "/nonexistent/init", 1);
    register_stophook(on_stop);
    int keep = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    bool ok = false;
    try {
      telva_start();
      ok = feed(std::string("telvalib := ") + source() + "/lib\n" + kSetup);
    } catch (const Stop&) {
    }
    std::cout.flush();
    dup2(keep, 1);
    close(keep), close(null);
    ASSERT_TRUE(ok) << "the state cannot be set up";
    ASSERT_GT(telvadata.ndco, 0);
    ASSERT_GT(telvadata.naco, 0);
    ASSERT_GT(telvadata.ncco, 0);
    ASSERT_GT(telvadata.npeaks, 0);
    ASSERT_EQ(ori_data.n_rdc, 3);
    ASSERT_EQ(nonfinite_state(), "");
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(g_dir, ec);
  }
  static std::string g_dir;
};
std::string NumberWalk::g_dir;

std::vector<std::string> specs_of(const std::string& line) {
  std::vector<std::string> out;
  for (const std::string& l : in_child([&] {
         watchparams(observe);
         feed(line);
       }))
    if (l.compare(0, 5, "spec ") == 0 && l.find("info*==") == std::string::npos) out.push_back(l.substr(5));
  return out;
}

bool numeric(const Entry& e) {
  return !e.option && e.format.find('@') != std::string::npos && e.format.find("@f") == std::string::npos;
}

// The command lines to walk with the numeric options of each: every word,
// and every action of a word whose first parameter is a choice of actions.
std::vector<std::string> option_lines() {
  std::vector<std::string> words;
  std::set<std::string> seen;
  for (const auto* t : {&driver(), &command_table()})
    for (const CommandSlot& s : *t)
      if (!s.word.empty() && s.handler && seen.insert(s.word).second) words.push_back(s.word);
  std::vector<std::string> out;
  auto add = [&](const std::string& line, const std::vector<std::string>& specs) {
    std::set<std::string> done;
    for (std::size_t k = 0; k < specs.size(); ++k)
      for (const Entry& e : entries(specs[k]))
        if (numeric(e) && done.insert(e.name).second) out.push_back(line + " " + e.name + "={v}");
  };
  for (const std::string& w : words) {
    std::vector<std::string> top = specs_of(w);
    std::vector<std::string> acts = top.empty() ? std::vector<std::string>{} : actions(top[0]);
    if (acts.empty()) {
      add(w, top);
      continue;
    }
    for (const std::string& a : acts) add(w + " " + a, specs_of(w + " " + a));
  }
  return out;
}

// The numeric system variables, from their own table.
std::vector<std::string> variable_lines() {
  std::vector<std::string> out;
  for (const std::string& n : numeric_variables()) out.push_back(n + " := {v}");
  return out;
}

std::string with(std::string text, const std::string& v) {
  for (std::size_t p; (p = text.find("{v}")) != std::string::npos;) text.replace(p, 3, v);
  return text;
}

TEST_F(NumberWalk, ExtremeNumbersKeepEveryValueFinite) {
  std::vector<std::string> lines = option_lines();
  const std::size_t options = lines.size();
  ASSERT_GT(options, 100u);
  for (const std::string& l : variable_lines()) lines.push_back(l);
  ASSERT_GT(lines.size(), options + 40);
  const std::vector<std::string> values = {"-1", "0", "1e308", "-1e308", "2147483647"};
  const unsigned long long before = fingerprint();
  int trials = 0, refused = 0, timeouts = 0;
  std::vector<std::string> faults;
  for (const std::string& line : lines)
    for (const std::string& v : values) {
      const std::string trial = with(line, v);
      ++trials;
      for (const std::string& r : in_child([&] {
             const unsigned long long start = fingerprint();
             bool err = false;
             const bool alive = feed(trial, &err);
             if (!alive) return report("ended");
             const std::string bad = nonfinite_state();
             if (!bad.empty()) return report("non-finite " + bad);
             if (!err) return report("accepted");
             report(fingerprint() == start ? "refused" : "changed");
           })) {
        if (std::getenv("NUMBERWALK_VERBOSE")) std::cerr << trial << " -> " << r << "\n";
        if (r == "refused") ++refused;
        if (r == "timeout") ++timeouts;
        if (r == "ended" || r == "changed" || r == "timeout" || r.compare(0, 10, "non-finite") == 0 ||
            r.compare(0, 7, "crashed") == 0)
          faults.push_back(trial + ": " + r);
      }
    }
  EXPECT_EQ(fingerprint(), before);
  for (const std::string& f : faults) ADD_FAILURE() << f;
  std::cerr << lines.size() << " lines, " << trials << " trials, " << refused << " refused, " << timeouts
            << " timeouts\n";
}

}  // namespace
