// Commands that only report, list or write leave the session as it was:
// the current structure (every coordinate, the torsion angles with the
// placement, the atom map, the rigid/flexible type and the target value),
// the selections (atoms, structures, restraints, peaks) and every list
// (restraints, peaks, shifts, the stored structures). Every reporting action
// of every word of both command tables, found in the words' own option
// specs, and every kind of the write command, runs in a fork of sessions
// that hold a five-model ensemble of a two-chain molecule with upper and
// lower limits (ambiguous ones among them), angle restraints, peaks and
// shifts: after dynamics have moved the current structure off the origin,
// read rigid with a part of the ensemble selected, and with the first model
// current.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "main/telva.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "tests/driver/driver_table.h"
#include "tests/unit/walkcommon.h"

namespace fs = std::filesystem;

namespace {

#if defined(DUOMARK_SANITIZED)
constexpr int kSlow = 10;
#else
constexpr int kSlow = 1;
#endif

const std::vector<std::string> kLists = {"read upl dimer", "read lol dimer", "read aco dimer", "read prot dimer",
                                         "read peaks dimer"};

struct Session {
  const char* name;
  std::vector<std::string> setup;
};

std::vector<std::string> with_lists(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), kLists.begin(), kLists.end());
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The sessions: the current structure flexible and moved by dynamics (its
// placement off the origin); read rigid with structures 2..4 and a part of
// the atoms selected; the first model current with structures 1..2 selected.
const std::vector<Session>& sessions() {
  static const std::vector<Session> s = {
      {"after md", with_lists({"read seq dimer", "read pdb dimer chains=*"}, {"md steps=5", "structures select"})},
      {"rigid, structures 2..4",
       with_lists({"read pdb dimer new chains=* rigid"}, {"structures select 2..4", "atoms select \"* 1..5\""})},
      {"model 1, structures 1..2",
       with_lists({"read seq dimer", "read pdb dimer chains=*"}, {"structures select 1..2"})},
  };
  return s;
}

// The action words that report, list or write without changing the session.
const std::vector<std::string> kReportActions = {
    "list",     "violate", "overlay", "statistics", "count",   "check",     "stat",
    "secondary", "hbonds", "swap",    "missing",    "incomplete", "unusual", "ramachandran",
    "compare",  "deviations", "contacts", "principal", "hbond", "vdw"};

// Actions of those names that change the session on purpose: distances vdw
// sets steric limits and distances hbond makes restraints, molecules
// principal turns the molecule, atoms swap exchanges atoms, peaks and shifts
// compare take what they compare with.
bool on_purpose(const std::string& word, const std::string& action) {
  static const std::vector<std::string> made = {"distances vdw", "distances hbond", "molecules principal",
                                                "atoms swap",    "peaks compare",   "shifts compare"};
  return std::find(made.begin(), made.end(), word + " " + action) != made.end();
}

// Runs the lines through the interpreter with the driver's tables.
bool feed(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return walkfeed(text);
}

// The first spec a word parses by that offers actions ends the child.
void observe(const std::string& spec, bool, const char*) {
  if (spec.find("info*==") != std::string::npos || actions(spec).empty()) return;
  report("spec " + spec);
  _exit(0);
}

// The actions of a word; `line` when the word alone parses nothing (write
// wants its first word before it parses). A word parses at once: one that
// computes for half a second (the labelling words with their defaults) has
// no actions.
std::vector<std::string> actions_of(const std::string& word, const std::string& line = "") {
  for (const std::string& l : in_child(
           fs::current_path().string(), "../stdout",
           [&] {
             watchparams(observe);
             feed({line.empty() ? word : line});
           },
           500 * kSlow))
    if (l.compare(0, 5, "spec ") == 0) return actions(l.substr(5));
  return {};
}

// The parts of the session a report must leave as they were, each as a
// fingerprint, and the current structure's coordinates to say how far it
// moved.
struct Parts {
  unsigned long long current = 0, lists = 0;
  std::vector<std::pair<std::string, unsigned long long>> selections;
  std::vector<double> coo;
};

template <class T>
void slice(Hash& h, const DArr<T>& a, const T* from, std::size_t n) {
  if (a.allocated()) h.bytes(from, n * sizeof(T));
}

Parts parts() {
  const Telvadata& d = telvadata;
  Parts p;
  Hash c, l;
  const std::size_t na = std::size_t(std::max(d.na, 0)), nd = std::size_t(std::max(d.nd, 0));
  if (d.coo.allocated()) {
    p.coo.assign(d.coo.col(0), d.coo.col(0) + 3 * (na + 1));
    c.bytes(p.coo.data(), p.coo.size() * sizeof(double));
  }
  if (d.dval.allocated()) slice(c, d.dval, &d.dval(-6), nd + 7);
  if (d.ias.allocated() && na > 0) slice(c, d.ias, &d.ias(1), na);
  c.val(d.i0styp), c.val(d.tf);
  if (d.target.allocated()) c.val(d.target(0));
  if (d.istyp.allocated()) c.val(d.istyp(0));
  auto sel = [&p](const char* name, const auto& f) {
    Hash h;
    f(h);
    p.selections.push_back({name, h.h});
  };
  // nsel is no selection: it holds the count of the last selection made or
  // counted, of whatever kind (the system function nsel), a report's result.
  sel("atoms", [&](Hash& h) { h.arr(d.asel); });
  sel("structures", [&](Hash& h) {
    h.arr(d.ssel), h.val(d.nsstr);
    for (int k = 1; k <= d.nsstr; ++k) h.val(d.isstr(k));
  });
  sel("distance restraints", [&](Hash& h) { h.arr(d.dcosel); });
  sel("couplings", [&](Hash& h) { h.arr(d.ccosel); });
  sel("peaks", [&](Hash& h) { h.arr(d.psel); });
  // The stored structures (their coordinates, angles and types; their
  // target values and swap states are what list and violate determine).
  const int cap = d.target.allocated() ? d.target.ubound() : 0;
  if (cap > 0 && d.coo.allocated()) {
    l.bytes(d.coo.col(int(na) + 1), 3 * na * std::size_t(cap) * sizeof(double));
    l.bytes(&d.dval(int(nd) + 1), nd * std::size_t(cap) * sizeof(double));
    for (int k = 1; k <= cap; ++k) l.val(d.istyp(k));
  }
  l.val(d.nr), l.val(d.na), l.arr(d.rnam), l.arr(d.anam);
  l.val(d.ndco), l.arr(d.idcoa), l.arr(d.dco), l.arr(d.weidco), l.arr(d.indco);
  l.val(d.naco), l.arr(d.iacod), l.arr(d.aco), l.arr(d.weiaco), l.arr(d.acowid);
  l.val(d.ncco), l.arr(d.iccoa), l.arr(d.cco);
  l.val(d.npeaks), l.arr(d.npk), l.arr(d.ipkl), l.arr(d.ppm), l.arr(d.ipa), l.arr(d.vol), l.arr(d.icolor);
  l.arr(d.qf), l.arr(d.pupl), l.arr(d.intmod);
  l.val(d.npkl), l.arr(d.pklnam), l.arr(d.cslnam), l.arr(d.shift), l.arr(d.dshift), l.arr(d.iprot);
  p.current = c.h, p.lists = l.h;
  return p;
}

// The largest coordinate difference of the current structure, atom by atom.
double moved(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return 1e10;
  double m = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) m = std::max(m, std::fabs(a[i] - b[i]));
  return m;
}

// In a fork of the session set up, each line in turn (a fork of its own):
// reports what line K changed (the current structure, a selection, the
// lists) as "K what",
// "K crashed" for a child that did not end cleanly.
std::vector<std::string> walk(const Session& s, const std::vector<std::string>& lines) {
  return in_child(
      fs::current_path().string(), "../stdout",
      [&] {
        if (!feed(s.setup)) {
          report("setup ended");
          return;
        }
        std::cout.flush();
        std::ifstream out("../stdout");
        for (std::string o; std::getline(out, o);)
          if (o.find("*** ERROR") != std::string::npos || o.find("*** WARNING") != std::string::npos)
            report("setup: " + o);
        for (std::size_t k = 0; k < lines.size(); ++k) {
          if (!walked(k)) continue;
          const std::string tag = std::to_string(k) + " ";
          std::cout.flush();
          std::fflush(nullptr);
          const pid_t pid = fork();
          if (pid == 0) {
            try {
              const Parts before = parts();
              feed({lines[k]});
              const Parts after = parts();
              if (after.current != before.current)
                report(tag + "the current structure (atoms up to " + std::to_string(moved(before.coo, after.coo)) +
                       " A apart)");
              for (std::size_t i = 0; i < after.selections.size(); ++i)
                if (after.selections[i] != before.selections[i])
                  report(tag + "the selection of " + after.selections[i].first);
              if (after.lists != before.lists) report(tag + "the lists");
            } catch (...) {
              _exit(6);
            }
            std::cout.flush();
            std::fflush(nullptr);
            _exit(0);
          }
          int st = 0;
          waitpid(pid, &st, 0);
          if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) report(tag + "crashed " + std::to_string(st));
        }
      },
      120000 * kSlow);
}

class StateWalk : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    char dir[] = "/tmp/duomark-statewalk-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    g_dir = dir;
    fs::create_directory(g_dir + "/base");
    for (const auto& e : fs::directory_iterator(source() + "/tests/walks/state"))
      fs::copy_file(e.path(), g_dir + "/base/" + e.path().filename().string());
    ASSERT_EQ(chdir((g_dir + "/base").c_str()), 0);
    setenv("TELVALIB", (source() + "/lib").c_str(), 1);
    setenv("TELVAINIT", "/nonexistent/init", 1);
    register_stophook(on_stop);
    int keep = dup(1), out = open("../stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    bool ok = true;
    try {
      telva_start();
      // The molecule the words are asked for their actions on (each
      // session reads its own).
      ok = feed({"erract := NULL", "read lib " + source() + "/lib/standard", "read seq dimer"});
    } catch (const Stop&) {
      ok = false;
    }
    std::cout.flush();
    dup2(keep, 1);
    close(keep), close(out);
    ASSERT_TRUE(ok) << "the session cannot be set up";
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(g_dir, ec);
  }
  static std::string g_dir;
};
std::string StateWalk::g_dir;

// The lines walked: the reporting actions of every word, the report forms
// of the structures actions, and every kind of the write command (the
// ensemble kinds also with all).
std::vector<std::string> report_lines() {
  std::vector<std::string> lines;
  for (const std::string& word : table_words(true)) {
    if (word == "write") continue;
    for (const std::string& a : actions_of(word))
      if (std::find(kReportActions.begin(), kReportActions.end(), a) != kReportActions.end() &&
          !on_purpose(word, a))
        lines.push_back(word + " " + a);
  }
  lines.push_back("structures overlay cluster");
  lines.push_back("structures list sum");
  lines.push_back("structures violate significant=1 average");
  // Reports below an action word, and the system functions over the ensemble.
  for (const char* l : {"atoms shifts missing", "atoms shifts incomplete", "atoms shifts check",
                        "atoms shifts unusual", "peaks overlap pdeg", "gradient cutoff=0.5",
                        "print \"${rmsdmean} ${rmsdcurr} ${rmsdpair} ${tf} ${tfres(3)}\""})
    lines.push_back(l);
  const std::vector<std::string> kinds = actions_of("write", "write pdb");
  EXPECT_GE(kinds.size(), 15u);
  for (const std::string& kind : kinds) {
    lines.push_back("write " + kind + " out_" + kind);
    if (kind == "pdb" || kind == "cor" || kind == "ang") lines.push_back("write " + kind + " all_" + kind + " all");
  }
  return lines;
}

// The ensemble read, the lists read, the current structure what the
// session says.
TEST_F(StateWalk, TheSessionsHoldWhatTheyShould) {
  for (const Session& s : sessions()) {
    const std::vector<std::string> got = in_child(
        fs::current_path().string(), "../stdout",
        [&] {
          if (!feed(s.setup)) return report("setup ended");
          const Telvadata& d = telvadata;
          report(std::to_string(d.target.ubound()) + " " + std::to_string(d.nsstr) + " " + std::to_string(d.ndco) +
                 " " + std::to_string(d.naco) + " " + std::to_string(d.npeaks) + " " + std::to_string(d.i0styp));
        },
        60000 * kSlow);
    ASSERT_EQ(got.size(), 1u) << s.name;
    const std::string want = std::string("5 ") + (s.name[0] == 'a' ? "5" : s.name[0] == 'r' ? "3" : "2");
    EXPECT_EQ(got[0].substr(0, 3), want) << s.name << ": " << got[0];
    EXPECT_NE(got[0].find(" 3 7 "), std::string::npos) << s.name << ": " << got[0];
    EXPECT_EQ(got[0].back(), s.name[0] == 'r' ? '2' : '1') << s.name << ": " << got[0];
  }
}

TEST_F(StateWalk, ReportsLeaveTheSessionAsItWas) {
  const std::vector<std::string> lines = report_lines();
  EXPECT_GE(lines.size(), 50u);
  // The walk reaches the reports the issue of this walk names.
  for (const char* must : {"structures list", "structures violate", "structures overlay", "structures secondary",
                           "structures hbonds", "distances stat", "distances check", "distances count",
                           "write pdb out_pdb", "write cor all_cor all", "write upl out_upl"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), must), lines.end()) << must << " is not walked";
  for (const Session& s : sessions()) {
    for (const std::string& l : walk(s, lines)) {
      const std::size_t sp = l.find(' ');
      const std::size_t k = sp == std::string::npos ? lines.size() : std::size_t(std::atoi(l.c_str()));
      if (l.find_first_not_of("0123456789") != sp || k >= lines.size()) {
        ADD_FAILURE() << s.name << ": " << l;
        continue;
      }
      const std::string what = l.substr(sp + 1);
      // The optimal-range overlay leaves the atom selection narrowed to the
      // range it found: that is its result, which later commands use.
      if (lines[k] == "structures overlay" && what == "the selection of atoms") continue;
      ADD_FAILURE() << s.name << ": \"" << lines[k] << "\" changed " << what;
    }
  }
}

}  // namespace
