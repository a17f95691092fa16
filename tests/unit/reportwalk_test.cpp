// Reports over nothing say so and show no figures. Every action of the
// structures and angstat words (over the stored structures) runs in a
// session that holds restraint, coupling and shift lists but no structure,
// and every action of the distances word that leaves the session unchanged
// (its reports, over the distance restraints) in one that holds structures
// but no restraint. The actions come from the words' own option specs, as
// the handlers parse them, so a new action is walked too. A line of such a
// report holds no real number (the cutoff row of the structural statistics
// states settings, not results), and with no coupling or shift list no
// statistics of them are shown. Every action of every word of the command
// tables runs in both sessions and in one whose structures are none of them
// selected (with no peak in any): one that has nothing to act on says so
// once, under no heading, and none shows headings alone.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <regex>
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

// Lists of the ten-residue ubiquitin fragment (numbered from 101) with its
// metal frame: upper limits, angle restraints, N-H couplings in two media
// and shifts of two metals; no structure. A setup line that gives a message
// fails the walk.
const std::vector<std::string> kLists = {
    "read seq ubiori",        "rdc_potential := 0", "rdc distance atominfo=\"N H\" distance=1.04",
    "read rdc frag",          "read pcs two",       "read upl frag",
    "read aco frag",          "structures select",
};

// Three conformers of a pentapeptide, no restraint of any kind.
const std::vector<std::string> kStructures = {"read seq pep", "read pdb ens", "structures select"};

// The same conformers, none of them selected.
const std::vector<std::string> kUnselected = {"read seq pep", "read pdb ens", "structures select ! *"};

const char* const kUpl =
    "# upper limits of the ubiquitin fragment\n"
    "  101 MET  HA    102 GLN  H       3.50\n"
    "  103 ILE  HA    105 VAL  H       4.20\n"
    "  104 PHE  H     104 PHE  HA      3.00\n";
const char* const kRdc =
    "# N-H couplings of the ubiquitin fragment in two media\n"
    "  1    -9.80000   0.25000\n"
    "  2     6.00000   0.40000\n"
    "   102 GLN  N     102 GLN  H      -5.300   1.000   1.000  1\n"
    "   103 ILE  N     103 ILE  H       8.100   1.000   1.000  1\n"
    "   104 PHE  N     104 PHE  H      12.400   1.000   1.000  1\n"
    "   105 VAL  N     105 VAL  H      -3.900   1.000   1.000  1\n"
    "   106 LYS  N     106 LYS  H       2.200   1.000   1.000  1\n"
    "   107 THR  N     107 THR  H     -11.000   1.000   1.000  1\n"
    "   103 ILE  N     103 ILE  H       4.100   1.000   1.000  2\n"
    "   104 PHE  N     104 PHE  H      -2.400   1.000   1.000  2\n"
    "   105 VAL  N     105 VAL  H       6.900   1.000   1.000  2\n"
    "   106 LYS  N     106 LYS  H      -7.200   1.000   1.000  2\n"
    "   108 LEU  N     108 LEU  H       1.200   1.000   1.000  2\n";
const char* const kAco =
    "# angle restraints of the ubiquitin fragment\n"
    "  103 ILE   PHI   -160.0   -60.0\n"
    "  104 PHE   PSI    100.0   160.0\n";

// Runs the lines through the interpreter with the driver's tables; false
// when the program ended before they were used up.
bool feed(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  std::istringstream in(text);
  std::streambuf* old = std::cin.rdbuf(in.rdbuf());
  std::cin.clear();
  bool alive = true;
  int flag = 0;
  try {
    while (telva_step(command_table(), driver(), flag)) {
    }
  } catch (const Stop&) {
    alive = std::cin.eof();
  }
  std::cin.rdbuf(old);
  return alive;
}

std::streamoff outsize() {
  std::cout.flush();
  std::fflush(nullptr);
  return std::streamoff(std::ifstream("../stdout", std::ios::ate).tellg());
}

#if defined(DUOMARK_SANITIZED)
constexpr int kSlow = 10;
#else
constexpr int kSlow = 1;
#endif

std::vector<std::string> in_child(const std::function<void()>& f, int limit_ms = 60000 * kSlow) {
  return ::in_child(fs::current_path().string(), "../stdout", f, limit_ms);
}

// The first spec a word parses by (not the interpreter's own option of the
// information level) ends the child: the rest of the handler, which may
// compute for long, is not needed.
void observe(const std::string& spec, bool, const char*) {
  if (spec.find("info*==") != std::string::npos) return;
  report("spec " + spec);
  _exit(0);
}

// The actions of a word, from the first spec it parses by (in a session
// with a molecule, which the words want before they parse). A word that
// parses no spec within a second (ten with the sanitizers) but computes,
// as the labelling words do with their defaults, has no actions.
std::vector<std::string> actions_of(const std::string& word) {
  for (const std::string& l : in_child(
           [&] {
             feed({"read seq pep"});
             watchparams(observe);
             feed({word});
           },
           1000 * kSlow))
    if (l.compare(0, 5, "spec ") == 0) return actions(l.substr(5));
  return {};
}

// What the line shows after the setup, without its echo, and "changed" at
// the end when it changed the session.
struct Shown {
  std::vector<std::string> lines;
  bool changed = false;
};

// In the child: the setup, with its error messages reported; false when
// the program ended before the lines were used up.
bool set_up(const std::vector<std::string>& setup) {
  if (!feed(setup)) {
    report("setup ended");
    return false;
  }
  std::cout.flush();
  std::ifstream out("../stdout");
  for (std::string o; std::getline(out, o);)
    if (o.find("*** ERROR") != std::string::npos) report("setup: " + o);
  return true;
}

// In the child: what the line shows, each line reported after `tag`, and
// "changed" when it changed the session. Print arguments the line pushes
// for a message it never prints are a fault of their own: they stay until
// a later message takes them, and one pushed per record ends the session
// once a list is long enough.
void measure(const std::string& line, const std::string& tag) {
  Hash before;
  hash_state(before);
  const std::streamoff from = outsize();
  const long dropped = droppedargs();
  feed({line});
  if (droppedargs() != dropped)
    report(tag + std::to_string(droppedargs() - dropped) + " print arguments pushed and never printed");
  Hash after;
  hash_state(after);
  std::ifstream out("../stdout");
  out.seekg(from);
  for (std::string o; std::getline(out, o);)
    if (o.find("- run:") == std::string::npos) report(tag + "line " + o);
  if (before.h != after.h) report(tag + "changed");
}

void take(Shown& s, const std::string& l, const std::string& line) {
  if (l.compare(0, 5, "line ") == 0)
    s.lines.push_back(l.substr(5));
  else if (l == "changed")
    s.changed = true;
  else
    ADD_FAILURE() << line << ": " << l;
}

Shown run(const std::vector<std::string>& setup, const std::string& line) {
  Shown s;
  for (const std::string& l : in_child([&] {
         if (set_up(setup)) measure(line, "");
       }))
    take(s, l, line);
  return s;
}

// Each line after the same setup, made once: every line runs in a fork of
// the session set up, one after the other (their files share one folder).
std::vector<Shown> run_each(const std::vector<std::string>& setup, const std::vector<std::string>& lines) {
  std::vector<Shown> shown(lines.size());
  for (const std::string& l : in_child([&] {
         if (!set_up(setup)) return;
         for (size_t k = 0; k < lines.size(); ++k) {
           const std::string tag = std::to_string(k) + " ";
           std::cout.flush();
           std::fflush(nullptr);
           const pid_t pid = fork();
           if (pid == 0) {
             try {
               measure(lines[k], tag);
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
       })) {
    const size_t sp = l.find(' ');
    const size_t k = sp == std::string::npos ? lines.size() : size_t(std::atoi(l.substr(0, sp).c_str()));
    if (l.find_first_not_of("0123456789") != sp || k >= lines.size())
      ADD_FAILURE() << l;
    else
      take(shown[k], l.substr(sp + 1), lines[k]);
  }
  return shown;
}

// A figure in a line: a real number (digits around a point or before an
// exponent, or the words of values beyond the reals), or any number in a
// row of a table (a line that is no sentence, which ends with a point or a
// colon). A count in a sentence ("0 structures selected.") says so.
bool figure(const std::string& line) {
  static const std::regex real("[0-9]\\.[0-9]|[0-9][.]?[eE][-+]?[0-9]|[0-9][-+][0-9]{2,3}\\b|Infinity|NaN");
  static const std::regex row("[0-9][^.:]*$");
  static const std::regex cut("^ *Cut ");
  if (std::regex_search(line, cut) || line.find("***") != std::string::npos) return false;
  return std::regex_search(line, real) || std::regex_search(line, row);
}

std::string joined(const std::vector<std::string>& lines) {
  std::string t;
  for (const std::string& l : lines) t += l + "\n";
  return t;
}

class ReportWalk : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    char dir[] = "/tmp/duomark-reportwalk-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    g_dir = dir;
    fs::create_directory(g_dir + "/base");
    for (const char* f : {"ubiori.seq", "two.pcs", "pep.seq", "ens.pdb"})
      fs::copy_file(source() + "/tests/fuzz/session/" + f, g_dir + "/base/" + f);
    std::ofstream(g_dir + "/base/frag.upl") << kUpl;
    std::ofstream(g_dir + "/base/frag.aco") << kAco;
    std::ofstream(g_dir + "/base/frag.rdc") << kRdc;
    ASSERT_EQ(chdir((g_dir + "/base").c_str()), 0);
    setenv("TELVALIB", (source() + "/lib").c_str(), 1);
    setenv("TELVAINIT", "/nonexistent/init", 1);
    register_stophook(on_stop);
    int keep = dup(1), out = open("../stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    bool ok = true;
    try {
      telva_start();
      ok = feed({"erract := NULL", "read lib " + source() + "/lib/standard"});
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
std::string ReportWalk::g_dir;

// The sessions hold what they should: the lists read without an error
// (3 upper limits, 2 angle restraints, 11 couplings, 5 shifts) and no
// structure, or three structures and no list, selected or not.
TEST_F(ReportWalk, TheSessionsHoldWhatTheyShould) {
  const Shown a = run(kLists, "print ${nupl} ${naco} ${nrdc} ${npcs} ${nstruct}");
  EXPECT_NE(joined(a.lines).find("3 2 11 5 0"), std::string::npos) << joined(a.lines);
  const Shown b = run(kStructures, "structures list");
  const std::string u = joined(b.lines);
  EXPECT_NE(u.find("Max "), std::string::npos) << u;
  const Shown c = run(kUnselected, "structures list");
  EXPECT_NE(joined(c.lines).find("No structures selected."), std::string::npos) << joined(c.lines);
}

TEST_F(ReportWalk, ReportsOverNoStructureShowNoFigures) {
  int walked = 0;
  for (const std::string& word : {std::string("structures"), std::string("angstat")}) {
    const std::vector<std::string> acts = actions_of(word);
    ASSERT_FALSE(acts.empty()) << word;
    for (const std::string& a : acts) {
      const Shown s = run(kLists, word + " " + a);
      ++walked;
      for (const std::string& l : s.lines)
        EXPECT_FALSE(figure(l)) << word << " " << a << " over no structure shows: " << l << "\n" << joined(s.lines);
    }
  }
  EXPECT_GE(walked, 16);
}

TEST_F(ReportWalk, ReportsOverNoRestraintShowNoFigures) {
  int reports = 0;
  const std::vector<std::string> acts = actions_of("distances");
  ASSERT_FALSE(acts.empty());
  for (const std::string& a : acts) {
    const Shown s = run(kStructures, "distances " + a);
    if (s.changed) continue;
    ++reports;
    for (const std::string& l : s.lines)
      EXPECT_FALSE(figure(l)) << "distances " << a << " over no restraint shows: " << l << "\n" << joined(s.lines);
  }
  EXPECT_GE(reports, 3);
  // The structures' reports show no statistics of couplings or shifts that
  // are not there.
  for (const std::string& a : actions_of("structures")) {
    const Shown s = run(kStructures, "structures " + a);
    for (const std::string& l : s.lines)
      for (const char* kind : {"RDC", "PCS", "Pseudocontact", "Correlation", "Alignment tensor"})
        EXPECT_EQ(l.find(kind), std::string::npos) << "structures " << a << " without lists shows: " << l;
  }
}


// A line that says there is nothing to act on, and a heading (a line that
// ends with a colon, or a row of column names without a figure or a
// closing point).
bool says_nothing(const std::string& line) {
  static const std::regex none("(^|: )No [a-z]|not initialized|^ *0 [a-z]|[Nn]o [a-z ]+ (created|inserted)");
  return std::regex_search(line, none);
}
bool heading(const std::string& line) {
  static const std::regex colon(":\\s*$"), names("^ *[A-Za-z][A-Za-z ^]*[A-Za-z]\\s*$");
  if (line.find("***") != std::string::npos) return false;
  return std::regex_search(line, colon) || (std::regex_search(line, names) && line.find("  ") != std::string::npos);
}

// Every action of every word of the command tables, in three sessions
// (no structure; structures but no restraint; structures of which none is
// selected; no peak in any): an action that leaves the session as it was
// says what it did or that it had nothing to act on; that, in any action,
// is said once and under no heading, and no action shows headings alone. Actions that stop at a missing parameter said so, once.
TEST_F(ReportWalk, ActionsOverNothingSaySoOnceUnderNoHeading) {
  std::vector<std::string> words;
  for (const auto* t : {&command_table(), &driver()})
    for (const CommandSlot& s : *t)
      if (!s.word.empty() && s.handler && std::find(words.begin(), words.end(), s.word) == words.end())
        words.push_back(s.word);
  std::vector<std::string> lines;
  for (const std::string& word : words)
    for (const std::string& a : actions_of(word)) lines.push_back(word + " " + a);
  int walked = 0;
  for (const auto* setup : {&kLists, &kStructures, &kUnselected}) {
    const std::vector<Shown> all = run_each(*setup, lines);
    for (size_t k = 0; k < lines.size(); ++k) {
      const Shown& s = all[k];
      ++walked;
      const std::string where = lines[k] + (setup == &kLists        ? " (no structure)"
                                            : setup == &kStructures ? " (no restraint)"
                                                                    : " (no structure selected)");
      // The lines under an error or a warning that say what to do are part
      // of its message.
      std::vector<std::string> shown;
      bool inerror = false;
      for (const std::string& l : s.lines) {
        const bool under = inerror && l.compare(0, 11, std::string(11, ' ')) == 0;
        inerror = under || l.find("*** ERROR") != std::string::npos || l.find("*** WARNING") != std::string::npos;
        if (!under && l.find_first_not_of(' ') != std::string::npos && l.find("Cannot read line") == std::string::npos)
          shown.push_back(l);
      }
      if (!s.changed) {
        EXPECT_FALSE(shown.empty()) << where << " leaves the session as it was and says nothing";
      }
      bool nothing = false, headings = !shown.empty();
      for (const std::string& l : shown) nothing = nothing || says_nothing(l), headings = headings && heading(l);
      if (nothing) {
        EXPECT_EQ(shown.size(), 1u) << where << " over nothing shows more than one line:\n" << joined(s.lines);
      }
      EXPECT_FALSE(headings) << where << " shows headings over nothing:\n" << joined(s.lines);
    }
  }
  EXPECT_GE(walked, 100);
}

}  // namespace
