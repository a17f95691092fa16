// Every option that takes a number, of every command word of the product's
// and the test driver's tables, and every numeric system variable, given
// -1, 0, 1e308, -1e308 and 2147483647 in a small full state (a sequence
// with a structure, distance, angle and coupling restraints, peaks, shifts
// and RDCs): the session goes on, no stored value is left non-finite, a
// refused value leaves the session as it was, and the structure left is one
// that `write pdb` writes. The words, options and
// variables come from the tables and the handlers' own option specs.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/sysvars.h"
#include "main/telva.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/vardata.h"
#include "mervol/textutil.h"
#include "model/quantities.h"
#include "tests/unit/walkcommon.h"

namespace fs = std::filesystem;

namespace {


// The time a trial may take; the sanitizer build runs several times slower.
#if defined(DUOMARK_SANITIZED)
constexpr int kLimitMs = 30000;
#else
constexpr int kLimitMs = 8000;
#endif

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
    ASSERT_TRUE(walkstart(kSetup)) << "the state cannot be set up";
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

 public:
  static const std::string& dir() { return g_dir; }
};
std::string NumberWalk::g_dir;
const std::string& NumberWalk_dir() { return NumberWalk::dir(); }

// A command parses its specs as it starts: a long run (a schedule search)
// is not waited for.
std::vector<std::string> specs_of(const std::string& line) {
  return specs_parsed([&] { walkfeed(line); }, "/dev/null", 6000);
}

bool numeric(const Entry& e) {
  return !e.option && e.format.find('@') != std::string::npos && e.format.find("@f") == std::string::npos;
}

// The numeric options of every word, and of every action of a word whose
// first parameter is a choice of actions, with the command line they follow
// (gathered once: every word runs in a child for its specs).
std::vector<std::pair<std::string, Entry>> gather_numeric_options() {
  const std::vector<std::string> words = table_words(true);
  std::vector<std::pair<std::string, Entry>> out;
  auto add = [&](const std::string& line, const std::vector<std::string>& specs) {
    std::set<std::string> done;
    for (std::size_t k = 0; k < specs.size(); ++k)
      for (const Entry& e : entries(specs[k]))
        if (numeric(e) && done.insert(e.name).second) out.emplace_back(line, e);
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

const std::vector<std::pair<std::string, Entry>>& numeric_options() {
  static const std::vector<std::pair<std::string, Entry>> all = gather_numeric_options();
  return all;
}

// The command lines to walk with the numeric options of each.
std::vector<std::string> option_lines() {
  std::vector<std::string> out;
  for (const auto& [line, e] : numeric_options()) out.push_back(line + " " + e.name + "=" + "{v}");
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

// Runs each trial line in a child of its own, working in a fresh copy of
// the base folder, a few children at a time; the report of each, in order
// ("timeout" for a child that ran past the limit).
std::vector<std::string> run_all(const std::vector<std::string>& trials, int limit_ms) {
  constexpr int kSlots = 4;
  struct Slot {
    pid_t pid = -1;
    int fd = -1;
    std::size_t index = 0;
    std::string got;
    std::chrono::steady_clock::time_point until;
  };
  std::vector<std::string> out(trials.size());
  std::vector<Slot> slots(kSlots);
  const fs::path base = fs::path(NumberWalk_dir()) / "base";
  std::size_t next = 0;
  int active = 0;
  auto start = [&](int k) {
    Slot& s = slots[std::size_t(k)];
    const fs::path dir = fs::path(NumberWalk_dir()) / ("trial" + std::to_string(k));
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::copy(base, dir, ec);
    int p[2];
    if (pipe(p) != 0) return;
    std::fflush(nullptr);
    std::cout.flush();
    const std::string trial = trials[next];
    pid_t pid = fork();
    if (pid == 0) {
      close(p[0]);
      g_report = p[1];
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      try {
        if (chdir(dir.c_str()) != 0) _exit(4);
        const unsigned long long before = dirfingerprint();
        bool err = false;
        const bool alive = walkfeed(trial, &err);
        std::cout.flush();
        const std::string bad = nonfinite_state();
        std::string r = !alive          ? "ended"
                        : !bad.empty()   ? "non-finite " + bad
                        : !err           ? "accepted"
                        : dirfingerprint() == before ? "refused"
                                                     : "changed";
        // Whatever the trial left is a structure the PDB writer writes.
        bool unwritten = false;
        if (alive && walkfeed("write pdb walk.pdb", &unwritten) && unwritten) r += "; write pdb refused";
        report(r);
      } catch (...) {
        _exit(6);
      }
      std::fflush(nullptr);
      _exit(0);
    }
    close(p[1]);
    s = Slot{pid, p[0], next, "", std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms)};
    ++next, ++active;
  };
  auto finish = [&](Slot& s, bool timeout) {
    if (timeout) kill(s.pid, SIGKILL);
    int st = 0;
    waitpid(s.pid, &st, 0);
    close(s.fd);
    std::string r = s.got.substr(0, s.got.find('\n'));
    if (timeout) r = "timeout";
    else if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) r = "crashed " + std::to_string(st);
    else if (r.empty()) r = "nothing";
    out[s.index] = r;
    s.pid = -1, --active;
  };
  for (int k = 0; k < kSlots && next < trials.size(); ++k) start(k);
  while (active > 0) {
    std::vector<pollfd> fds;
    std::vector<int> which;
    for (int k = 0; k < kSlots; ++k)
      if (slots[std::size_t(k)].pid > 0) fds.push_back({slots[std::size_t(k)].fd, POLLIN, 0}), which.push_back(k);
    poll(fds.data(), fds.size(), 100);
    for (std::size_t i = 0; i < fds.size(); ++i) {
      Slot& s = slots[std::size_t(which[i])];
      bool done = false;
      if (fds[i].revents & (POLLIN | POLLHUP)) {
        char buf[512];
        ssize_t n = read(s.fd, buf, sizeof buf);
        if (n > 0) s.got.append(buf, std::size_t(n));
        else done = true;
      }
      if (done) finish(s, false);
      else if (std::chrono::steady_clock::now() > s.until) finish(s, true);
      if (s.pid < 0 && next < trials.size()) start(which[i]);
    }
  }
  return out;
}

TEST_F(NumberWalk, ExtremeNumbersKeepEveryValueFinite) {
  std::vector<std::string> lines = option_lines();
  const std::size_t options = lines.size();
  ASSERT_GT(options, 100u);
  for (const std::string& l : variable_lines()) lines.push_back(l);
  ASSERT_GT(lines.size(), options + 40);
  // Each command (word and action, or variable) is a member of the walk, so
  // that a long run is tried in one shard only; the place of the option's
  // line and of the value is the turn, so that a sample still gives each
  // line a value and each value lines.
  const std::vector<std::string> values = {"-1", "0", "1e308", "-1e308", "2147483647"};
  std::map<std::string, std::size_t> command;
  for (const std::string& l : lines) command.emplace(l.substr(0, l.rfind(' ')), command.size());
  auto walked_value = [&](std::size_t l, std::size_t v) {
    return walked(command.at(lines[l].substr(0, lines[l].rfind(' '))), l + v);
  };
  auto walked_line = [&](std::size_t l) {
    for (std::size_t v = 0; v < values.size(); ++v)
      if (walked_value(l, v)) return true;
    return false;
  };
  // A word that runs past half the limit without any option given (a
  // schedule search or a benchmark, by design) is a long run whatever its
  // numbers: its options are not walked. Half, so that a word near the limit
  // is not walked on one run and timed out on the next.
  std::set<std::string> bases;
  for (std::size_t l = 0; l < lines.size(); ++l)
    if (walked_line(l)) bases.insert(lines[l].substr(0, lines[l].rfind(' ')));
  const std::vector<std::string> bl(bases.begin(), bases.end());
  const std::vector<std::string> br = run_all(bl, kLimitMs / 2);
  std::set<std::string> long_runs;
  for (std::size_t i = 0; i < bl.size(); ++i)
    if (br[i] == "timeout") long_runs.insert(bl[i]);
  EXPECT_LT(long_runs.size(), 6u);
  std::vector<std::string> trials;
  for (std::size_t l = 0; l < lines.size(); ++l)
    if (walked_line(l) && !long_runs.count(lines[l].substr(0, lines[l].rfind(' '))))
      for (std::size_t v = 0; v < values.size(); ++v)
        if (walked_value(l, v)) trials.push_back(with(lines[l], values[v]));
  const unsigned long long before = dirfingerprint();
  const std::vector<std::string> results = run_all(trials, kLimitMs);
  int refused = 0;
  for (std::size_t i = 0; i < trials.size(); ++i) {
    const std::string& r = results[i];
    if (std::getenv("NUMBERWALK_VERBOSE")) std::cerr << trials[i] << " -> " << r << "\n";
    if (r == "refused") ++refused;
    else if (r != "accepted") ADD_FAILURE() << trials[i] << ": " << r;
  }
  EXPECT_EQ(dirfingerprint(), before);
  EXPECT_GT(refused, int(trials.size()) / 4);
  std::cerr << lines.size() << " lines, " << trials.size() << " trials, " << refused << " refused; long runs skipped:";
  for (const std::string& l : long_runs) std::cerr << " " << l;
  std::cerr << "\n";
}

// An option that is one quantity wherever it appears (a weight, a
// tolerance, a count of steps or cycles, ...) has its range in the spec of
// each command that has it: the command's own range, looked up by quantity,
// never by the option's name alone.
TEST_F(NumberWalk, QuantityOptionsCarryTheirRange) {
  const std::set<std::string> quantities = {"weight", "tolerance", "steps",  "dt",     "estart", "upl",
                                            "lol",    "confine",   "value",  "flat",   "cycles", "deviates",
                                            "popsize", "dupes",    "dimto1", "dimto2", "dimto3", "magnitude",
                                            "rhombicity", "tfcut"};
  int found = 0;
  for (const auto& [line, e] : numeric_options()) {
    if (!quantities.count(e.name)) continue;
    ++found;
    const std::size_t at = e.format.find('@');
    EXPECT_TRUE(e.format.find('<') != std::string::npos && e.format.find('<') < e.format.find('=', at))
        << line << " " << e.name << "=" << e.format;
  }
  EXPECT_GT(found, 30);
}

// Values inside their ranges may still wreck the steps of a run: every
// ranged variable at the top of its range, and the time step and the
// temperature of the dynamics at theirs, are followed by dynamics and a
// minimisation. Each run ends in a structure with finite values that
// `write pdb` writes (a run that went wild keeps its last sound step).
TEST_F(NumberWalk, RangeTopsLeaveAWritableStructure) {
  using namespace quantity;
  const std::string runs = "\nmd steps=20\nmd steps=5 continue\nminimize steps=20";
  std::vector<std::string> trials;
  for (const auto& [name, q] : ranged_variables()) {
    const Range& r = range(Id(q));
    if (r.hashi && !r.histrict) trials.push_back(name + " := " + numstr(r.hi, 8) + runs);
  }
  ASSERT_GT(trials.size(), 20u);
  trials.push_back("md steps=20 dt=" + numstr(range(kTimeStep).hi, 8) + runs);
  trials.push_back("md steps=20 temperature=" + numstr(range(kTemperature).hi, 8) + runs);
  const std::vector<std::string> results = run_all(trials, kLimitMs);
  for (std::size_t i = 0; i < trials.size(); ++i) {
    const std::string& r = results[i];
    if (r != "accepted" && r != "refused" && r != "changed") ADD_FAILURE() << trials[i] << ": " << r;
  }
}

// The last guard: a run that reaches a non-finite number (here from weights
// put in place past every range) keeps the structure it started from and
// says so, and the structure writers refuse a structure that holds one.
TEST_F(NumberWalk, RunsKeepTheLastFiniteStructure) {
  for (const std::string& run : {"minimize steps=20", "md steps=5"}) {
    const std::vector<std::string> r = in_child([&] {
      Telvadata& d = telvadata;
      for (int i = 1; i <= d.ndco; ++i) d.weidco(i) = 1e308;
      d.wupl = 1e308;
      const std::vector<double> angles(d.dval.data(), d.dval.data() + d.nd + 7);
      bool err = false;
      const bool alive = walkfeed(run, &err);
      for (int i = 1; i <= d.ndco; ++i) d.weidco(i) = 1.0;
      d.wupl = 1.0;
      const bool same = std::equal(angles.begin(), angles.end(), d.dval.data());
      report(std::string(alive ? "alive" : "ended") + (err ? " error" : " no error") + (same ? " kept" : " changed") +
             " [" + nonfinite_state() + "]");
    });
    ASSERT_FALSE(r.empty()) << run;
    EXPECT_EQ(r[0], "alive error kept []") << run;
  }
  const std::vector<std::string> w = in_child([&] {
    telvadata.dval(2) = std::nan("");
    for (const char* line : {"write ang nan.ang", "write pdb nan.pdb"}) {
      bool err = false;
      walkfeed(line, &err);
      report(std::string(err ? "error" : "no error"));
    }
    report(fs::exists("nan.ang") || fs::exists("nan.pdb") ? "file" : "no file");
  });
  EXPECT_EQ(w, (std::vector<std::string>{"error", "error", "no file"}));
}

}  // namespace
